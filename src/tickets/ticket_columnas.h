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
// Enlazar for the open forms (parked, reserved), whose header names the ticket's own seller and
// never takes the first line's.
void EnlazarAbierto(const TTicket& ticket, db::SqlCommand& command);
// Reads the header's amounts (discount, commission, bases, VAT and surcharge per rate, totals
// by payment kind, hotel charge) from the current row of any stored form. Throws db::Error when
// the row lacks one of those columns.
void LeerTotales(TTicket& ticket, db::DataSet& fila);
// LeerTotales, then the change and the printed / validated flags.
void LeerImportes(TTicket& ticket, db::DataSet& fila);
// Reads what the open forms of a ticket (parked, reserved) keep alike in their header row:
// number, shift, seller, till and its warehouse, the shift's opening day, locator, opening and
// closing time, the customer's code and the name stored with it (the customer row is not read),
// and the reference and terminal when the row has them. Throws db::Error when the row lacks one
// of the other columns.
void LeerCabecera(TTicket& ticket, db::DataSet& fila);
// The read of a parked ticket's header row, to which the caller adds its WHERE. The reload of a
// parked ticket reads its header with it, then its lines. A customer whose row is gone does not
// hide the ticket: its header still names the customer's code.
inline constexpr const char* kSelectAparcado =
    "SELECT TA.*, L.TARIFA AS TARLOC, (SELECT max(ESTADO_PREP) FROM LINEACOMANDA where "
    "TICKET_APARCADO=TA.TICKET_ AND SERIE_APARCADO=TA.SERIE_) as ESTADO_PREP\n"
    "FROM TICKET_APARCADO TA LEFT JOIN CLIENTE C ON TA.CLIENTE_=C.CLIENTE_ LEFT JOIN "
    "LOCALIZADOR L ON TA.LOCALIZADOR=L.LOCALIZADOR_\n";
// "INSERT INTO <tabla> (A, B) VALUES (:A, :B)".
std::string SqlInsert(std::string_view tabla, const std::vector<std::string_view>& columnas);
// "UPDATE <tabla> SET A = :A, B = :B WHERE <clave> = :<clave>".
std::string SqlUpdate(std::string_view tabla, const std::vector<std::string_view>& columnas,
                      std::string_view clave);

}  // namespace ticket_columnas
