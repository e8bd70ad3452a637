// The device's main call: it sends its whole ticket with the next thing to do. The server reads
// the ticket, numbers its kitchen order when the terminal asks for that, prices and totals it,
// answers with it, and then parks it, sends the kitchen order, prints the bill, calls the next
// course or makes it final, as asked.
#include <stdexcept>
#include <string>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "api/trabajo_ticket.h"
#include "engine/cartova_methods.h"
#include "json/json_miembro.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The next actions a device asks for; any other value only synchronises.
enum Accion {
  kAparcar = 1,
  kEnviarComanda = 2,
  kEnviarComandaYAparcar = 3,
  kImprimirCuenta = 4,
  kImprimirCuentaYAparcar = 5,
  kEnviarOrden = 7,
  kEnviarOrdenYAparcar = 8,
  kConsolidar = 9,
};

// What one synchronisation works with.
struct Sincronizacion {
  Llamada& ll;
  TMesavantSessionData& sesion;
  TJSONTransform& transform;
  TCartovaMethods& motor;
  TTicket& ticket;

  void Operacion(const char* operacion, const std::string& descripcion) {
    ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, operacion, "TICKET", descripcion, true, sesion);
  }
  void Aparcado(const char* descripcion) { Operacion("UPD", descripcion + (": " + IdentidadTicket(ticket))); }
  // A text the engine left in "error" ends the synchronisation as a failure.
  void SinError() {
    if (!ll.error.empty()) throw std::runtime_error(ll.error);
  }
  // Another parked ticket with this ticket's GUID is settled as the device chose, or refused.
  void ComprobarGUID(int opcion, const char* prefijo) {
    std::string texto;
    if (motor.ComprobarDuplicadoTicketGUID(ticket, opcion, texto)) throw std::runtime_error(prefijo + texto);
  }
  void Responder() {
    rapidjson::Value documento = transform.FromTicket(ticket, ll.Allocator());
    ResponderTicket(ll, documento);
  }
  // The kitchen order to the printers and the kitchen monitors; `aparcar` parks the ticket too.
  void EnviarComanda(int opcionGUID, const char* prefijo, bool aparcar) {
    EnviarACocina(motor, ticket, opcionGUID, aparcar, prefijo, ll.error);
  }
  void ImprimirCuenta() {
    motor.ImprimirCuentaOConsolidar(ticket, ll.error);
    ll.Log(kLogRecoveredSession, "SINC::Enviada impresión de cuenta");
    Operacion("PRINT", "Imprimir cuenta");
  }
  // The steps of calling the next course, parking or not.
  void EnviarOrden(const std::string& orden, bool aparcar) {
    motor.EnviarOrden(ticket, orden, ll.error);
    if (!aparcar) SinError();
    ll.Log(kLogRecoveredSession, "SINC::Enviada impresión de orden");
    Operacion("UPD", "Enviar orden");
    if (aparcar) {
      ticket.SetValidadoAparcado(false);
      motor.AparcarTicket(ticket, ll.error);
      SinError();
      Aparcado("Aparcar ticket");
      return;
    }
    // The ticket stays parked and open on this device; a copy without its parked number takes
    // over the row of its GUID.
    AparcarEnTPV(sesion, ticket, true);
  }
};

