#include "service/mesas_cerradas.h"

#include <iterator>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "tickets/ticket.h"

TMesasCerradas& TMesasCerradas::Servicio() {
  static TMesasCerradas mesas;
  return mesas;
}

void TMesasCerradas::Olvidar(Clock::time_point ahora) {
  const auto viejas = [&](auto& mapa) {
    for (auto it = mapa.begin(); it != mapa.end();)
      it = ahora - it->second.cuando >= kDuracion ? mapa.erase(it) : std::next(it);
  };
  viejas(porNumero_);
  viejas(porGUID_);
  // Past the count, the oldest go first.
  const auto sobrantes = [&](auto& mapa) {
    while (mapa.size() > kMaximo) {
      auto vieja = mapa.begin();
      for (auto it = mapa.begin(); it != mapa.end(); ++it)
        if (it->second.cuando < vieja->second.cuando) vieja = it;
      mapa.erase(vieja);
    }
  };
  sobrantes(porNumero_);
  sobrantes(porGUID_);
}

void TMesasCerradas::Anotar(const std::string& bd, int numero, int serie, const std::string& guid,
                            const Salida& salida) {
  const Clock::time_point ahora = Clock::now();
  std::lock_guard lock(mutex_);
  porNumero_[{bd, numero, serie}] = Entrada{salida, ahora};
  if (!guid.empty()) porGUID_[{bd, guid}] = Entrada{salida, ahora};
  // Forgetting walks every entry: done once in a while, not on every table.
  if (porNumero_.size() > kMaximo || porNumero_.size() % 256 == 0) Olvidar(ahora);
}

std::optional<TMesasCerradas::Salida> TMesasCerradas::PorNumero(const std::string& bd, int numero, int serie) const {
  std::lock_guard lock(mutex_);
  const auto it = porNumero_.find({bd, numero, serie});
  if (it == porNumero_.end() || Clock::now() - it->second.cuando >= kDuracion) return std::nullopt;
  return it->second.salida;
}

std::optional<TMesasCerradas::Salida> TMesasCerradas::PorGUID(const std::string& bd, const std::string& guid) const {
  if (guid.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = porGUID_.find({bd, guid});
  if (it == porGUID_.end() || Clock::now() - it->second.cuando >= kDuracion) return std::nullopt;
  return it->second.salida;
}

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
