#include "service/paradero_aparcado.h"

#include "platform/db/query.h"
#include "service/mesas_cerradas.h"
#include "tickets/paradero_mesa.h"

std::string ParaderoConocido(TRecuerdoMesas& recuerdo, db::Query& query, const std::string& bd, int numero, int serie,
                             const std::string& guid) {
  const TMesasCerradas cerradas(recuerdo);
  std::optional<TMesasCerradas::Salida> salida = cerradas.PorNumero(bd, numero, serie);
  if (!salida) {
    // Nothing noted by its number: by its GUID, merged, cancelled or collected.
    if (guid.empty() || cerradas.Paradero(query, bd, guid).empty()) return {};
    salida = cerradas.PorGUID(bd, guid);
  }
  // A table merged or cancelled says so even when a final document carries its GUID (a merged
  // table's consolidated bill does); a collected one is told by its documents.
  return ParaderoMesa(query, numero, serie, guid, salida ? TMesasCerradas::Texto(*salida) : std::string());
}
