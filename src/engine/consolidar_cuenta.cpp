// Printing a table's bill: with "CONSOLIDAR_TICKET_AL_IMPRIMIR" on, the ticket is consolidated
// and its final ticket printed; otherwise the draft bill is printed from a print copy that lives
// only for the print.
#include <stdexcept>
#include <string>

#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "platform/date_time.h"
#include "platform/db/database.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

void TCartovaMethods::ImprimirCuentaOConsolidar(TTicket& ticket, std::string& error) {
  const int numero = ticket.Numero;
  bool guardado = false;
  try {
    CompletarIva(ticket, SessionData.QueryTPV());
    CalcularTotales(ticket);
    // A bill printed again keeps the time of its first print.
    if (ticket.HoraImpCuenta.DatePart().value == 0) ticket.SetHoraImpCuenta(TDateTime::Now());
    if (OpcionActiva("CONSOLIDAR_TICKET_AL_IMPRIMIR")) {
      ticket.SetFechaCierre(TDateTime::Now());
      TomarCajaPrincipal(ticket, true);
      motor::QuitarLineasVacias(ticket);
      ComprobarTicketFinal(ticket);
      ComprobarCodigos(ticket, SessionData.QueryTPV());
      GuardarConsolidado(ticket, error, true);
      guardado = true;
      // A ticket whose number was refused is not stored: there is nothing to print.
      if (error.empty()) ImprimeTicket(ticket, error);
      return;
    }

    db::Transaction& tpv = SessionData.TransactionTPV();
    tpv.EnsureStarted();
    ticket.SetFechaCierre(TDateTime::Now());
    ticket.GetSiguienteNumeroTemp(SessionData.QueryTPV(), SessionData.SQLTPV());
    // The copy carries the seller's current name.
    ticket.Vendedor.Select(SessionData.Query());
    ticket.InsertTemp(SessionData.SQLTPV());
    tpv.Commit();
    // The copy goes however the print ends.
    struct BorrarCopia {
      TCartovaMethods& motor;
      int numero, caja, serie;
      ~BorrarCopia() {
        try {
          motor.EliminarTicketTemp(numero, caja, motor.SessionData.SQL(), serie);
        } catch (const std::exception& e) {
          motor::Registrar(kLogError, "Sistema", e.what());
        }
      }
    } borrar{*this, ticket.GetNumeroTemp(), ticket.Caja().CAJA_, ticket.Caja().Serie.SERIE_};
    const std::string antes = error;
    ImprimeCuenta(ticket, error);
    if (error == antes) ticket.SetImpresoBorrador(true);
    ticket.Numero = 0;
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    motor::Registrar(kLogError, "Sistema", e.what());
    db::Transaction& tpv = SessionData.TransactionTPV();
    if (tpv.InTransaction()) tpv.Rollback();
    // A number drawn in a rolled-back transaction names no stored ticket.
    if (!guardado) ticket.Numero = numero;
  }
}
