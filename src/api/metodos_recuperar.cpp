// Switching tables: the device hands in its ticket (parked when it chose to keep its copy) and
// takes another parked ticket, which it gets locked for itself; a ticket another device holds is
// refused, one it holds itself is handed over again.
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
#include "service/bloqueos_aparcados.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/paradero_aparcado.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

constexpr const char* kNoEncontrado =
    "El ticket solicitado ya no se ha encontrado. Vuelva a seleccionar un ticket.";

// What a take-back learns of the parked ticket before anything is written: whether it is there
// with lines (as its reload would find it) and whether its row is marked held. Reads on QueryTPV.
struct Estado {
  bool existe = false;
  bool marcado = false;
};
Estado Consultar(TMesavantSessionData& sesion, int numero, int serie) {
  db::Query& q = sesion.QueryTPV();
  q.Close();
  q.SetSql(
      "SELECT TA.VALIDADO FROM TICKET_APARCADO TA WHERE TA.TICKET_ = :TICKET_ AND TA.SERIE_ = :SERIE_ AND "
      "EXISTS (SELECT 1 FROM LINEAVENTA_APARCADO L WHERE L.TICKET_ = TA.TICKET_ AND L.SERIE_ = TA.SERIE_)");
  q.ParamByName("TICKET_").SetInteger(numero);
  q.ParamByName("SERIE_").SetInteger(serie);
  q.Open();
  Estado e;
  e.existe = q.RecordCount() > 0;
  e.marcado = e.existe && q.FieldByName("VALIDADO").AsString() == "S";
  q.Close();
  return e;
}

// Locks the parked ticket for this device and loads it (header and lines) as it stands under the
// lock, in one transaction of the till statement. A ticket nobody holds is locked in one statement
// that only such a ticket passes, so that of two devices taking the same table at once only one
// gets it; one already marked held is taken when the hold is this device's own or no longer in
// force. Throws ETicketBloqueado when another device holds it (or it is gone), and the not-found
// text when it has no lines left; nothing is locked then.
void Bloquear(TMesavantSessionData& sesion, TTicket& ticket) {
  db::Statement& sql = sesion.SQLTPV();
  db::Transaction& tr = sql.transaction();
  const int numero = ticket.Numero, serie = ticket.Caja().Serie.SERIE_;
  tr.EnsureStarted();
  try {
    sql.Close();
    sql.SetSql(
        "UPDATE TICKET_APARCADO SET VALIDADO='S' WHERE TICKET_=:TICKET_ AND SERIE_=:SERIE_ AND "
        "VALIDADO IS DISTINCT FROM 'S'");
    sql.ParamByName("TICKET_").SetInteger(numero);
    sql.ParamByName("SERIE_").SetInteger(serie);
    const int filas = db::RetryIfLocked(tr, [&] { return db::ExecuteAndClose(sql); });
    if (filas == 0 && !sesion.Guarda().PuedeEscribir(sql, numero, serie)) throw ETicketBloqueado();
    if (ticket.SelectAparcado(sesion.QueryTPV()) <= 0) throw std::runtime_error(kNoEncontrado);
    // Noted while the row is still this call's: a device taking the table next finds the hold,
    // and this device's next copy is judged by the table as it is handed over.
    sesion.Guarda().Retenido(numero, serie);
    sesion.Guarda().Visto(numero, serie, sesion.QueryTPV(), {});
    tr.Commit();
  } catch (...) {
    if (tr.InTransaction()) tr.Rollback();
    throw;
  }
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
    // The ticket is loaded once it is locked, so that what the device gets is what is stored.
    // A table this device holds already, or whose hold has ended, is handed over again.
    const Estado estado = Consultar(sesion, pedido.Numero, pedido.Caja().Serie.SERIE_);
    // A table that left is told where it went, when anything is known of it by its number.
    if (!estado.existe) {
      const std::string donde = ParaderoConocido(sesion.Recuerdo(), sesion.QueryTPV(), sesion.DatabaseName(),
                                                 pedido.Numero, pedido.Caja().Serie.SERIE_, {});
      throw std::runtime_error(donde.empty() ? kNoEncontrado : donde);
    }
    if (estado.marcado && sesion.Guarda().DeOtro(pedido.Numero, pedido.Caja().Serie.SERIE_))
      throw ETicketBloqueado();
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
    Bloquear(sesion, pedido);
    const int comensales = pedido.Localizador.NCOMENSALES;
    pedido.Localizador.Select(sesion.Query());
    pedido.Localizador.SetNComensales(comensales);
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
        .respuestaObjeto = true, .respuestaFallo = ResponderSinTicket, .cuentaErrores = true}},
  });
}

}  // namespace api
