// Switching tables: the device hands in its ticket (parked when it chose to keep its copy) and
// takes another parked ticket, which it gets locked for itself; a ticket another device holds is
// refused.
#include <stdexcept>
#include <string>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "engine/cartova_methods.h"
#include "json/json_transform.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// Locks the parked ticket for this device in one statement that only a ticket still unlocked
// passes, so that of two devices taking the same table at once only one gets it. False when
// another device holds it (or it is gone).
bool Bloquear(TMesavantSessionData& sesion, const TTicket& ticket) {
  db::Statement& sql = sesion.SQLTPV();
  db::Transaction& tr = sql.transaction();
  tr.EnsureStarted();
  sql.Close();
  sql.SetSql(
      "UPDATE TICKET_APARCADO SET VALIDADO='S' WHERE TICKET_=:TICKET_ AND SERIE_=:SERIE_ AND "
      "VALIDADO IS DISTINCT FROM 'S'");
  sql.ParamByName("TICKET_").SetInteger(ticket.Numero);
  sql.ParamByName("SERIE_").SetInteger(ticket.Caja().Serie.SERIE_);
  const int filas = db::RetryIfLocked(tr, [&] { return db::ExecuteAndClose(sql); });
  tr.Commit();
  return filas > 0;
}

// Switching tables: the device's ticket is parked when the device chose to keep its copy ("fe"
// 1), and the parked ticket asked for is handed over, locked for this device.
void AparcarYRecuperarTicketJSON(Llamada& ll) {
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  TCartovaMethods motor(sesion);
  TTicket actual;
  TTicket pedido;
  try {
    const rapidjson::Value& documento = ll.call.Json("JSONTicketAparcar");
    transform.ToTicket(documento, actual);
    pedido.Numero = ll.call.Integer("iTicket");
    pedido.Caja().Serie.SetSerie(ll.call.Integer("iSerie"));
    if (pedido.SelectAparcado(sesion.QueryTPV()) <= 0)
      throw std::runtime_error("El ticket solicitado ya no se ha encontrado. Vuelva a seleccionar un ticket.");
    const std::string bloqueado = "Ticket bloqueado recuperado en otra sesión.";
    if (pedido.GetValidadoAparcado()) throw std::runtime_error(bloqueado);
    if (actual.GetNumLineas() > 0) {
      const int opcion = OpcionGUIDDuplicado(documento);
      std::string texto;
      if (motor.ComprobarDuplicadoTicketGUID(actual, opcion, texto))
        throw std::runtime_error("Error al aparcar comanda: " + texto);
      if (opcion == 1) {
        AparcarEnTPV(sesion, actual);
        ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, "UPD", "TICKET",
                                     "Aparcar ticket: " + IdentidadTicket(actual), true, sesion);
        ll.Log(kLogRecoveredSession, "Aparcado ticket existente");
      } else {
        ll.Log(kLogRecoveredSession, "Descartado ticket para mantener el aparcado en Cartova");
      }
    }
    const int comensales = pedido.Localizador.NCOMENSALES;
    pedido.Localizador.Select(sesion.Query());
    pedido.Localizador.SetNComensales(comensales);
    // Another device may have taken it since it was read.
    if (!Bloquear(sesion, pedido)) throw std::runtime_error(bloqueado);
    pedido.SetValidadoAparcado(true);
    pedido.CalcImportesLineas(motor.OpcionActiva("IVA_INCLUIDO"), motor.OpcionActiva("REC_INCLUIDO"),
                              motor.OpcionActiva("USAR_OFERTAS"), sesion.QueryTPV());
    rapidjson::Value respuesta = transform.FromTicket(pedido, ll.Allocator());
    ResponderTicket(ll, respuesta);
    const std::string seleccionado = "Seleccionar ticket aparcado: " + IdentidadTicket(pedido);
    ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, "UPD", "TICKET", seleccionado, true, sesion);
    ll.Log(kLogRecoveredSession, seleccionado);
  } catch (const std::exception& e) {
    ll.error = ll.TextoParaDispositivo(e);
    ll.Log(kLogRecoveredSession, e.what());
    ResponderSinTicket(ll);
    if (sesion.TransactionTPV().InTransaction()) sesion.TransactionTPV().Rollback();
  }
}

}  // namespace

void RegistrarRecuperar(rest::MethodTable& t) {
  Publicar(t, {
      {"AparcarYRecuperarTicketJSON",
       {{"JSONLogin", Kind::Json, Direction::In}, {"JSONTicketAparcar", Kind::Json, Direction::In},
        {"iSerie", Kind::Integer, Direction::In}, {"iTicket", Kind::Integer, Direction::In},
        {"iTurno", Kind::Integer, Direction::In}, {"iCaja", Kind::Integer, Direction::In},
        {"sLocalizador", Kind::Text, Direction::In}, {"dFechaAperturaTicket", Kind::DateTime, Direction::In},
        {"dFechaAperturaTurno", Kind::DateTime, Direction::In}, {"dImporteTotal", Kind::Double, Direction::In},
        {"error", Kind::Text, Direction::Var}},
       Kind::Json, AparcarYRecuperarTicketJSON,
       {.prefijoError = "Error recuperando ticket aparcado: ", .prefijoSesion = "Error recuperando ticket aparcado: ",
        .respuestaObjeto = true, .cuentaErrores = true}},
  });
}

}  // namespace api
