// The lines of a parked table that parts of its split bill have already paid from. A device's
// copy of the table taken before a part was paid still holds those lines at their old quantities:
// parked, sent or moved as it is, it would put units back on the table that a final document has
// sold, and the table's collection would sell them again.
#pragma once

namespace db {
class Query;
}
class TTicket;

// Before a device's copy `copia` replaces the parked ticket `guardado` (as stored now, its lines
// in their stored order): throws std::runtime_error with TTicket::kMesaCambiada when the copy
// asks more of a stored line than the table holds while a final document of the sale (its GUID)
// already sold that line (the same line number and article), the final ticket a consolidation
// made for the table and no collection has paid aside. A raise of a line no part paid from is
// the waiter's and passes; nothing is read when the copy raises no line. Reads on `query`.
void ComprobarLineasPagadas(const TTicket& guardado, const TTicket& copia, db::Query& query);
