#include "service/mesas_cerradas.h"

#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "tickets/ticket.h"

std::string TMesasCerradas::Texto(const Salida& salida) {
  if (salida.destino == Destino::Anulada) return "anulado";
  return "agrupado en la mesa " + salida.localizador + " (ticket aparcado " + std::to_string(salida.serie) + "/" +
         std::to_string(salida.numero) + ")";
}

std::string TMesasCerradas::Paradero(db::Query& query, const std::string& bd, const std::string& guid) const {
  if (guid.empty()) return {};
  // The first row of `sql` for the GUID, as "series/number"; empty when none.
  const auto primera = [&](const char* sql) {
    query.Close();
    query.SetSql(sql);
    query.ParamByName("ID").SetString(guid);
    query.Open();
    std::string documento;
    if (query.RecordCount() > 0)
      documento = query.FieldByName("SERIE_").AsString() + "/" + query.FieldByName("NUMERO").AsString();
    query.Close();
    return documento;
  };
  if (!primera("SELECT FIRST 1 SERIE_, TICKET_ AS NUMERO FROM TICKET_APARCADO WHERE ID = :ID").empty()) return {};
  // What this service saw first: a merged table's consolidated final ticket carries its GUID too.
  if (const auto salida = PorGUID(bd, guid)) return Texto(*salida);
  // A final ticket stored by a consolidation and not paid yet is the table's bill, not its sale.
  query.Close();
  query.SetSql("SELECT SERIE_, TICKET_ FROM TICKET WHERE ID = :ID ORDER BY SERIE_, TICKET_");
  query.ParamByName("ID").SetString(guid);
  std::vector<std::pair<int, int>> tickets;
  for (query.Open(); !query.Eof(); query.Next())
    tickets.emplace_back(query.FieldByName("SERIE_").AsInteger(), query.FieldByName("TICKET_").AsInteger());
  query.Close();
  for (const auto& [serie, numero] : tickets)
    if (TTicket::EstadoTicketFinal(query, numero, serie) == TTicket::EstadoFinal::Cobrado)
      return "cobrado como el ticket " + std::to_string(serie) + "/" + std::to_string(numero);
  if (const std::string f = primera("SELECT FIRST 1 SERIE_, FACTURA_ AS NUMERO FROM FACTURA WHERE ID = :ID");
      !f.empty())
    return "cobrado como la factura " + f;
  return {};
}
