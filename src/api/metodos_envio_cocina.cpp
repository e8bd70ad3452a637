// A device hands its ticket to the kitchen: the kitchen order of the lines not sent yet (printed
// per kitchen printer and, where the service feeds them, shown on the kitchen monitors), after
// which the ticket is parked at its table or stays open on the device, locked against the others;
// and the call of the next course.
#include <stdexcept>
#include <string>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "api/trabajo_ticket.h"
#include "json/json_miembro.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The send of `documento`, whose "ap" "S" parks the ticket afterwards and whose "fe" says what to
// do when another parked ticket carries its GUID (0 or absent: refuse).
void EnviarComanda(Llamada& ll, const rapidjson::Value& documento) {
  TrabajoTicket tt(ll);
  try {
    TTicket ticket;
    tt.Leer(documento, ticket);
    if (ticket.Localizador.LOCALIZADOR_.empty()) throw std::runtime_error(kSinLocalizador);
    const bool aparcar = json::MemberText(documento, "ap") == "S";
    const int opcion = OpcionGUIDDuplicado(documento);
    EnviarACocina(tt.motor, ticket, opcion, aparcar, "Error al enviar comanda: ", ll.error);
    tt.RegistrarOperacion("UPD", "Enviar comanda");
    if (aparcar) {
      ResponderSinTicket(ll);
    } else {
      // The ticket as the send left it: what its parked copy and the kitchen monitors mark as
      // sent is marked so.
      tt.CalcularImportes(ticket, tt.sesion.QueryTPV());
      tt.Responder(ticket);
    }
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogError);
    ResponderSinTicket(ll);
  }
}

void EnviarComandaV5JSON(Llamada& ll) { EnviarComanda(ll, ll.call.Json("JSONTicket")); }

// The older entry: the park choice comes as an integer (1 parks) and the device gets no ticket.
void EnviarComandaJSON(Llamada& ll) {
  rapidjson::Document documento;
  documento.CopyFrom(ll.call.Json("JSONTicket"), documento.GetAllocator());
  // Appended: a document that carries its own "ap" keeps it, as the first one is the one read.
  if (documento.IsObject())
    documento.AddMember("ap", rapidjson::StringRef(ll.call.Integer("iAparcar") == 1 ? "S" : "N"),
                        documento.GetAllocator());
  EnviarComanda(ll, documento);
}

// The course `usOrden` is printed for the kitchen and marked as called; then the ticket is parked
// (iAparcar 1) or parked and locked for the device. A failed course call does not stop the park.
void EnviarOrdenJSON(Llamada& ll) {
  const bool aparcar = ll.call.Integer("iAparcar") == 1;
  TrabajoTicket tt(ll);
  try {
    TTicket ticket;
    tt.Leer(ll.call.Json("JSONTicket"), ticket);
    if (ticket.Localizador.LOCALIZADOR_.empty()) throw std::runtime_error(kSinLocalizador);
    tt.motor.EnviarOrden(ticket, ll.call.Text("usOrden"), ll.error);
    ll.Log(kLogRecoveredSession, "Enviado orden de platos");
    tt.RegistrarOperacion("UPD", "Enviar orden");
    if (aparcar) {
      if (ticket.GetNumLineas() > 0) {
        tt.motor.AparcarTicket(ticket, ll.error);
        if (!ll.error.empty()) throw std::runtime_error(ll.error);
      }
    } else {
      // Held for the device; a copy without its parked number takes over the row of its GUID.
      AparcarEnTPV(tt.sesion, ticket, true);
    }
  } catch (const std::exception& e) {
    Deshacer(tt.sesion, &TMesavantSessionData::TransactionTPV);
    FalloTicket(ll, e, kLogError);
  }
}

}  // namespace

void RegistrarEnvioCocina(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const rest::Param jsonTicket{"JSONTicket", Kind::Json, Direction::In};
  const rest::Param aparcar{"iAparcar", Kind::Integer, Direction::In};
  Publicar(t, {
      {"EnviarComandaJSON", {jsonLogin, jsonTicket, aparcar, error}, Kind::None, EnviarComandaJSON},
      {"EnviarComandaV5JSON", {jsonLogin, jsonTicket, error}, Kind::Json, EnviarComandaV5JSON,
       {.respuestaObjeto = true, .respuestaFallo = ResponderSinTicket}},
      {"EnviarOrdenJSON", {jsonLogin, jsonTicket, {"usOrden", Kind::Text, Direction::In}, aparcar, error},
       Kind::None, EnviarOrdenJSON},
  });
}

}  // namespace api
