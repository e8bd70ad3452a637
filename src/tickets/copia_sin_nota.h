// What a device's copy of a parked table may do when the service has no note of what that device
// saw of the table: add new lines, nothing else. Without the note (a login without "id" in a new
// session, a note lost with a store put aside, a note the store's bound let go) nothing tells
// which state of the table the copy was made from, and no look at its lines can tell it: a copy
// made before a part of the bill was paid, split on the device, may hold as many units of a line
// as the table now owes and sell the paid ones again in a line of its own; one made before
// another device added or moved would drop or move back what it never saw. So such a copy must
// keep every line stored on the table, each under its number with its article, quantity, seller,
// moment, the device that added it and kitchen marks, split into no second line, at the same
// place; whatever it adds is new. A line another device added at the second this one added its own
// takes the same number and moment: only the adding device tells the two apart.
// Refusing costs the device one take, after which it has a note; accepting a guess costs a sale
// sold twice.
//
// Its one door is TGuardaAparcado::ComprobarReemplazo, which every write of a device's copy over a
// parked table passes (park, send, synchronisation, move, a GUID kept, the bill), before anything
// is written or printed.
#pragma once

class TTicket;

// Whether the copy may put the table at another place: a move names the place it goes to.
enum class LugarDeCopia { ElMismo, Nuevo };

// Throws std::runtime_error with TTicket::kMesaCambiada unless `copia`, a device's copy of the
// parked ticket `guardado` (as stored now) from a device the service has no note of, only adds to
// it: every stored line is on the copy once, under the number it is stored with and the only line
// under it (a copy line without a number is one the device added, but in a copy that numbers none,
// which counts its lines by their places), of the same article
// and quantity, the same seller (the line's, else the table's), added at the same moment when the
// copy says when, by the same device (the line's "Y", none when it names none), and marked sent no
// further than stored; a stored line at 0 (paid whole) may be
// left out. A line of the copy that names no stored line is new, and may not be of the article and
// moment of a stored line: it would be a stored line split in two. With LugarDeCopia::ElMismo the
// copy names the table's place.
void ComprobarCopiaSinNota(const TTicket& guardado, const TTicket& copia, LugarDeCopia lugar);
