// The header columns that the stored forms of a ticket share (TICKET, TICKET_APARCADO,
// TICKET_TEMP, TICKET_RESERVADO), each with the value it is written with and its NULL rule, so
// that every form binds them the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace db {
class DataSet;
class SqlCommand;
}
class TTicket;

namespace ticket_columnas {

// The column's value for the ticket as written: a locator code, kind and diners are NULL without
// a locator; terminal id, GUID and card number are NULL when blank; the points movement is NULL
// without a card; the bill time and course-call time are NULL without a day; final number and
// series NULL when not above 0; the rectified ticket NULL unless both its values are at least 1;
// flags are "S" / "N". Throws std::out_of_range for a column no form has.
Variant Valor(const TTicket& ticket, std::string_view columna);
// Binds every parameter of the command that names a header column.
void Enlazar(const TTicket& ticket, db::SqlCommand& command);
// Reads the header's amounts (discount, commission, bases, VAT and surcharge per rate, totals
// by payment kind, hotel charge, change) and its printed / validated flags from the current row
// of any stored form. Throws db::Error when the row lacks one of those columns.
void LeerImportes(TTicket& ticket, db::DataSet& fila);
// "INSERT INTO <tabla> (A, B) VALUES (:A, :B)".
std::string SqlInsert(std::string_view tabla, const std::vector<std::string_view>& columnas);

}  // namespace ticket_columnas
