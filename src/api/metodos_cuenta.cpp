// The bill of an open ticket, without collecting it: printed (as a provisional bill, or as a final
// ticket where the restaurant makes a ticket final when its bill is printed), and optionally
// parked at its table afterwards; and a ticket made final without printing.
#include <stdexcept>
#include <string>

#include "api/marco_llamada.h"
#include "api/trabajo_ticket.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/mesavant_session_data.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// "P" and "Q" as the strings "0": no final ticket to tell the device about.
void SinNumeroFinal(Llamada& ll) {
  JSONAddPair(ll.respuesta, "P", "0", ll.Allocator());
  JSONAddPair(ll.respuesta, "Q", "0", ll.Allocator());
}

// Parks the ticket after its bill, in the call's waiting transaction. A parked ticket that
// already carries its GUID under another number is the one rewritten, so a retried bill never
// leaves the table with two copies of one ticket.
void Aparcar(TrabajoTicket& tt, TTicket& ticket) {
  db::Statement& sql = tt.sesion.SQLTPV();
  db::Query& query = tt.sesion.QueryTPV();
  tt.sesion.TransactionTPV().EnsureStarted();
  if (ticket.ExisteGUIDAparcado(sql)) {
    TTicket aparcado;
    aparcado.SetGUID(ticket.GUID);
    if (aparcado.SelectAparcadoPorGUID(query)) {
      ticket.SetAparcado(true);
      ticket.SetNumeroAparcado(aparcado.NumeroAparcado);
      ticket.SetCajaAparcado(aparcado.CajaAparcado);
      ticket.SetSerieAparcado(aparcado.SerieAparcado);
    }
  }
  ticket.SetValidadoAparcado(false);
  ticket.Aparcar(sql, query);
  tt.sesion.TransactionTPV().Commit();
  tt.RegistrarOperacion("UPD", "Aparcar ticket: " + IdentidadTicket(ticket));
  tt.ll.Log(kLogRecoveredSession,
            "ImprimirCuentaJSON::Ticket aparcado en el localizador " + ticket.Localizador.LOCALIZADOR_);
}

// The reply of a bill print that failed as a whole.
void CuentaFallida(Llamada& ll) {
  ll.respuesta.SetObject();
  SinNumeroFinal(ll);
}

void ImprimirCuentaJSON(Llamada& ll) {
  const bool aparcar = ll.call.Integer("iAparcar") == 1;
  TrabajoTicket tt(ll);
  TTicket ticket;
  try {
    tt.Leer(ll.call.Json("JSONTicket"), ticket);
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogError);
    SinNumeroFinal(ll);
    return;
  }
  try {
    // Nothing is printed from a copy of a table its device has not seen as it stands.
    if (ticket.NumeroAparcado > 0) {
      tt.sesion.TransactionTPV().EnsureStarted();
      TGuardaAparcado::JuzgarVista(ticket.NumeroAparcado, ticket.SerieAparcado, tt.sesion.QueryTPV());
    }
    tt.motor.ImprimirCuentaOConsolidar(ticket, ll.error);
    JSONAddPair(ll.respuesta, "HC", ticket.HoraImpCuenta.FormatDateTime(), ll.Allocator());
    tt.RegistrarOperacion("PRINT", "Imprimir cuenta");
    if (aparcar) {
      if (ticket.GetNumLineas() > 0) Aparcar(tt, ticket);
      SinNumeroFinal(ll);
    } else if (ll.error.empty() && ticket.TicketDef != 0) {
      ll.respuesta.AddMember("P", ticket.TicketDef, ll.Allocator());
      ll.respuesta.AddMember("Q", ticket.SerieDef, ll.Allocator());
    } else {
      SinNumeroFinal(ll);
    }
  } catch (const std::exception& e) {
    Deshacer(tt.sesion, &TMesavantSessionData::TransactionTPV);
    FalloTicket(ll, e, kLogError);
    SinNumeroFinal(ll);
  }
}

void ConsolidarCuentaJSON(Llamada& ll) {
  TrabajoTicket tt(ll);
  try {
    TTicket ticket;
    tt.Leer(ll.call.Json("JSONTicket"), ticket);
    tt.motor.ConsolidarTicket(ticket, ll.error);
    ll.Log(kLogRecoveredSession, "Ticket consolidado");
    tt.Responder(ticket);
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogError);
    ResponderSinTicket(ll);
  }
}

}  // namespace

void RegistrarCuenta(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const rest::Param jsonTicket{"JSONTicket", Kind::Json, Direction::In};
  Publicar(t, {
      {"ConsolidarCuentaJSON", {jsonLogin, jsonTicket, error}, Kind::Json, ConsolidarCuentaJSON,
       {.respuestaObjeto = true, .respuestaFallo = ResponderSinTicket}},
      {"ImprimirCuentaJSON", {jsonLogin, jsonTicket, {"iAparcar", Kind::Integer, Direction::In}, error}, Kind::Json,
       ImprimirCuentaJSON, {.respuestaObjeto = true, .respuestaFallo = CuentaFallida}},
  });
}

}  // namespace api
