// The second half of sending a kitchen order, once it is printed: the rows the kitchen monitors
// read, the "sent" marks of the parked lines and the parking or locking of the parked ticket, all
// stored together or not at all.
#include <stdexcept>
#include <string>

#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "platform/db/database.h"
#include "service/mesavant_session_data.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"

namespace {

// Runs one step; its failure carries the step's name in front of the cause.
template <class F>
void Paso(const char* nombre, F&& paso) {
  try {
    paso();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Error enviarMonitoresCocina::") + nombre + ": " + e.what());
  }
}

}  // namespace

void TCartovaMethods::enviarMonitoresCocina(TTicket& ticket, bool modo, std::string& error) {
  const TMesavantServerData* datos = TMesavantServerData::Instance();
  EnviarMonitores(ticket, modo, modo || (datos && datos->EnvioMonitores), error);
}

void TCartovaMethods::MarcarEnviado(TTicket& ticket, bool modo, std::string& error) {
  EnviarMonitores(ticket, modo, false, error);
}

void TCartovaMethods::EnviarMonitores(TTicket& ticket, bool modo, bool aparcar, std::string& error) {
  const TMesavantServerData* datos = TMesavantServerData::Instance();
  const bool monitores = datos && datos->EnvioMonitores;
  db::Transaction& tr = SessionData.TransactionTPV();
  const motor::IdentidadAparcado antes(ticket);
  try {
    tr.EnsureStarted();
    db::Statement& sql = SessionData.SQLTPV();
    db::Query& query = SessionData.QueryTPV();
    // Which monitors get which lines is read before the park: parking a new ticket holds its
    // series row, which every device of the till waits for, until the commit.
    TTicket::MonitoresComanda destinos;
    if (monitores) Paso("EnviarComandaMonitores", [&] { destinos = ticket.LeerMonitoresComanda(query); });
    // With the monitors on the ticket is parked first, so that its kitchen rows carry its number.
    if (aparcar) Paso("Aparcar", [&] { ticket.Aparcar(sql, query); });
    if (monitores) Paso("EnviarComandaMonitores", [&] { ticket.EnviarComanda(sql, query, destinos); });
    // The sending device that saw the table as it stood sees it with its sent marks.
    const bool seguir = ticket.NumeroAparcado > 0 &&
                        TGuardaAparcado::VistaDeLlamada(ticket.NumeroAparcado, ticket.SerieAparcado, query) ==
                            TGuardaAparcado::Vista::AlDia;
    Paso("UpdateComandaEnviadaAparcado", [&] { ticket.MarcarComandaImpresa(sql); });
    if (seguir) TGuardaAparcado::AnotarVisto(ticket.NumeroAparcado, ticket.SerieAparcado, query);
    // A ticket that was never parked has no parked row to mark or hold: the send still succeeds.
    if (!modo) Paso("Bloquear", [&] { ticket.ValidarAparcado(sql, true); });
    tr.Commit();
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    motor::Registrar(kLogError, "Sistema", std::string("enviarMonitoresCocina::Error enviando a monitores: ") + e.what());
    if (tr.InTransaction()) tr.Rollback();
    antes.Restaurar(ticket);
  }
}
