// A ticket's payments: its breakdown per payment method (TICKET_FP rows) and the till due date
// of what is left on the customer's account, which moves the customer's debit and balance.
#include <memory>

#include "platform/db/query.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/vencimiento_documento.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

int SerieDe(const TTicket& t) { return t.Caja().Serie.GetSerie(); }

}  // namespace

int TTicket::LoadFormasPago(db::Query& query) {
  SetTotalImportesFP(0);
  return importesFP_->Load(query, TTablaImportesFP::Ticket, SerieDe(*this), GetNumero());
}

int TTicket::InsertFormasPago(db::Statement& statement) {
  return importesFP_->Insert(statement, TTablaImportesFP::Ticket, SerieDe(*this), GetNumero());
}

void TTicket::DeleteFormasPago(db::Statement& statement) {
  TConjuntoImportesFP::Delete(statement, TTablaImportesFP::Ticket, SerieDe(*this), GetNumero());
}

void TTicket::CrearVencimiento(double importe) {
  Vencimiento = vencimiento_documento::Crear(*this, importe);
}

int TTicket::InsertVencimiento(db::Statement& statement) {
  return vencimiento_documento::Insertar(*this, Vencimiento.get(), statement);
}

void TTicket::DeleteVencimientos(db::Statement& statement) {
  vencimiento_documento::Borrar(*this, statement);
}

int TTicket::LoadVencimiento(db::Query& query) {
  int filas = 0;
  if (auto v = vencimiento_documento::Cargar(*this, query, filas)) Vencimiento = std::move(v);
  return filas;
}
