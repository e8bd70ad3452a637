#include "sales/vencimiento_documento.h"

#include <string>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/numero_vencimiento.h"
#include "portfolio/vencimiento_tpv.h"
#include "sales/documento_venta.h"
#include "tills/caja.h"

namespace vencimiento_documento {
namespace {

bool EsFactura(const TDocumentoVenta& d) { return d.GetTipo() == tipo_documento::FacturaTPV; }

// The VENCIMIENTOTPV column that names the document.
const char* ColumnaNumero(const TDocumentoVenta& d) { return EsFactura(d) ? "FACTURA_" : "TICKET_"; }

int SerieDe(const TDocumentoVenta& d) { return d.Caja().Serie.GetSerie(); }

// What the due date keeps of its document: number, closing date, till, series and customer.
std::unique_ptr<TDocumentoVencimientoTPV> DocumentoDe(const TDocumentoVenta& d) {
  auto doc = std::make_unique<TDocumentoVencimientoTPV>();
  doc->Numero = d.GetNumero();
  doc->FechaCierre = d.FechaCierre;
  doc->Caja = d.Caja().GetCaja();
  doc->Serie = SerieDe(d);
  doc->Cliente->Assign(d.Cliente);
  return doc;
}

void Vincular(TVencimientoTPV& v, const TDocumentoVenta& d) {
  (EsFactura(d) ? v.FacturaTPV : v.Ticket) = DocumentoDe(d);
}

void EnlazarDocumento(const TDocumentoVenta& d, db::SqlCommand& c) {
  c.ParamByName(ColumnaNumero(d)).SetInteger(d.GetNumero());
  c.ParamByName("SERIE_").SetInteger(SerieDe(d));
  c.ParamByName("CAJA_").SetInteger(d.Caja().GetCaja());
}

}  // namespace

std::unique_ptr<TVencimientoTPV> Crear(const TDocumentoVenta& d, double importe) {
  TVencimientoTPV trabajo;
  Vincular(trabajo, d);
  trabajo.Cliente->Assign(d.Cliente);
  trabajo.IMPORTE = importe;
  trabajo.FECHA = d.FechaCierre;
  trabajo.NUMERO = 1;
  trabajo.CONCEPTO = TVencimientoTPV::ConceptoDocumento(EsFactura(d), d.Caja().GetCaja(),
                                                         SerieDe(d), d.GetNumero());
  auto v = std::make_unique<TVencimientoTPV>();
  v->Assign(trabajo);
  return v;
}

int Insertar(TDocumentoVenta& d, TVencimientoTPV* v, db::Statement& statement) {
  int filas = 0;
  double importe = 0;
  if (v) {
    filas = v->Insert(statement);
    importe = v->IMPORTE;
  }
  // The customer's row moves by what this document adds, whatever other tills did meanwhile, and
  // its balance is brought to DEBE - HABER (also when nothing is left on account).
  d.Cliente.UpdateDebeHaber(statement, importe, 0);
  return filas;
}

void Borrar(const TDocumentoVenta& d, db::Statement& statement) {
  const std::string numero = ColumnaNumero(d);
  db::Query query(statement.transaction());
  query.ClearSql();
  query.AddSql("SELECT M.DEBE, M.HABER, VT.CLIENTE_ ");
  query.AddSql(
      "FROM MOVIMIENTOCARTERA M JOIN VENCIMIENTOTPV VT ON VT.VENCIMIENTO_=M.VENCIMIENTO_ AND "
      "VT." + numero + "=:" + numero + " AND VT.SERIE_=:SERIE_ AND VT.CAJA_=:CAJA_");
  EnlazarDocumento(d, query);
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

  statement.Close();
  // puerta-segura: a till document's due dates, replaced or deleted with it once VencimientoCobrado held them
  statement.SetSql(
      "delete from VENCIMIENTO where VENCIMIENTO_ IN (select V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN "
      "VENCIMIENTOTPV C ON C.VENCIMIENTO_=v.VENCIMIENTO_ AND C." + numero + "=:" + numero +
      " AND C.SERIE_=:SERIE_ AND C.CAJA_=:CAJA_)");
  EnlazarDocumento(d, statement);
  statement.ExecQuery();
  statement.Close();

  // What the movements posted comes off the customer's row, whatever other tills did meanwhile;
  // a rewrite draws its new due date next, so the drawers' lock comes first
  // (numero_vencimiento.h: one order of locks).
  if (hay) {
    numero_vencimiento::TomarTurno(statement.transaction());
    cliente.UpdateDebeHaber(statement, -sumaDebe, -sumaHaber);
  }
}

std::unique_ptr<TVencimientoTPV> Cargar(const TDocumentoVenta& d, db::Query& query, int& filas) {
  const std::string numero = ColumnaNumero(d);
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT * FROM VENCIMIENTO V JOIN VENCIMIENTOTPV C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
  query.AddSql("WHERE c.caja_=:CAJA_ and C.SERIE_=:SERIE_ AND C." + numero + "=:" + numero);
  query.AddSql("ORDER BY NUMERO ASC;");
  EnlazarDocumento(d, query);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  filas = query.RecordCount();
  std::unique_ptr<TVencimientoTPV> v;
  if (filas > 0) {
    query.First();
    TVencimientoTPV trabajo;
    trabajo.LoadFromDataSet(query);
    trabajo.Cliente->SetCodigo(query.FieldByName("CLIENTE_").AsInteger());
    Vincular(trabajo, d);
    v = std::make_unique<TVencimientoTPV>();
    v->Assign(trabajo);
  }
  query.Close();
  return v;
}

}  // namespace vencimiento_documento
