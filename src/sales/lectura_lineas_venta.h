// Reading sale lines back from a stored line table of a ticket or a till invoice.
#pragma once

#include <cstdint>

#include "sales/documento_venta.h"

namespace db {
class Query;
}

// What one sale line takes in memory while a call has it: the line with its article and seller as
// business objects, its share of the rows read (the engine's included), and its part of the
// document and reply the call writes. A call reserves this much per line of a document it reads
// or is sent (MemoryBudget). Measured: one read of a stored ticket of 9,000 lines alone raises the
// service's resident memory by some 130 MB, 14.5 KB a line.
inline constexpr uint64_t kMemoriaPorLinea = 16 * 1024;

// Reserves for the calling thread's call the memory of a document of `lineas` lines; may wait
// while other calls hold the memory for large documents (MemoryBudget::Reserve).
void ReservarMemoriaLineas(uint64_t lineas);

// Opens `lectura`, the query of a document's stored lines (a ticket's, an invoice's, a parked
// table's kitchen-order lines) whose SQL and parameters are set, and reserves for the calling
// thread's call the memory of the lines it read, before any of them is built; may wait while
// other calls hold the memory for large documents. The document is counted first from the rows
// that `desde` names ("FROM LINEAVENTA L WHERE L.TICKET_ = :TICKET_ AND L.SERIE_ = :SERIE_", with
// `lectura`'s parameter values), and read once its share is reserved, so that no call holds its
// rows, nor the engine's sort of them, while it waits. Outside a call whose reservation counts it
// only opens the query. Throws db::Error as Open does.
void AbrirLineasGuardadas(db::Query& lectura, const char* desde);

// The stored forms whose line rows the reader reads back.
enum class FormaLineasVenta { Final, Aparcado, Reservado, Factura };

// Builds lines from the open query of a stored line table (its rows ordered by line, joined with
// property values, article, unit, extras groups, seller name and offer kind), appending them to
// `lineas` with `documento` as their document; the query's record count. A line comes back as
// its own row, repeated once per property value of its breakdown, followed by the rows of its
// extras; a set menu's dishes follow the menu's row course by course. The final forms (ticket
// and invoice) read no kitchen state and read bar code, rebate, redeemed points and the
// originating ticket; the others read the kitchen state. Errors reach the caller; the lines read
// until then stay in the list.
int LeerLineasVenta(db::Query& query, TListaLineas& lineas, TDocumentoVenta* documento,
                    FormaLineasVenta forma);
