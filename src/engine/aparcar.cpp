// Parking a table's ticket, and settling a GUID that another parked ticket already carries. A
// device makes its ticket's GUID once; a second parked ticket with the same GUID comes from a
// device that lost its reply and sent the ticket again, or from two devices on one table.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/cartova_methods.h"
#include "engine/impresion_comun.h"
#include "engine/motor_comun.h"
#include "foundation/excepciones.h"
#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "service/mesas_cerradas.h"
#include "service/paradero_aparcado.h"
#include "tickets/paradero_mesa.h"
#include "service/mesavant_session_data.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/permiso.h"
#include "tills/usuario.h"

using motor::Registrar;

std::vector<TCartovaMethods::OtroAparcado> TCartovaMethods::OtrosAparcadosConGUID(const TTicket& ticket) {
  std::vector<OtroAparcado> otros;
  if (ticket.GUID.empty()) return otros;
  db::Query& q = SessionData.QueryTPV();
  q.Close();
  q.SetSql(
      "SELECT TICKET_, SERIE_, CAJA_, LOCALIZADOR FROM TICKET_APARCADO WHERE ID = :GUID AND "
      "(TICKET_ <> :TICKET_ OR SERIE_ <> :SERIE_) ORDER BY TICKET_, SERIE_");
  q.ParamByName("GUID").SetString(ticket.GUID);
  q.ParamByName("TICKET_").SetInteger(ticket.NumeroAparcado);
  q.ParamByName("SERIE_").SetInteger(ticket.SerieAparcado);
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    otros.push_back({q.FieldByName("TICKET_").AsInteger(), q.FieldByName("SERIE_").AsInteger(),
                     q.FieldByName("CAJA_").AsInteger(), q.FieldByName("LOCALIZADOR").AsString()});
  q.Close();
  return otros;
}

void TCartovaMethods::ComprobarDerechoGUID(const TTicket& ticket, const OtroAparcado& otro,
                                           const std::string& accion) {
  const std::string& mesa = ticket.Localizador.LOCALIZADOR_;
  const bool mismaMesa = !text::IsBlankText(mesa, text::Blanks::Space) && text::SameText(otro.localizador, mesa);
  const bool propio = otro.caja == ticket.Caja().CAJA_ || otro.serie == ticket.Caja().Serie.SERIE_ || mismaMesa;
  const std::string cual = "el ticket aparcado " + std::to_string(otro.numero) + " de la serie " +
                           std::to_string(otro.serie) + " (caja " + std::to_string(otro.caja) + ", mesa " +
                           otro.localizador + ") con el GUID " + ticket.GUID;
  if (!propio && !Usuario.TieneDerecho(SessionData.Query(), derechos::kBorrarTickets)) {
    Registrar(kLogWarning, Usuario.GetLogin(), "Rechazado: " + accion + " " + cual + ", de otra caja, serie y mesa.");
    throw EPermisos("No tiene permisos para " + accion + " " + cual + ": es de otra caja, serie y mesa.");
  }
  Registrar(kLogWarning, Usuario.GetLogin(), "Usuario " + Usuario.GetLogin() + ": " + accion + " " + cual + ".");
}

namespace {

// The records of a park that failed with `e`, and the text the device gets: a line whose article
// the working database does not have says so, with the article, and what the waiter must do about
// it; any other database refusal reaches the device as the fixed text, its own text the log only.
std::string FalloAparcar(const std::exception& e) {
  const std::string error = e.what();
  const auto clave = error.find("key value is");
  if (error.find("violation of FOREIGN") != std::string::npos &&
      error.find("LV_APARC_TIENE_ARTICULO") != std::string::npos) {
    Registrar(kLogError, "Sistema", "Error aparcando ticket: Artículo no existe.");
    Registrar(kLogError, "Sistema",
              clave == std::string::npos ? std::string() : error.substr(std::min(error.size(), clave + 13)));
    Registrar(kLogError, "Sistema", "Debe actualizar los artículos en el dispositivo móvil con Mesav@nt.");
    return "Artículo no existe. Debe actualizar los artículos en el dispositivo móvil con Mesav@nt.";
  }
  Registrar(kLogError, "Sistema", "Error aparcando ticket: ");
  Registrar(kLogError, "Sistema", error);
  return motor::TextoFallo(e);
}

}  // namespace

