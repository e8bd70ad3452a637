#include "api/trabajo_ticket.h"

#include <cstdio>
#include <stdexcept>

#include "platform/db/database.h"
#include "platform/rest/call.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"

namespace api {

TrabajoTicket::TrabajoTicket(Llamada& llamada)
    : ll(llamada), sesion(llamada.Sesion()), transform(sesion), motor(sesion) {}

void TrabajoTicket::Responder(TTicket& ticket) {
  rapidjson::Value documento = transform.FromTicket(ticket, ll.Allocator());
  ResponderTicket(ll, documento);
}

void TrabajoTicket::CalcularImportes(TTicket& ticket, db::Query& query) {
  ticket.CalcImportesLineas(Opcion("IVA_INCLUIDO"), Opcion("REC_INCLUIDO"), Opcion("USAR_OFERTAS"), query);
}

void TrabajoTicket::RegistrarOperacion(const char* operacion, const std::string& descripcion) {
  ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, operacion, "TICKET", descripcion, true, sesion);
}

void FalloTicket(Llamada& ll, const std::exception& e, LogLevel nivel, std::string_view prefijo) {
  ll.error = ll.TextoParaDispositivo(e);
  ll.Log(nivel, std::string(prefijo) + e.what());
}

void Deshacer(TMesavantSessionData& sesion, db::Transaction& (TMesavantSessionData::*transaccion)()) noexcept {
  try {
    db::Transaction& tr = (sesion.*transaccion)();
    if (tr.InTransaction()) tr.Rollback();
  } catch (...) {
  }
}

void EnviarACocina(TCartovaMethods& motor, TTicket& ticket, int opcionGUID, bool aparcar,
                   std::string_view prefijoGUID, std::string& error) {
  const auto sinError = [&] {
    if (!error.empty()) throw std::runtime_error(error);
  };
  const TCartovaMethods::TurnoTicket turno(motor, ticket);
  // The same send again, after an earlier one stored the ticket and died or lost its reply, goes
  // on with the ticket it stored instead of meeting it as a duplicate.
  // The same send again after the table it stored was collected, merged or cancelled since is
  // told where the table went: printed and parked again, its dishes would be made twice.
  if (!motor.RetomarEnvioGuardado(ticket)) {
    error = motor.MesaYaCerrada(ticket);
    sinError();
  }
  if (motor.ComprobarDuplicadoTicketGUID(ticket, opcionGUID, error))
    throw std::runtime_error(std::string(prefijoGUID) + error);
  sinError();
  // A send that stored the table and did not reach the kitchen is remembered: a collection of
  // the table from another device tells what the kitchen never got. It counts as such from
  // before the table is stored until the kitchen has it, so that a service cut off in between
  // tells it too. A send refused before the table was stored (a stale copy, a right) leaves the
  // table as it was, and what is remembered of it too.
  motor.AnotarEnvioEnCurso(ticket, aparcar);
  motor.GuardarParaEnviar(ticket, aparcar, error);
  sinError();
  motor.EnviarComanda(ticket, error);
  motor.AnotarEnvio(ticket, !error.empty());
  sinError();
  motor.MarcarEnviado(ticket, aparcar, error);
  motor.AnotarEnvio(ticket, !error.empty());
  sinError();
}

std::string IdentidadTicket(int caja, int serie, int numero) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%.2d/%.2d/%.7d", caja, serie, numero);
  return texto;
}

}  // namespace api
