// The bill of an open ticket, without collecting it: printed (as a provisional bill, or as a final
// ticket where the restaurant makes a ticket final when its bill is printed), and optionally
// parked at its table afterwards; and a ticket made final without printing.
#include <memory>
#include <stdexcept>
#include <string>

#include "api/marco_llamada.h"
#include "api/trabajo_ticket.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/bloqueos_aparcados.h"
#include "service/mesavant_session_data.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/localizador.h"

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

// The stored table that device's copy `copia` names (its parked number and series), which the bill
// lists: what the table owes, never a line a part paid that the copy still lists nor a stored line
// the copy lacks. A copy from a device that has not seen the table as it stands is refused, and a
// table no longer parked is told where it went, before anything is printed. A copy from a device
// that saw the table as it stands is first written as the table, as the park door writes it, and
// so is any copy whose bill is to be parked; a device the service has no record for gets the
// stored table as it stands. The device that held the table goes on holding it.
std::unique_ptr<TTicket> MesaDeLaCuenta(TrabajoTicket& tt, TTicket& copia, bool aparcar) {
  db::Statement& sql = tt.sesion.SQLTPV();
  db::Query& query = tt.sesion.QueryTPV();
  db::Transaction& tr = tt.sesion.TransactionTPV();
  const int numero = copia.NumeroAparcado, serie = copia.SerieAparcado;
  const auto leer = [&] {
    auto mesa = std::make_unique<TTicket>();
    mesa->Numero = numero;
    mesa->Caja().Serie.SERIE_ = serie;
    return mesa->SelectAparcado(query) > 0 ? std::move(mesa) : nullptr;
  };
  tr.EnsureStarted();
  std::unique_ptr<TTicket> mesa = leer();
  if (!mesa) throw std::runtime_error(TGuardaAparcado::ParaderoDeLlamada(sql, numero, serie, copia.GUID));
  const TGuardaAparcado::Vista vista = TGuardaAparcado::JuzgarVista(numero, serie, query);
  if (vista == TGuardaAparcado::Vista::AlDia || aparcar) {
    const bool retenida = mesa->GetValidadoAparcado() && tt.sesion.Guarda().Propio(numero, serie);
    copia.Aparcar(sql, query);
    if (retenida) copia.ValidarAparcado(sql, true);
    tr.Commit();
    tr.EnsureStarted();
    mesa = leer();
    if (!mesa) throw std::runtime_error(TGuardaAparcado::ParaderoDeLlamada(sql, numero, serie, copia.GUID));
  }
  tr.Commit();
  // The bill names the table and the customer as the device's copy does.
  const int comensales = mesa->Localizador.NCOMENSALES;
  mesa->Localizador.Select(tt.sesion.Query());
  mesa->Localizador.SetNComensales(comensales);
  if (mesa->Cliente.CLIENTE_ != 0) mesa->Cliente.Select(query);
  return mesa;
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
    // A copy of a parked table prints what the stored table owes.
    std::unique_ptr<TTicket> mesa;
    if (ticket.NumeroAparcado > 0) mesa = MesaDeLaCuenta(tt, ticket, aparcar);
    TTicket& cuenta = mesa ? *mesa : ticket;
    tt.motor.ImprimirCuentaOConsolidar(cuenta, ll.error);
    JSONAddPair(ll.respuesta, "HC", cuenta.HoraImpCuenta.FormatDateTime(), ll.Allocator());
    tt.RegistrarOperacion("PRINT", "Imprimir cuenta");
    if (aparcar) {
      if (cuenta.GetNumLineas() > 0) Aparcar(tt, cuenta);
      SinNumeroFinal(ll);
    } else if (ll.error.empty() && cuenta.TicketDef != 0) {
      ll.respuesta.AddMember("P", cuenta.TicketDef, ll.Allocator());
      ll.respuesta.AddMember("Q", cuenta.SerieDef, ll.Allocator());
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