void TCartovaMethods::AparcarTicket(TTicket& ticket, std::string& error) {
  error.clear();
  const motor::IdentidadAparcado antes(ticket);
  try {
    // Two parks of one new ticket at once would both find no parked row with its GUID. The
    // call's transaction is taken once the turn is (a wait for it makes the call's objects again).
    const TurnoTicket turno(*this, ticket);
    db::Transaction& tr = SessionData.TransactionTPV();
    CalcularTotales(ticket);
    tr.EnsureStarted();
    // The ticket takes over the parked ticket that already carries its GUID, so that parking
    // updates that row instead of making a second one.
    const std::vector<OtroAparcado> otros = OtrosAparcadosConGUID(ticket);
    if (!otros.empty()) {
      const OtroAparcado& otro = otros.front();
      ComprobarDerechoGUID(ticket, otro, "tomar");
      ticket.SetAparcado(true);
      ticket.SetNumeroAparcado(otro.numero);
      ticket.SetCajaAparcado(otro.caja);
      ticket.SetSerieAparcado(otro.serie);
    }
    ticket.Aparcar(SessionData.SQLTPV(), SessionData.QueryTPV());
    tr.Commit();
    Registrar(kLogRecoveredSession, "Sistema", "Ticket aparcado");
  } catch (const std::exception& e) {
    try {
      db::Transaction& tr = SessionData.TransactionTPV();
      if (tr.InTransaction()) tr.Rollback();
    } catch (const db::Error&) {
      // no database left after the wait for the turn: nothing of it to undo
    }
    antes.Restaurar(ticket);
    error = FalloAparcar(e);
  }
}

bool TCartovaMethods::GuardaAlEnviar(const TTicket& ticket, bool modo) const {
  if (ticket.GetNumLineas() == 0) return false;
  const TMesavantServerData* datos = TMesavantServerData::Instance();
  return modo || (datos && datos->EnvioMonitores) || ticket.Aparcado;
}

void TCartovaMethods::GuardarParaEnviar(TTicket& ticket, bool modo, std::string& error) {
  if (ticket.GetNumLineas() == 0) return;
  const bool aparcar = GuardaAlEnviar(ticket, modo);
  db::Transaction& tr = SessionData.TransactionTPV();
  const motor::IdentidadAparcado antes(ticket);
  try {
    // The moment of the send is the ticket's closing time, which the table list shows: the
    // stored row carries it, as the kitchen order printed next does.
    ticket.SetFechaCierre(TDateTime::Now());
    // What printing would refuse is refused before anything is stored.
    ComprobarVendedor(ticket);
    tr.EnsureStarted();
    // A ticket parked already is parked again (`aparcar`), which gives its lines the stored sent
    // marks of the lines they are.
    if (aparcar) {
      ticket.Aparcar(SessionData.SQLTPV(), SessionData.QueryTPV());
      if (!modo) ticket.ValidarAparcado(SessionData.SQLTPV(), true);
    }
    tr.Commit();
  } catch (const std::exception& e) {
    if (tr.InTransaction()) tr.Rollback();
    antes.Restaurar(ticket);
    const std::string texto = FalloAparcar(e);
    error = dynamic_cast<const impresion::EVendedorDesconocido*>(&e) ? "Debe seleccionar un vendedor!" : texto;
  }
}

bool TCartovaMethods::ComprobarDuplicadoTicketGUID(TTicket& ticket, int opcion, std::string& error) {
  db::Transaction& tr = SessionData.TransactionTPV();
  bool parar = false;
  try {
    tr.EnsureStarted();
    const std::vector<OtroAparcado> otros = OtrosAparcadosConGUID(ticket);
    if (!otros.empty()) {
      if (opcion == 1) {
        Registrar(kLogWarning, "Sistema",
                  "Encontrado ticket con igual GUID. Opción seleccionada 'MANTENER MESAVANT'.");
        // Every other copy goes, with its kitchen orders: the device's ticket is left the only
        // parked ticket with its GUID.
        for (const OtroAparcado& otro : otros) {
          ComprobarDerechoGUID(ticket, otro, "eliminar");
          // The device's copy takes the other's place, with its own lines and seller: another
          // waiter's table goes only as parking over it would.
          TTicket guardado;
          guardado.Numero = otro.numero;
          guardado.Caja().Serie.SERIE_ = otro.serie;
          if (guardado.SelectAparcado(SessionData.QueryTPV()) > 0)
            TGuardaAparcado::ComprobarReemplazo(guardado, ticket, SessionData.QueryTPV());
        }
        for (const OtroAparcado& otro : otros) {
          TTicket sonda;
          sonda.SetGUID(ticket.GUID);
          sonda.SetNumeroAparcado(otro.numero);
          sonda.SetSerieAparcado(otro.serie);
          sonda.SetCajaAparcado(otro.caja);
          sonda.SetEliminarComandaCerrarVenta(true);
          sonda.DeleteAparcado(SessionData.SQLTPV(), true);
        }
        Registrar(kLogWarning, "Sistema", "El ticket aparcado duplicado se ha eliminado.");
      } else if (opcion == 2) {
        Registrar(kLogWarning, "Sistema",
                  "Encontrado ticket con igual GUID. Opción seleccionada 'MANTENER APARCADO'.");
        // The other copy by its own key: a look-up by GUID alone could find the device's own row.
        const OtroAparcado& otro = otros.front();
        ComprobarDerechoGUID(ticket, otro, "recuperar");
        ticket.Numero = otro.numero;
        ticket.Caja().Serie.SERIE_ = otro.serie;
        ticket.SelectAparcado(SessionData.QueryTPV());
        Registrar(kLogWarning, "Sistema", "Devuelto el ticket aparcado.");
      } else {
        error = "GUID Duplicado";
        parar = true;
      }
    }
    tr.Commit();
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    Registrar(kLogError, "Sistema", std::string("Error en ComprobarDuplicadoTicketGUID: ") + e.what());
    if (tr.InTransaction()) tr.Rollback();
    // Whatever went wrong, the conflict is not settled: the caller must not go on.
    parar = true;
  }
  return parar;
}

