// The lines of a parked table that parts of its split bill have paid from, as every copy of the
// table names them. A device's copy of the table taken before a part was paid still holds those
// lines at their old quantities: parked, sent or moved as it is, it would put units back on the
// table that a final document has sold, and the table's collection would sell them again. A
// parked line keeps the number it was first stored with (NUM_LIN_ART of LINEAVENTA_APARCADO)
// until the table leaves: no write renumbers it by its place, the devices are handed it (the
// line's "b"), a part's document stores it as the line's NUM_LIN_ART, and a line the table never
// held takes a number the table never used. A line paid whole stays on the table at 0 until the
// table leaves, whatever a later copy leaves out, so that its number goes on naming it.
//
// Every write of the parked-ticket tables (TICKET_APARCADO, LINEAVENTA_APARCADO and the kitchen
// rows hanging from them) and what it takes from a device's copy:
// - park: TTicket::Aparcar (AparcarTicketJSON, SincronizarTicketJSON, ImprimirCuentaJSON's park,
//   the sends' parks) rewrites the row and lines from the copy, through
//   TGuardaAparcado::ComprobarReemplazo, which calls JuzgarCopia;
// - send: TCartovaMethods::GuardarParaEnviar and EnviarMonitores park through TTicket::Aparcar;
//   the kitchen marks (TTicket::MarcarComandaImpresa, EnviarComanda) follow the lines as parked;
// - move: MoverCopia (CambiarLocalizadorTicketAparcado) rewrites the row and lines from the copy,
//   through TGuardaAparcado::ComprobarReemplazo; another waiter's table moves as stored;
// - the device's copy kept over a duplicate GUID (ComprobarDuplicadoTicketGUID, option 1), through
//   TGuardaAparcado::ComprobarReemplazo;
// - collection: TomarMesa and QuitarDeLaMesa (engine/cobro.cpp) rewrite the stored lines
//   less what the part pays (TCuentaMesa), never the copy's; the part's document numbers each line
//   by the number of the parked line it pays (NumerarComoLaMesa);
// - merge: AgruparTickets rewrites the destination from its stored rows, read once both tables'
//   rows are taken (so that a part or a send committed meanwhile is what it rewrites), the
//   origin's lines numbered after every number the destination used (PrimerNumeroNuncaUsado), so
//   no line of the destination is renumbered; nothing comes from a copy;
// - consolidation (TICKET_DEF), the hold (VALIDADO), the table's new place (LOCALIZADOR) and the
//   removal of a table (its last unit paid, cancelled, merged) write no line.
#pragma once

#include <vector>

#include "sales/documento_venta.h"

namespace db {
class Query;
}
class TTicket;
class TLineaVenta;

// Before a device's copy `copia` replaces the parked ticket `guardado` (as stored now), once the
// call may write it, with `enCopia` the pairing of their lines (ParejasPorNumeroOLugar(guardado,
// copia)):
// - throws std::runtime_error with TTicket::kMesaCambiada when the copy asks more of a stored line
//   than the table holds while a document of the sale (its GUID, as tickets/vendido.h reads it:
//   the table's unpaid bill is none) already sold that line (the same number and article); a
//   raise of a line no part paid from is the waiter's and passes, and nothing is read when the
//   copy raises no line;
// - the copy takes the sent marks of the stored lines (TTicket::TomarEnviado);
// - the copy's lines take their numbers (NumerarComoLaMesa), and a stored line at 0 that the copy
//   lacks is put back in the copy with its number.
// Reads on `query`. Every door above that writes from a copy goes through here.
void JuzgarCopia(const TTicket& guardado, TTicket& copia, const std::vector<const TLineaVenta*>& enCopia,
                 db::Query& query);

// Numbers the lines of `cobro`, a copy of parked ticket `guardado` (a collection, or a copy about
// to replace it), by the table: each line that stands for a parked line (`enCopia`:
// ParejasPorNumeroOLugar(guardado, cobro, ...)) takes that line's number; a line the table does
// not hold keeps the number the device gave it when the table never used it (at or after
// PrimerNumeroNuncaUsado, and the first line under it), so that the same copy asked again names
// it as stored and adds it no second time; the others take, in their order, the numbers the table
// never used left after those, so that no part's document that named a line since deleted comes
// to name it. Reads on `query` only when a line is not the table's.
void NumerarComoLaMesa(const TTicket& guardado, TTicket& cobro, const std::vector<const TLineaVenta*>& enCopia,
                       db::Query& query);

// The first line number parked ticket `guardado` (as stored) never used: after the highest among
// its lines and the lines of the final documents (tickets and till invoices) with its sale's GUID,
// the table's bill included (tickets/vendido.h), which its parts were stored as and which keep the
// numbers of lines the table has deleted since. Reads on `query`.
int PrimerNumeroNuncaUsado(const TTicket& guardado, db::Query& query);
