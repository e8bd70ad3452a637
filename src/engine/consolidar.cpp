// Consolidating a table's ticket: its final ticket is stored while the table goes on working on
// it, numbered once from the series counter; every later consolidation, and the collection,
// update that same final ticket.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/cartova_methods.h"
#include "engine/cuenta_mesa.h"
#include "engine/motor_comun.h"
#include "platform/date_time.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "service/mesavant_session_data.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

std::string MensajeNumeroExistente(int numero, int serie) {
  char texto[160];
  std::snprintf(texto, sizeof texto,
                "Número de ticket %d ya existente para la serie %d.\r\n\r\nRevise contadores en esa serie.", numero,
                serie);
  return texto;
}

}  // namespace

void TCartovaMethods::TomarCajaPrincipal(TTicket& ticket, bool recargar) {
  SessionData.LoadCajaPrincipal();
  const TCaja& principal = *SessionData.Caja;
  // An empty main till (the session names none) numbers nothing.
  if (!OpcionActiva("CAJA_PRINCIPAL") || principal.CAJA_ <= 0) return;
  if (ticket.Caja().Serie.SERIE_ == principal.Serie.SERIE_) return;
  ticket.Caja().Assign(principal);
  if (recargar) ticket.Caja().Select(SessionData.QueryTPV());
}

bool TCartovaMethods::NumerarTicket(TTicket& ticket, std::string& error) {
  TSerie& serie = ticket.Caja().Serie;
  ticket.Numero = serie.TomarNumero(TSerie::Contador::Ticket, SessionData.SQLTPV(), SessionData.QueryTPV());
  if (!ticket.Exists(SessionData.QueryTPV())) return true;
  error = MensajeNumeroExistente(ticket.Numero, serie.SERIE_);
  motor::Registrar(kLogError, "Sistema", error);
  ticket.Numero = 0;
  return false;
}

