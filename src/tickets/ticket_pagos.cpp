#include <stdexcept>

#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento_tpv.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

// Payment rows of the final ticket, keyed by its till's series and its number.

int TTicket::LoadFormasPago(db::Query& query) {
  importesFP_->Clear();
  SetTotalImportesFP(0);
  return importesFP_->Load(query, TTablaImportesFP::Ticket, Caja().Serie.SERIE_, Numero);
}

int TTicket::InsertFormasPago(db::Statement& statement) {
  return importesFP_->Insert(statement, TTablaImportesFP::Ticket, Caja().Serie.SERIE_, Numero);
}

void TTicket::DeleteFormasPago(db::Statement& statement) {
  TConjuntoImportesFP::Delete(statement, TTablaImportesFP::Ticket, Caja().Serie.SERIE_, Numero);
}

// Due dates are not stored yet: a ticket has none to load or delete, and one that would leave an
// amount on account is refused rather than stored without its due date.

void TTicket::CrearVencimiento(double) { throw std::logic_error("not built yet"); }

int TTicket::LoadVencimiento(db::Query&) { return 0; }

int TTicket::InsertVencimiento(db::Statement&) {
  if (Vencimiento) throw std::logic_error("not built yet");
  return 0;
}

void TTicket::DeleteVencimientos(db::Statement&) {}
