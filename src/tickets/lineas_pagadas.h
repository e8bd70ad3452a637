// The lines of a parked table that parts of its split bill have paid from, as every copy of the
// table names them. A device's copy of the table taken before a part was paid still holds those
// lines at their old quantities: parked, sent or moved as it is, it would put units back on the
// table that a final document has sold, and the table's collection would sell them again. A line
// is named by its place on the parked table (with its article), the place its part's document
// stores as its line number; a line paid whole stays on the table at 0 until the table leaves,
// whatever a later copy leaves out, so that no place ever comes to name another line.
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
// - collection: Cobro::TomarMesa and QuitarDeLaMesa (engine/cobro.cpp) rewrite the stored lines
//   less what the part pays (TCuentaMesa), never the copy's; the part's document numbers each line
//   by the place of the parked line it pays (NumerarComoLaMesa);
// - merge: AgruparTickets rewrites the destination from its stored rows, read once both tables'
//   rows are taken (so that a part or a send committed meanwhile is what it rewrites), the
//   origin's lines after its own, so no place of the destination moves; nothing comes from a copy;
// - consolidation (TICKET_DEF), the hold (VALIDADO), the table's new place (LOCALIZADOR) and the
//   removal of a table (its last unit paid, cancelled, merged) write no line.
#pragma once

#include <vector>

namespace db {
class Query;
}
class TTicket;
class TLineaVenta;

// Before a device's copy `copia` replaces the parked ticket `guardado` (as stored now, its lines
// in their stored order), once the call may write it:
// - throws std::runtime_error with TTicket::kMesaCambiada when the copy asks more of a stored line
//   than the table holds while a final document of the sale (its GUID) already sold that line
//   (the same place and article), the final ticket a consolidation made for the table and no
//   collection has paid aside; a raise of a line no part paid from is the waiter's and passes, and
//   nothing is read when the copy raises no line;
// - the copy takes the sent marks of the stored lines (TTicket::TomarEnviado);
// - a stored line at 0 that the copy lacks is put back in the copy at its place, and the copy's
//   lines are numbered by the places they will be stored at.
// Reads on `query`. Every door above that writes from a copy goes through here.
void JuzgarCopia(const TTicket& guardado, TTicket& copia, db::Query& query);

// The parked line each line of `cobro` (a collection from parked ticket `guardado`) pays, as
// `enCopia` (cobro.LineasEnCopia(guardado, ...)) says: each such line takes its place as its line
// number; a line the table does not hold is numbered after the table's lines, in its order.
void NumerarComoLaMesa(const TTicket& guardado, TTicket& cobro, const std::vector<const TLineaVenta*>& enCopia);
