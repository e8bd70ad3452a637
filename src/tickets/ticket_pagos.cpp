// A ticket's payments: its breakdown per payment method (TICKET_FP rows) and the till due date
// of what is left on the customer's account, which moves the customer's debit and balance.
#include <memory>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/conjunto_importes_fp.h"
#include "portfolio/vencimiento_tpv.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

int SerieDe(const TTicket& t) { return t.Caja().Serie.GetSerie(); }

// What the ticket's due date keeps of it: number, closing date, till, series and customer.
std::unique_ptr<TDocumentoVencimientoTPV> DocumentoDe(const TTicket& t) {
  auto d = std::make_unique<TDocumentoVencimientoTPV>();
  d->Numero = t.GetNumero();
  d->FechaCierre = t.FechaCierre;
  d->Caja = t.Caja().GetCaja();
  d->Serie = SerieDe(t);
  d->Cliente->Assign(t.Cliente);
  return d;
}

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
  TVencimientoTPV trabajo;
  trabajo.Ticket = DocumentoDe(*this);
  trabajo.Cliente->Assign(Cliente);
  trabajo.IMPORTE = importe;
  trabajo.FECHA = FechaCierre;
  trabajo.NUMERO = 1;
  trabajo.CONCEPTO = TVencimientoTPV::ConceptoDocumento(false, Caja().GetCaja(), SerieDe(*this), GetNumero());
  Vencimiento = std::make_unique<TVencimientoTPV>();
  Vencimiento->Assign(trabajo);
}

int TTicket::InsertVencimiento(db::Statement& statement) {
  int filas = 0;
  double importe = 0;
  if (Vencimiento) {
    filas = Vencimiento->Insert(statement);
    importe = Vencimiento->IMPORTE;
  }
  // The customer's row moves by what this ticket adds, whatever other tills did meanwhile.
  const double debe = Cliente.DEBE + importe, haber = Cliente.HABER;
  Cliente.UpdateDebeHaber(statement, debe, haber);
  Cliente.SetSaldo(debe - haber);
  Cliente.UpdateSaldo(statement);
  Cliente.SetDebe(debe);
  return filas;
}

void TTicket::DeleteVencimientos(db::Statement& statement) {
  db::Query query(statement.transaction());
  query.ClearSql();
  query.AddSql("SELECT M.DEBE, M.HABER, VT.CLIENTE_ ");
  query.AddSql(
      "FROM MOVIMIENTOCARTERA M JOIN VENCIMIENTOTPV VT ON VT.VENCIMIENTO_=M.VENCIMIENTO_ AND "
      "VT.TICKET_=:TICKET_ AND VT.SERIE_=:SERIE_ AND VT.CAJA_=:CAJA_");
  const auto enlazar = [&](db::SqlCommand& c) {
    c.ParamByName("TICKET_").SetInteger(GetNumero());
    c.ParamByName("SERIE_").SetInteger(SerieDe(*this));
    c.ParamByName("CAJA_").SetInteger(Caja().GetCaja());
  };
  enlazar(query);
  query.Open();
  TCliente cliente;
  double sumaDebe = 0, sumaHaber = 0;
  const bool hay = !query.IsEmpty();
  if (hay) {
    query.First();
    cliente.SetCodigo(query.FieldByName("CLIENTE_").AsInteger());
    for (; !query.Eof(); query.Next()) {
      sumaDebe += query.FieldByName("DEBE").AsDouble();
      sumaHaber += query.FieldByName("HABER").AsDouble();
    }
  }
  query.Close();
  if (hay) cliente.Select(query);

  statement.Close();
  statement.SetSql(
      "delete from VENCIMIENTO where VENCIMIENTO_ IN (select V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN "
      "VENCIMIENTOTPV C ON C.VENCIMIENTO_=v.VENCIMIENTO_ AND C.TICKET_=:TICKET_ AND C.SERIE_=:SERIE_ AND "
      "C.CAJA_=:CAJA_)");
  enlazar(statement);
  statement.ExecQuery();
  statement.Close();

  if (!hay) return;
  const double debe = cliente.DEBE - sumaDebe, haber = cliente.HABER - sumaHaber;
  cliente.UpdateDebeHaber(statement, debe, haber);
  cliente.SetSaldo(debe - haber);
  cliente.UpdateSaldo(statement);
}

int TTicket::LoadVencimiento(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM VENCIMIENTO V JOIN VENCIMIENTOTPV C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
  query.AddSql("WHERE c.caja_=:CAJA_ and C.SERIE_=:SERIE_ AND C.TICKET_=:TICKET_");
  query.AddSql("ORDER BY NUMERO ASC;");
  query.ParamByName("CAJA_").SetInteger(Caja().GetCaja());
  query.ParamByName("SERIE_").SetInteger(SerieDe(*this));
  query.ParamByName("TICKET_").SetInteger(GetNumero());
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int filas = query.RecordCount();
  if (filas > 0) {
    query.First();
    TVencimientoTPV trabajo;
    trabajo.LoadFromDataSet(query);
    trabajo.Cliente->SetCodigo(query.FieldByName("CLIENTE_").AsInteger());
    trabajo.Ticket = DocumentoDe(*this);
    Vencimiento = std::make_unique<TVencimientoTPV>();
    Vencimiento->Assign(trabajo);
  }
  query.Close();
  return filas;
}
