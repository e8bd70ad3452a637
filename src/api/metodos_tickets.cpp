#include "api/metodos_tickets.h"

#include "api/marco_llamada.h"
#include "api/trabajo_ticket.h"
#include "catalogue/menu_tpv.h"
#include "foundation/excepciones.h"
#include "json/json_miembro.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "service/bloqueos_aparcados.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/permiso.h"
#include "tills/serie.h"
#include "tills/usuario.h"

namespace api {

void ResponderTicket(Llamada& ll, rapidjson::Value& documento) {
  static_cast<rapidjson::Value&>(ll.respuesta) = documento;
}

void ResponderSinTicket(Llamada& ll) {
  ll.respuesta.SetObject();
  ll.respuesta.AddMember("D", rapidjson::Value(rapidjson::kArrayType), ll.Allocator());
}

std::string IdentidadTicket(const TTicket& ticket) {
  return IdentidadTicket(ticket.Caja().CAJA_, ticket.SerieAparcado, ticket.NumeroAparcado);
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

void AparcarEnTPV(TMesavantSessionData& sesion, TTicket& ticket, bool retener) {
  db::Statement& sql = sesion.SQLTPV();
  db::Query& q = sesion.QueryTPV();
  db::Transaction& tr = sql.transaction();
  tr.EnsureStarted();
  try {
    // A ticket whose GUID is parked already (a device retrying a park whose reply was lost)
    // takes that parked ticket over and updates it, which waits for no series turn. A new one
    // takes turns on its series row with the other parks of one new ticket at once (a device
    // retrying while its first call still runs), as numbering a parked ticket does, and looks
    // again once it holds the row, so that the second finds the row the first made.
    bool existe = ticket.ExisteGUIDAparcado(sql);
    if (!existe && !ticket.Aparcado && !ticket.GUID.empty()) {
      TSerie::Bloquear(sql, ticket.Caja().Serie.SERIE_);
      existe = ticket.ExisteGUIDAparcado(sql);
    }
    if (existe) {
      // Only its identity is taken over: its lines are read where it is stored over.
      TTicket aparcado;
      aparcado.SetGUID(ticket.GUID);
      aparcado.IdentidadAparcadoPorGUID(q);
      if (aparcado.NumeroAparcado > 0) {
        ticket.SetNumeroAparcado(aparcado.NumeroAparcado);
        ticket.SetCajaAparcado(aparcado.CajaAparcado);
        ticket.SetSerieAparcado(aparcado.SerieAparcado);
        ticket.SetAparcado(true);
      }
    }
    ticket.SetValidadoAparcado(false);
    ticket.Aparcar(sql, q);
    if (retener) ticket.ValidarAparcado(sql, true);
    tr.Commit();
  } catch (...) {
    if (tr.InTransaction()) tr.Rollback();
    throw;
  }
}

namespace {

// The user logged in on the call's session. A method that made no engine for its call has not
// loaded it yet; the engine loads it when it is made.
TUsuario& UsuarioDeLaSesion(TMesavantSessionData& sesion) {
  if (sesion.Usuario.GetLogin().empty()) const TCartovaMethods cargaUsuario(sesion);
  return sesion.Usuario;
}

}  // namespace

void ExigirDerecho(TMesavantSessionData& sesion, const TDerecho& derecho, const std::string& texto) {
  if (!UsuarioDeLaSesion(sesion).TieneDerecho(sesion.Query(), derecho)) throw EPermisos(texto);
}

void ComprobarMesaAjena(TMesavantSessionData& sesion, const TTicket& guardado, const TDerecho& derecho,
                        const std::string& texto) {
  if (guardado.Vendedor.GetVendedor() != UsuarioDeLaSesion(sesion).GetVendedor())
    ExigirDerecho(sesion, derecho, texto);
}

void ComprobarLineasAjenas(TMesavantSessionData& sesion, const TTicket& guardado, const TDerecho& derecho,
                           const std::string& texto) {
  const std::string yo = UsuarioDeLaSesion(sesion).GetVendedor();
  for (const auto& linea : guardado.GetListaLineas())
    if (linea && guardado.VendedorDeLinea(*linea) != yo) {
      ExigirDerecho(sesion, derecho, texto);
      return;
    }
}

bool MesaPropia(TMesavantSessionData& sesion, const TTicket& guardado) {
  if (guardado.Vendedor.GetVendedor() == UsuarioDeLaSesion(sesion).GetVendedor()) return true;
  return guardado.GetValidadoAparcado() && sesion.Guarda().Propio(guardado.NumeroAparcado, guardado.SerieAparcado);
}

void ComprobarLineasNegativas(TMesavantSessionData& sesion, TTicket& ticket) {
  for (const auto& linea : ticket.GetListaLineas())
    if (linea && linea->CANTIDAD < 0) {
      ExigirDerecho(sesion, derechos::kLineasNegativas, "No tiene permisos para cobrar líneas negativas.");
      return;
    }
}

}  // namespace api
