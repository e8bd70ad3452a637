#include "service/mesas_cerradas.h"

#include "platform/db/query.h"
#include "tickets/vendido.h"

std::string TMesasCerradas::Texto(const Salida& salida) {
  if (salida.destino == Destino::Anulada) return "anulado";
  return "agrupado en la mesa " + salida.localizador + " (ticket aparcado " + std::to_string(salida.serie) + "/" +
         std::to_string(salida.numero) + ")";
}

std::string TMesasCerradas::Paradero(db::Query& query, const std::string& bd, const std::string& guid, int numero,
                                     int serie) const {
  if (guid.empty()) return {};
  // A table still parked under the GUID has not left.
  query.Close();
  query.SetSql("SELECT FIRST 1 TICKET_ FROM TICKET_APARCADO WHERE ID = :ID");
  query.ParamByName("ID").SetString(guid);
  query.Open();
  const bool aparcada = query.RecordCount() > 0;
  query.Close();
  if (aparcada) return {};
  // What this service saw first: a merged table's consolidated final ticket carries its GUID too.
  if (const auto salida = PorGUID(bd, guid)) return Texto(*salida);
  // The sale's documents, the table's unpaid bill none of them: nor the bill the copy names, unless
  // a collection paid it (a copy from before a park of the table that was then collected whole).
  const bool cobradaAqui = numero > 0 && recuerdo_.CobradorDeParte({bd, false, serie, numero}).has_value();
  const std::string cobrado =
      venta::LeerVendidoDeCopia(query, guid, cobradaAqui ? 0 : numero, serie).Cobrado();
  return cobrado.empty() ? std::string() : "cobrado como " + cobrado;
}
