#include "api/metodos_tickets.h"

#include <cstdio>

#include "api/marco_llamada.h"
#include "catalogue/menu_tpv.h"
#include "json/json_miembro.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace api {

void ResponderTicket(Llamada& ll, rapidjson::Value& documento) {
  static_cast<rapidjson::Value&>(ll.respuesta) = documento;
}

void ResponderSinTicket(Llamada& ll) {
  ll.respuesta.SetObject();
  ll.respuesta.AddMember("D", rapidjson::Value(rapidjson::kArrayType), ll.Allocator());
}

std::string IdentidadTicket(const TTicket& ticket) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%.2d/%.2d/%.7d", ticket.Caja().CAJA_, ticket.SerieAparcado,
                ticket.NumeroAparcado);
  return texto;
}

int OpcionGUIDDuplicado(const rapidjson::Value& documento) {
  if (!json::HasMember(documento, "fe")) return 0;
  return json::Integer(json::MemberText(documento, "fe"));
}

int LineasSinPrecio(TTicket& ticket) {
  int n = 0;
  for (int i = 0; i < static_cast<int>(ticket.GetListaLineas().size()); ++i) {
    const TLineaVenta* linea = ticket.GetLinea(i);
    if (!linea || linea->INVITACION) continue;
    try {
      const double suplementos = linea->Menu ? linea->Menu->GetImporteArticulos() : linea->Articulo->GetImporteExtras();
      if (linea->PRECIO - suplementos == 0) ++n;
    } catch (const std::exception&) {
    }
  }
  return n;
}

void TomarEnviadoAparcado(TMesavantSessionData& sesion, TTicket& ticket) {
  if (!ticket.Aparcado || ticket.NumeroAparcado <= 0) return;
  TTicket guardado;
  guardado.Numero = ticket.NumeroAparcado;
  guardado.Caja().Serie.SetSerie(ticket.SerieAparcado);
  if (guardado.SelectAparcado(sesion.QueryAux()) <= 0) return;
  for (const auto& linea : ticket.GetListaLineas()) {
    if (!linea) continue;
    for (const auto& g : guardado.GetListaLineas()) {
      if (!g || g->NUM_LIN_ART != linea->NUM_LIN_ART || g->Articulo->articulo_ != linea->Articulo->articulo_) continue;
      if (g->UDS_COMANDA > linea->UDS_COMANDA) linea->SetUdsComanda(g->UDS_COMANDA);
      if (g->COMANDAIMPRESA) linea->COMANDAIMPRESA = true;
      break;
    }
  }
}

}  // namespace api
