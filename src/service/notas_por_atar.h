// The notes of the service's store whose table is not known yet, tied to it by what the till says.
// A failed kitchen send and the device that collected a part live with their table: while it is
// parked and twelve hours after it leaves (TRecuerdoMesas). Two kinds of such notes name no table
// when they are written: those brought from a store of the version before, which kept none, and
// the send in progress of a new table, which learns its parked number only as it stores the table
// (a service killed before the send said how it ended leaves it so). Until tied, the store takes
// such a note as one of a table still parked: it never ages, so nothing a device is answered
// changes while its table may still be open.
//
// The tie decides from what the note names and the till holds, never from a guess:
// - a failed send, by its table's GUID: the parked ticket of that GUID in the note's database (the
//   first by number and series, the one a collection of the GUID takes);
// - a part, by its document (final ticket, or till invoice): the parked ticket of the document's
//   GUID;
// - found parked: the note lives with that ticket from now on;
// - the GUID parked nowhere (the table left, or the send that was to park it never committed), the
//   document not stored (its collection never committed) or stored without GUID (a repeat of a
//   collection is looked for by the sale's GUID: the note answers none): the note names no table,
//   and lives twelve hours from the tie, as one of a table that leaves then;
// - a database that cannot be read: nothing is known, and its notes stay as they are, to be tied
//   at a later start (kept, a note answers only what the stored rows bear out; dropped, it could
//   change the answer to a repeat while its table is still open).
//
// Its door: the service's start (TMesavantServerData, before any call is served), through
// TRecuerdoMesas::NotasPorAtar and AtarNotas; it reads TICKET_APARCADO, TICKET and FACTURA and
// writes nothing in the till.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TRecuerdoMesas;
namespace db {
class Database;
}

namespace notas_por_atar {

// An attachment to the working database a note names (its name as the notes keep it). Throws
// when it cannot be opened.
using AbrirBD = std::function<std::unique_ptr<db::Database>(const std::string& bd)>;

// Ties every note of `recuerdo` whose table is not known yet, each database read once in a
// read-only transaction of its own; what could not be done is reported through `registro` and
// left for the next start. Never throws.
void Atar(TRecuerdoMesas& recuerdo, const AbrirBD& abrir, const std::function<void(const std::string&)>& registro) noexcept;

}  // namespace notas_por_atar
