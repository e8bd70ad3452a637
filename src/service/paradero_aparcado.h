// Where a parked table went once a device's copy names it and it is no longer parked: merged into
// another table or cancelled (as this service saw it leave, TMesasCerradas), else collected (as
// the sale's documents say). Every door that names a parked table answers from here, in one text
// ("El ticket aparcado 1/7 ya no está en la mesa: la mesa se ha agrupado en la mesa M02 (ticket
// aparcado 1/8)."), before anything of the call is written or printed; a door whose own text
// says "not found" keeps it only when nothing at all is known of the table.
//
// Its doors:
// - a park, a kitchen send, a GUID kept and the bill parked after it, whose write of the copy
//   finds no parked row (TTicket::UpdateAparcado, through TGuardaLlamada::Paradero);
// - a part of the bill and a whole collection (TCartovaMethods::ParaderoAparcado), and a
//   consolidation;
// - a move (CambiarLocalizadorTicketAparcado), a cancel (AnularTicketAparcado), a merge's origin
//   and destination (AgruparTickets);
// - a take (AparcarYRecuperarTicketJSON), which names the table by its number alone;
// - the bill of a copy (ImprimirCuentaJSON).
#pragma once

#include <string>

class TRecuerdoMesas;
namespace db {
class Query;
}

// The text for a device that names parked ticket `numero` of series `serie` (GUID `guid`, empty
// when the door has none) of database `bd`, which is no longer parked: merged or cancelled as the
// service noted it in `recuerdo` (by its number, else its GUID), else collected as the final documents of its
// GUID say. Empty when nothing is known of it (or a parked ticket still carries its GUID). Reads
// on `query` (its text replaced, closed afterwards). Database errors reach the caller.
std::string ParaderoConocido(TRecuerdoMesas& recuerdo, db::Query& query, const std::string& bd, int numero, int serie,
                             const std::string& guid);
