#include "tickets/paradero_mesa.h"

#include "platform/db/query.h"

std::string ParaderoMesa(db::SqlCommand& sql, int numero, int serie, const std::string& guid,
                         const std::string& salida) {
  const std::string cabecera =
      "El ticket aparcado " + std::to_string(serie) + "/" + std::to_string(numero) + " ya no está en la mesa: ";
  if (!salida.empty()) return cabecera + "la mesa se ha " + salida + ".";
  std::string cobrado;
  if (!guid.empty()) {
    // The final documents of the sale: its tickets, then its till invoices.
    sql.Close();
    sql.SetSql(
        "SELECT 0 AS FACTURA, SERIE_, TICKET_ AS NUMERO FROM TICKET WHERE ID = :ID UNION ALL "
        "SELECT 1, SERIE_, FACTURA_ FROM FACTURA WHERE ID = :ID ORDER BY 1, 2, 3");
    sql.ParamByName("ID").SetString(guid);
    for (sql.Execute(); !sql.Eof(); sql.Next()) {
      cobrado += cobrado.empty() ? "" : ", ";
      cobrado += std::string(sql.FieldByName("FACTURA").AsInteger() ? "la factura " : "el ticket ") +
                 std::to_string(sql.FieldByName("SERIE_").AsInteger()) + "/" +
                 std::to_string(sql.FieldByName("NUMERO").AsInteger());
    }
    sql.Close();
  }
  return cabecera + (!cobrado.empty() ? "la mesa ya se ha cobrado (" + cobrado + ") y no queda nada por cobrar."
          : guid.empty()   ? std::string("otro dispositivo lo ha cobrado, agrupado con otra mesa o anulado.")
                           : std::string("otro dispositivo lo ha agrupado con otra mesa o anulado."));
}