void TCartovaMethods::GuardarConsolidado(TTicket& ticket, std::string& error, bool cuentaImpresa) {
  db::Transaction& tr = SessionData.TransactionTPV();
  db::Statement& sql = SessionData.SQLTPV();
  db::Query& query = SessionData.QueryTPV();
  tr.EnsureStarted();
  // Consolidations of one series take turns on the series row, so the later of two on one table
  // finds the final ticket the earlier one stored (and wrote on the parked row) instead of making
  // a second.
  const bool aparcado = ticket.NumeroAparcado > 0;
  if (aparcado && ticket.TicketDef <= 0) TSerie::Bloquear(sql, ticket.Caja().Serie.SERIE_);
  // The table's parked row is held, after the series row as a collection takes them, before
  // anything of the table is read: a merge, a cancel or a collection committed meanwhile would
  // otherwise leave this final ticket holding lines that went with the table, to be sold
  // elsewhere, or a destination's final ticket taken over by the merge numbered again. Its bill
  // is a write of the table as every other: refused while another device holds it.
  if (aparcado) TGuardaAparcado::ComprobarEscritura(sql, ticket.NumeroAparcado, ticket.SerieAparcado);
  const bool sigue = aparcado && motor::TomarAparcado(ticket, sql);
  if (aparcado && ticket.TicketDef <= 0) {
    query.Close();
    query.SetSql(
        "SELECT TA.TICKET_DEF, TA.SERIE_DEF FROM TICKET_APARCADO TA JOIN TICKET T ON T.TICKET_ = TA.TICKET_DEF "
        "AND T.SERIE_ = TA.SERIE_DEF WHERE TA.TICKET_ = :TICKET_ AND TA.SERIE_ = :SERIE_");
    query.ParamByName("TICKET_").SetInteger(ticket.NumeroAparcado);
    query.ParamByName("SERIE_").SetInteger(ticket.SerieAparcado);
    query.Open();
    if (query.RecordCount() > 0) {
      ticket.SetTicketDef(query.FieldByName("TICKET_DEF").AsInteger());
      ticket.SetSerieDef(query.FieldByName("SERIE_DEF").AsInteger());
    }
    query.Close();
  }

  // A final ticket that a collection has paid is a sale of its own now: consolidating the table's
  // copy over it would take that sale's lines and payment away. While the table still owes units
  // (a part of its split bill paid that ticket), what it owes is made final in a ticket of its own.
  if (ticket.TicketDef > 0 &&
      TTicket::EstadoTicketFinal(query, ticket.TicketDef, ticket.SerieDef) == TTicket::EstadoFinal::Cobrado &&
      aparcado && TCuentaMesa::QuedaPorCobrar(query, ticket.NumeroAparcado, ticket.SerieAparcado)) {
    ticket.SetTicketDef(0);
    ticket.SetSerieDef(0);
  }
  if (ticket.TicketDef > 0 &&
      TTicket::EstadoTicketFinal(query, ticket.TicketDef, ticket.SerieDef) == TTicket::EstadoFinal::Cobrado) {
    error = "El ticket " + std::to_string(ticket.TicketDef) + " de la serie " + std::to_string(ticket.SerieDef) +
            " ya se ha cobrado: no se puede consolidar otra vez.";
    motor::Registrar(kLogError, "Sistema", error);
    tr.Rollback();
    return;
  }

  // A copy of a table that is no longer parked (merged into another table, collected or
  // cancelled since) would store a final ticket of lines that are sold, or to be sold, elsewhere.
  if (aparcado && !sigue) {
    error = ParaderoAparcado(ticket, query) + " No se puede consolidar.";
    motor::Registrar(kLogError, "Sistema", error);
    tr.Rollback();
    return;
  }

  int& serieTicket = ticket.Caja().Serie.SERIE_;
  int serieFinal = serieTicket;
  if (ticket.TicketDef <= 0) {
    if (NumerarTicket(ticket, error)) {
      if (cuentaImpresa) ticket.SetImpresoBorrador(true);
      ticket.SetSincronizado(false);
      // The table keeps its parked ticket: it goes on working on it.
      ticket.InsertTicket(sql, false);
    }
  } else {
    // The final ticket keeps the series it was numbered in, whatever the till's is now.
    serieFinal = ticket.SerieDef;
    ticket.Numero = ticket.TicketDef;
    struct Restaurar {
      int& serie;
      int valor;
      ~Restaurar() { serie = valor; }
    } restaurar{serieTicket, serieTicket};
    serieTicket = ticket.SerieDef;
    if (cuentaImpresa) ticket.SetImpresoBorrador(true);
    ticket.SetSincronizado(false);
    if (ticket.Update(sql) == 0)
      throw std::runtime_error("El ticket " + std::to_string(ticket.TicketDef) + " de la serie " +
                               std::to_string(ticket.SerieDef) + " ya no existe.");
  }
  if (aparcado && ticket.Numero > 0) {
    sql.Close();
    sql.SetSql(
        "UPDATE TICKET_APARCADO SET TICKET_DEF = :TICKET_DEF, SERIE_DEF = :SERIE_DEF WHERE TICKET_ = :TICKET_ "
        "AND SERIE_ = :SERIE_");
    sql.ParamByName("TICKET_DEF").SetInteger(ticket.Numero);
    sql.ParamByName("SERIE_DEF").SetInteger(serieFinal);
    sql.ParamByName("TICKET_").SetInteger(ticket.NumeroAparcado);
    sql.ParamByName("SERIE_").SetInteger(ticket.SerieAparcado);
    db::ExecuteAndClose(sql);
  }
  // The number and its counter are kept together, also when the number was refused: the next
  // attempt draws the next one.
  tr.Commit();
  ticket.SetTicketDef(ticket.Numero);
  ticket.SetSerieDef(serieFinal);
}

void TCartovaMethods::ConsolidarTicket(TTicket& ticket, std::string& error) {
  const int numero = ticket.Numero;
  try {
    ticket.SetFechaCierre(TDateTime::Now());
    TomarCajaPrincipal(ticket, false);
    motor::QuitarLineasVacias(ticket);
    CompletarIva(ticket, SessionData.QueryTPV());
    CalcularTotales(ticket);
    ComprobarTicketFinal(ticket);
    ComprobarCodigos(ticket, SessionData.QueryTPV());
    GuardarConsolidado(ticket, error, false);
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    motor::Registrar(kLogError, "Sistema", e.what());
    db::Transaction& tr = SessionData.TransactionTPV();
    if (tr.InTransaction()) tr.Rollback();
    // A number drawn in the rolled-back transaction names no stored ticket.
    ticket.Numero = numero;
  }
}
