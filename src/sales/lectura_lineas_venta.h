// Reading sale lines back from a stored line table of a ticket or a till invoice.
#pragma once

#include "sales/documento_venta.h"

namespace db {
class Query;
}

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
