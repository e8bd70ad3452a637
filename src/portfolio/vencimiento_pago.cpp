#include "portfolio/vencimiento_pago.h"

#include <stdexcept>

#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "purchasing/proveedor.h"

TFacturaCompraVencimiento::TFacturaCompraVencimiento() : Proveedor(std::make_unique<TProveedor>()) {}

TFacturaCompraVencimiento::~TFacturaCompraVencimiento() = default;

TVencimientoPago::TVencimientoPago() : Proveedor(std::make_unique<TProveedor>()) {
  NombreEntidad = "Vencimiento pago";
  CodigoEntidad = "VTOPAG";
}

TVencimientoPago::~TVencimientoPago() = default;

int TVencimientoPago::Insert(db::Statement& statement) {
  TVencimiento::Insert(statement);
  return InsertarFilaFactura(
      statement,
      "INSERT INTO VENCIMIENTOPAGO (PROVEEDOR_, SERIE_,FACTURA_,NUMERO,VENCIMIENTO_,PAGADO) "
      "VALUES (:PROVEEDOR_,:SERIE_,:FACTURA_,:NUMERO,:VENCIMIENTO_,:PAGADO)",
      "PROVEEDOR_", Variant(Proveedor->PROVEEDOR_), Factura != nullptr, Factura ? Factura->Serie : 0,
      Factura ? Factura->Numero : 0, "PAGADO", PAGADO);
}

int TVencimientoPago::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT VTO.VENCIMIENTO_, VTO.TIPO, VTO.FECHA, VTO.CONCEPTO, VTO.IMPORTE, VTO.ESTADO, VTO.REMESADO, "
      "VTO.TIPOPAGO, VTO.REMESA_, VTO.SERIE_, VTO.FACTURA_, CAST(F.FECHA AS DATE) AS FECHAFACTURA, VTO.NUMERO, "
      "VTO.TERCERO_, VTO.NOMTERCERO, VTO.CONTABILIZADO, VTO.COBRO_PAGO, VTO.CTACONTABLE, F.REFERENCIA AS FACREF, "
      "VTO.REFERENCIA, VTO.DEVUELTO, VTO.CID");
  query.AddSql(
      "FROM VIEW_VENCIMIENTOS VTO LEFT OUTER JOIN FACTURACOMPRA F ON VTO.SERIE_=F.SERIEFAC_ AND "
      "VTO.FACTURA_=F.FACTURA_");
  query.AddSql("WHERE VTO.VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    TVencimiento::LoadFromDataSet(query);
    PAGADO = LetraDeMarca(query.FieldByName("COBRO_PAGO"));
    const std::string tercero = query.FieldByName("TERCERO_").AsString();
    const std::string nombre = query.FieldByName("NOMTERCERO").AsString();
    const std::string cuenta = query.FieldByName("CTACONTABLE").AsString();
    if (db::Field& f = query.FieldByName("FACTURA_"); !f.IsNull()) {
      Factura = std::make_unique<TFacturaCompraVencimiento>();
      Factura->Fecha = query.FieldByName("FECHAFACTURA").AsDateTime();
      Factura->Numero = f.AsInteger();
      Factura->Serie = query.FieldByName("SERIE_").AsInteger();
      Factura->Referencia = query.FieldByName("FACREF").AsString();
      Factura->Proveedor->SetCodigo(tercero);
      Factura->Proveedor->SetNombre(nombre);
      Factura->Proveedor->SetCtaCon(cuenta);
      PoseeDocumento = true;
    }
    Proveedor->SetCodigo(tercero);
    Proveedor->SetNombre(nombre);
    Proveedor->SetCtaCon(cuenta);
  }
  query.Close();
  return count;
}

int TVencimientoPago::Delete(db::Statement& statement) {
  if (RechazaBorrarDeFactura("Eliminar vencimiento de pago", PAGADO == 'S',
                             "No se puede eliminar un vencimiento pagado (", Factura != nullptr,
                             Factura ? Factura->Serie : 0, Factura ? Factura->Numero : 0))
    return 0;
  return TVencimiento::Delete(statement);
}

int TVencimientoPago::GetNextNumero(db::Query& query) {
  if (!Factura) throw std::logic_error("Un vencimiento de pago se numera dentro de su factura");
  return NumeroEnFactura(
      query, "SELECT numero FROM vencimientopago WHERE serie_=:serie_ AND factura_=:factura_ ORDER BY numero ASC;",
      Factura->Serie, Factura->Numero);
}

std::unique_ptr<TMovimientoCartera> TVencimientoPago::NewMovimientoInicial() {
  return MovimientoInicial(false);
}

double TVencimientoPago::GetSaldo(db::Query& query) { return SaldoMovimientos(query, false); }

int TVencimientoPago::DeleteMovimientos(db::Statement& statement) {
  return BorrarMovimientos(
      statement, "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='P' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1");
}

int TVencimientoPago::UpdatePagado(db::Statement& statement) {
  return GuardarMarca(statement, "UPDATE VENCIMIENTOPAGO SET PAGADO=:PAGADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
                      "PAGADO", PAGADO);
}

void TVencimientoPago::MarcarLiquidado(db::Statement& statement) {
  PAGADO = 'S';
  UpdatePagado(statement);
}