void SincronizarTicketJSON(Llamada& ll) {
  const rapidjson::Value& documento = ll.call.Json("JSONTicketSinc");
  int accion = ll.call.Integer("iSiguienteAccion");
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  TCartovaMethods motor(sesion);
  TTicket ticket;
  Sincronizacion s{ll, sesion, transform, motor, ticket};
  try {
    const std::string orden = json::MemberText(documento, "OI");
    int opcionGUID = 0;
    try {
      opcionGUID = OpcionGUIDDuplicado(documento);
    } catch (const std::exception&) {
    }
    transform.ToTicket(documento, ticket);
    if (ticket.Localizador.LOCALIZADOR_.empty())
      throw std::runtime_error("Localizador no existe, seleccione un localizador válido y vuelva a intentarlo.");
    if (motor.OpcionActiva("GENERAR_NUM_COMANDA") && ticket.NumComanda == 0) {
      // Without a number the kitchen order still goes out.
      try {
        std::string ignorado;
        motor.GenerarNumComanda(ticket, ignorado);
      } catch (const std::exception&) {
      }
    }
    motor.RecalcularTicket(ticket, false);
    s.Responder();
    std::string descripcion = "SINC::Actualizar ticket";
    if (ticket.SerieAparcado > 0 && ticket.NumeroAparcado > 0) descripcion += " : " + IdentidadTicket(ticket);
    s.Operacion("UPDATE", descripcion);
    ll.Log(kLogRecoveredSession, "Ticket sincronizado correctamente.");
    // A line without a price makes the device ask for it before anything else is done.
    if (motor.OpcionActiva("PEDIR_TARIFA_LIBRE")) {
      const int sinPrecio = LineasSinPrecio(ticket);
      for (int i = 0; i < sinPrecio; ++i) ll.respuesta.AddMember("M", true, ll.Allocator());
      if (sinPrecio > 0) accion = 0;
    }
    const bool conLineas = ticket.GetNumLineas() > 0;
    switch (accion) {
      case kAparcar: {
        if (!conLineas) break;
        // The check and the park are one step for the ticket: no other call parks it between.
        const TCartovaMethods::TurnoTicket turno(motor, ticket);
        s.ComprobarGUID(opcionGUID, "SINC::Error al aparcar comanda: ");
        motor.AparcarTicket(ticket, ll.error);
        s.SinError();
        s.Aparcado("Aparcar ticket");
        break;
      }
      case kEnviarComanda:
        if (!conLineas) break;
        s.EnviarComanda(opcionGUID, "SINC::Error al enviar comanda: ", false);
        s.Operacion("UPD", "Enviar comanda");
        s.Responder();
        break;
      case kEnviarComandaYAparcar:
        if (!conLineas) break;
        s.EnviarComanda(opcionGUID, "SINC::Error al enviar comanda y aparcar: ", true);
        s.Aparcado("Enviar comanda-Aparcar ticket");
        break;
      case kImprimirCuenta:
        if (!conLineas) break;
        // A printing failure goes back beside the ticket.
        s.ImprimirCuenta();
        if (ticket.TicketDef > 0) s.Responder();
        break;
      case kImprimirCuentaYAparcar:
        if (!conLineas) break;
        s.ImprimirCuenta();
        ticket.SetValidadoAparcado(false);
        motor.AparcarTicket(ticket, ll.error);
        s.SinError();
        s.Aparcado("Aparcar ticket");
        break;
      case kEnviarOrden:
      case kEnviarOrdenYAparcar:
        // A failure here is logged and the ticket still goes back, with what the engine said.
        try {
          s.EnviarOrden(orden, accion == kEnviarOrdenYAparcar);
        } catch (const std::exception& e) {
          ll.Log(kLogError, std::string(accion == kEnviarOrden ? "SINC::Error imprimindo orden: "
                                                                : "SINC::Error imprimiendo orden: ") +
                                e.what());
          if (sesion.TransactionTPV().InTransaction()) sesion.TransactionTPV().Rollback();
        }
        break;
      case kConsolidar:
        try {
          motor.ConsolidarTicket(ticket, ll.error);
          s.Responder();
          ll.Log(kLogRecoveredSession, "SINC::Ticket sincronizado y consolidado");
        } catch (const std::exception& e) {
          ll.Log(kLogError, std::string("SINC::Error consolidando ticket: ") + e.what());
        }
        break;
      default: break;
    }
  } catch (const std::exception& e) {
    ll.error = "Error sincronizando ticket : " + ll.TextoParaDispositivo(e);
    ll.Log(kLogError, std::string("Error sincronizando ticket : ") + e.what());
    ResponderSinTicket(ll);
  }
}

}  // namespace

void RegistrarSincronizar(rest::MethodTable& t) {
  Publicar(t, {
      {"SincronizarTicketJSON",
       {{"JSONLogin", Kind::Json, Direction::In},
        {"JSONTicketSinc", Kind::Json, Direction::In},
        {"iSiguienteAccion", Kind::Integer, Direction::In},
        {"error", Kind::Text, Direction::Var}},
       Kind::Json, SincronizarTicketJSON, {.respuestaObjeto = true, .respuestaFallo = ResponderSinTicket}},
  });
}

}  // namespace api