namespace {

// Whether `guardado`, the parked ticket an earlier send stored, holds the lines of `ticket`, the
// device's ticket sent again: line for line in the order the device sent them, the same article
// in the same quantity, added at the same moment (to the second) where the device's line says
// when; a line the device sent without its moment was given the moment the earlier send read it,
// and is matched on what the device sent.
bool MismasLineasEnviadas(const TTicket& ticket, const TTicket& guardado) {
  std::vector<const TLineaVenta*> enviadas, guardadas;
  for (const auto& l : ticket.GetListaLineas())
    if (l) enviadas.push_back(l.get());
  for (const auto& l : guardado.GetListaLineas())
    if (l) guardadas.push_back(l.get());
  if (enviadas.size() != guardadas.size()) return false;
  for (size_t i = 0; i < enviadas.size(); ++i) {
    const TLineaVenta& e = *enviadas[i];
    const TLineaVenta& g = *guardadas[i];
    if (e.Articulo->articulo_ != g.Articulo->articulo_ || std::llround(e.CANTIDAD * 1000) != std::llround(g.CANTIDAD * 1000))
      return false;
    if (e.HoraDelDispositivo && e.HORA.FormatDateTime() != g.HORA.FormatDateTime()) return false;
  }
  return true;
}

}  // namespace

bool TCartovaMethods::RetomarEnvioGuardado(TTicket& ticket) {
  if (ticket.Aparcado || ticket.NumeroAparcado > 0 || ticket.GUID.empty() || ticket.GetNumLineas() == 0)
    return false;
  db::Transaction& tr = SessionData.TransactionTPV();
  const bool abierta = tr.InTransaction();
  try {
    tr.EnsureStarted();
    const std::vector<OtroAparcado> otros = OtrosAparcadosConGUID(ticket);
    bool retomado = false;
    if (otros.size() == 1) {
      const OtroAparcado& otro = otros.front();
      TTicket guardado;
      guardado.Numero = otro.numero;
      guardado.Caja().Serie.SetSerie(otro.serie);
      if (guardado.SelectAparcado(SessionData.QueryTPV()) > 0 && MismasLineasEnviadas(ticket, guardado)) {
        ticket.SetAparcado(true);
        ticket.SetNumeroAparcado(otro.numero);
        ticket.SetSerieAparcado(otro.serie);
        ticket.SetCajaAparcado(otro.caja);
        // The number the first send gave the ticket when it parked it, which its reply carried.
        ticket.Numero = otro.numero;
        retomado = true;
        Registrar(kLogWarning, "Sistema",
                  "Envío repetido del ticket con el GUID " + ticket.GUID + ": se sigue con el ticket aparcado " +
                      std::to_string(otro.numero) + " de la serie " + std::to_string(otro.serie) +
                      " que guardó el primero.");
      }
    }
    if (!abierta) tr.Commit();
    return retomado;
  } catch (...) {
    if (!abierta && tr.InTransaction()) tr.Rollback();
    throw;
  }
}

std::string TCartovaMethods::ParaderoAparcado(const TTicket& ticket, db::SqlCommand& sql) {
  db::Query query(sql.transaction());
  const std::string conocido = ParaderoConocido(SessionData.Recuerdo(), query, SessionData.DatabaseName(),
                                                ticket.NumeroAparcado, ticket.SerieAparcado, ticket.GUID);
  return conocido.empty() ? ParaderoMesa(sql, ticket.NumeroAparcado, ticket.SerieAparcado, ticket.GUID) : conocido;
}

std::string TCartovaMethods::MesaYaCerrada(const TTicket& ticket) {
  if (ticket.Aparcado || ticket.NumeroAparcado > 0 || ticket.GUID.empty() || ticket.GetNumLineas() == 0) return {};
  db::Transaction& tr = SessionData.TransactionTPV();
  const bool abierta = tr.InTransaction();
  std::string texto;
  try {
    tr.EnsureStarted();
    const std::string paradero =
        TMesasCerradas(SessionData.Recuerdo())
            .Paradero(SessionData.QueryTPV(), SessionData.DatabaseName(), ticket.GUID, ticket.TicketDef, ticket.SerieDef);
    if (!paradero.empty()) {
      texto = "La mesa de este ticket ya se ha " + paradero + ": no se envía otra vez a cocina.";
      Registrar(kLogWarning, "Sistema", "Envío del ticket con el GUID " + ticket.GUID + " rechazado. " + texto);
    }
    if (!abierta) tr.Commit();
  } catch (...) {
    if (!abierta && tr.InTransaction()) tr.Rollback();
    throw;
  }
  return texto;
}
