// Printing a table's bill: with "CONSOLIDAR_TICKET_AL_IMPRIMIR" on, the ticket is consolidated
// and its final ticket printed; otherwise the draft bill is printed from a print copy that lives
// only for the print.
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "platform/date_time.h"
#include "platform/db/database.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

// While in scope, the ticket's list holds only its lines with some quantity; the others come back
// to their places after.
class SinLineasACero {
 public:
  explicit SinLineasACero(TTicket& ticket) : lineas_(ticket.GetListaLineas()), todas_(std::move(lineas_)) {
    lineas_.clear();
    for (auto& l : todas_) {
      apartada_.push_back(!l || std::fabs(l->CANTIDAD) < 0.0005);
      if (!apartada_.back()) lineas_.push_back(std::move(l));
    }
  }
  ~SinLineasACero() {
    size_t j = 0;
    for (size_t i = 0; i < todas_.size(); ++i)
      if (!apartada_[i]) todas_[i] = std::move(lineas_[j++]);
    lineas_ = std::move(todas_);
  }
  SinLineasACero(const SinLineasACero&) = delete;
  SinLineasACero& operator=(const SinLineasACero&) = delete;

 private:
  TListaLineas& lineas_;
  TListaLineas todas_;
  std::vector<bool> apartada_;
};

}  // namespace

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
    {
      // A bill lists what the table still owes: a line another part of the bill paid whole stays
      // on the table at 0, and off the bill.
      const SinLineasACero soloLoQueSeDebe(ticket);
      ticket.InsertTemp(SessionData.SQLTPV());
    }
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
