// The header columns that the stored forms of tickets and till invoices share, each with the
// value it is written with and its NULL rule, and how both read their amounts back, so that
// every stored header binds and reads them the same way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/variant.h"

namespace db {
class DataSet;
class Query;
class SqlCommand;
}  // namespace db
class TDocumentoVenta;

namespace cabecera_venta {

// The value of a column that tickets and till invoices store alike; nullopt for any other. A
// locator code, kind and diners are NULL without a locator; the terminal id and card number are
// NULL when blank; the points movement is NULL without a card; flags are "S" / "N".
std::optional<Variant> Valor(const TDocumentoVenta& documento, std::string_view columna);
// Binds every parameter of the command whose (upper-cased) name `valor` answers for.
void Enlazar(db::SqlCommand& command,
             const std::function<std::optional<Variant>(std::string_view columna)>& valor);
// Reads the amounts (discount, commission, base, VAT and surcharge and their split by rate,
// totals by kind of payment) from the current row. Throws db::Error when the row lacks one of
// those columns.
void LeerTotales(TDocumentoVenta& documento, db::DataSet& fila);
// LeerTotales, then the change and the validated flag.
void LeerImportes(TDocumentoVenta& documento, db::DataSet& fila);
// The first number from 1 that the open query's ascending numbers (its first column) do not
// hold; numbers not above 0 at the start are stepped over; never beyond 2147483647. Closes the
// query.
int PrimerNumeroLibre(db::Query& numeros);

// Helpers of the value tables.
inline Variant SN(bool v) { return Variant(v ? "S" : "N"); }
// NULL when the text is only blanks.
Variant TextoONulo(const std::string& s);
// NULL when the date has no day.
Variant FechaConDia(TDateTime f);

}  // namespace cabecera_venta
