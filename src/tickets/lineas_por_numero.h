// Which line of a device's copy of a parked table is which stored line: the one that carries its
// number. A parked line keeps the number it was first stored with for the table's life, and the
// devices are handed it (the line's "b"), so a copy names a stored line by that number and by
// nothing else: not by its article, the moment it was added or its place, each of which another
// line of the table can share (two beers added in one second, a line paid whole left out of a copy
// numbered by places). A copy line without a number is one the device added; a copy that numbers
// none of its lines counts them by their places, as it was handed them.
//
// A device numbers a line it adds by its place, which a line deleted before it can make a kept
// line's number: such a line, beside the kept one under its number, cannot be named by it. What
// names it is the moment the device says it added it (its "x") with its article: a send of it
// stored it under a number the table never used, with that moment, and the same copy asked again
// (its reply lost) must find it there, not add and print it a second time.
//
// The one rule by which every door that pairs a device's copy with the stored table tells "the
// same line", before anything is written or printed:
// - park, send, move and a GUID kept (TGuardaAparcado::ComprobarReemplazo, through
//   ParejasPorNumeroOLugar): the rights over another waiter's lines (AntesDeReemplazar), the
//   sellers kept (TTicket::ConservarVendedores), what the parts paid, the kitchen's marks a line
//   takes (TTicket::TomarEnviado) and the numbers the lines take (JuzgarCopia,
//   tickets/lineas_pagadas.h);
// - a copy from a device the service has no note of (ComprobarCopiaSinNota,
//   tickets/copia_sin_nota.h, through ParejasPorNumero: nothing read by places, and no line added
//   under a stored line's number);
// - the collection (its judgement of the copy, engine/cobro.cpp, through ParejasPorNumeroOLugar
//   with the part's further lines), and the price rights it checks once the copy's lines carry
//   the table's numbers (TGuardaAparcado::AntesDeCobrar, through ParejasPorNumero).
// A copy the rule cannot read is refused with TTicket::kMesaCambiada: the device takes the table
// again and is handed its numbers.
#pragma once

#include <map>
#include <vector>

#include "sales/documento_venta.h"

class TTicket;
class TLineaVenta;

// The lines of `copia` (its own, then `otras`, further lines of it: those a part of a split bill
// leaves at 0) under the number by which each names a stored line: the number it carries, or, in a
// copy none of whose own lines carries one, its place among its own lines. A line without a number
// in a copy that numbers some names no stored line and is left out: it is new.
std::multimap<int, const TLineaVenta*> LineasPorNumero(const TTicket& copia, const TListaLineas* otras = nullptr);

// Whether copy line `suya` says it was added at the moment stored line `guardada` was (to the
// second): a line without the device's moment says none.
bool AnyadidaALaVez(const TLineaVenta& suya, const TLineaVenta& guardada);

// Whether copy line `suya` says a moment other than stored line `guardada`'s: it is not that line,
// whatever number it carries (the service hands each line out with its moment, and a device keeps
// it; a line it adds says its own). A stored line without a moment (a row written without one)
// is contradicted by none.
bool Contradice(const TLineaVenta& suya, const TLineaVenta& guardada);

// For each stored line of `guardado` (a parked ticket as stored), in order, the line of `copia` (or
// of `otras`) under its number (LineasPorNumero), or null when the copy has none. Under a stored
// line's number, beside the line of its article, the copy may hold lines it added by their places:
// of other articles, or of the same article when each says a moment of its own and the line that
// says the stored line's moment is that line. A line of its article that says another moment
// (Contradice) is never that line, even alone under its number: the device deleted the stored line
// and added one of its article in its place. Each such line is the stored line of its article and
// moment (AnyadidaALaVez) that no copy line names by its number, when exactly one is; none, it is
// new. Throws std::runtime_error with TTicket::kMesaCambiada when the copy numbers its lines
// otherwise than the table: only lines of other articles under a stored line's number, or two of
// its article that cannot be told apart by their moments (the line split on the device), or a line
// that two stored lines of its article and moment could be, or one that two copy lines claim.
// Which of them is which cannot be told; the device takes the table back and is handed its numbers.
std::vector<const TLineaVenta*> ParejasPorNumero(const TTicket& guardado, const TTicket& copia,
                                                 const TListaLineas* otras = nullptr);

// ParejasPorNumero, for a door whose device the service knows, or whose copy it judges by what the
// table owes (the collection, park, send and move), reading also what a device makes of the
// service's own replies, which number lines by their places (a set menu's dishes and a line's
// extras taking numbers of their own), and of its ordinary edits. The first reading that reads the
// copy holds:
// - by numbers, where a line under a number the table never used that says a stored line's article
//   and moment is named by them, as a line beside a kept one is;
// - by places: the copy's lines, in the order of their numbers (each once), are the table's lines
//   in the table's order, each of the same article and saying no other moment, lines at 0 left
//   out (paid whole, which a device may hide) and lines after the table's last new, when of the
//   readings naming the most stored lines there is exactly one;
// - by numbers, where a stored line not at 0 under whose number the copy holds only lines of other
//   articles, while no copy line names its article, was deleted, and those lines are the device's,
//   as lines beside a kept one are (a swap of two lines keeps both articles in the copy);
// - by moments alone, where the device numbered a line it added by a place of its own that the
//   table keeps for another line (past a set menu's dishes): the copy's lines of one article and
//   moment are the stored lines of that article and moment, in the order of the table and of the
//   copy's numbers (each its own), when there are as many, and new when there are none; a line
//   saying no moment is new only where no stored line of its article is left unnamed.
// In each, no line read as new may say the article and moment of a stored line: it would be that
// line, or a share of it split off on the device, which the kitchen would get again; in the last
// three, nor may one saying no moment be of the article of a line read as deleted.
// Any other copy is refused as ParejasPorNumero refuses it.
std::vector<const TLineaVenta*> ParejasPorNumeroOLugar(const TTicket& guardado, const TTicket& copia,
                                                       const TListaLineas* otras = nullptr);
