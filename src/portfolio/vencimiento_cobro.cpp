#include "portfolio/vencimiento_cobro.h"

#include <stdexcept>

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"

TFacturaVentaVencimiento::TFacturaVentaVencimiento() : Cliente(std::make_unique<TCliente>()) {}

TFacturaVentaVencimiento::~TFacturaVentaVencimiento() = default;

TVencimientoCobro::TVencimientoCobro() : Cliente(std::make_unique<TCliente>()) {
  NombreEntidad = "Vencimiento cobro";
  CodigoEntidad = "VTOCOB";
}

TVencimientoCobro::~TVencimientoCobro() = default;

int TVencimientoCobro::Insert(db::Statement& statement) {
  TVencimiento::Insert(statement);
  return InsertarFilaFactura(
      statement,
      "INSERT INTO VENCIMIENTOCOBRO (CLIENTE_, SERIE_,FACTURA_,NUMERO,VENCIMIENTO_,COBRADO) "
      "VALUES (:CLIENTE_,:SERIE_,:FACTURA_,:NUMERO,:VENCIMIENTO_,:COBRADO)",
      "CLIENTE_", Variant(Cliente->CLIENTE_), Factura != nullptr, Factura ? Factura->Serie : 0,
      Factura ? Factura->Numero : 0, "COBRADO", COBRADO);
}

int TVencimientoCobro::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT VTO.VENCIMIENTO_, VTO.TIPO, VTO.FECHA, VTO.CONCEPTO, VTO.IMPORTE, VTO.ESTADO, VTO.REMESADO, "
      "VTO.TIPOPAGO, VTO.REMESA_, VTO.SERIE_, VTO.FACTURA_, CAST(F.FECHACIERRE AS DATE) AS FECHAFACTURA, "
      "VTO.NUMERO, VTO.TERCERO_, VTO.NOMTERCERO, VTO.CONTABILIZADO, VTO.COBRO_PAGO, VTO.CTACONTABLE, "
      "VTO.REFERENCIA, F.CAJA_, VTO.DEVUELTO, VTO.CID");
  query.AddSql(
      "FROM VIEW_VENCIMIENTOS VTO LEFT OUTER JOIN FACTURA F ON VTO.SERIE_=F.SERIE_ AND "
      "VTO.FACTURA_=F.FACTURA_");
  query.AddSql("WHERE VTO.VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    TVencimiento::LoadFromDataSet(query);
    COBRADO = LetraDeMarca(query.FieldByName("COBRO_PAGO"));
    const int tercero = query.FieldByName("TERCERO_").AsInteger();
    const std::string nombre = query.FieldByName("NOMTERCERO").AsString();
    const std::string cuenta = query.FieldByName("CTACONTABLE").AsString();
    if (db::Field& f = query.FieldByName("FACTURA_"); !f.IsNull()) {
      Factura = std::make_unique<TFacturaVentaVencimiento>();
      Factura->FechaCierre = query.FieldByName("FECHAFACTURA").AsDateTime();
      Factura->Numero = f.AsInteger();
      Factura->Serie = query.FieldByName("SERIE_").AsInteger();
      Factura->Caja = query.FieldByName("CAJA_").AsInteger();
      Factura->Cliente->SetCodigo(tercero);
      Factura->Cliente->SetNombre(nombre);
      Factura->Cliente->SetCtaContable(cuenta);
      PoseeDocumento = true;
    }
    Cliente->SetCodigo(tercero);
    Cliente->SetNombre(nombre);
    Cliente->SetCtaContable(cuenta);
  }
  query.Close();
  return count;
}

int TVencimientoCobro::Delete(db::Statement& statement) {
  if (RechazaBorrarDeFactura("Eliminar vencimiento de cobro", COBRADO == 'S',
                             "No se puede eliminar un vencimiento cobrado (", Factura != nullptr,
                             Factura ? Factura->Serie : 0, Factura ? Factura->Numero : 0))
    return 0;
  return TVencimiento::Delete(statement);
}

int TVencimientoCobro::GetNextNumero(db::Query& query) {
  if (!Factura) throw std::logic_error("Un vencimiento de cobro se numera dentro de su factura");
  return NumeroEnFactura(
      query, "SELECT numero FROM vencimientocobro WHERE serie_=:serie_ AND factura_=:factura_ ORDER BY numero ASC;",
      Factura->Serie, Factura->Numero);
}

std::unique_ptr<TMovimientoCartera> TVencimientoCobro::NewMovimientoInicial() {
  return MovimientoInicial(true);
}

double TVencimientoCobro::GetSaldo(db::Query& query) { return SaldoMovimientos(query, true); }

int TVencimientoCobro::DeleteMovimientos(db::Statement& statement) {
  return BorrarMovimientos(
      statement, "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='C' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1");
}

int TVencimientoCobro::UpdateCobrado(db::Statement& statement) {
  return GuardarMarca(statement, "UPDATE VENCIMIENTOCOBRO SET COBRADO=:COBRADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
                      "COBRADO", COBRADO);
}

void TVencimientoCobro::MarcarLiquidado(db::Statement& statement) {
  COBRADO = 'S';
  UpdateCobrado(statement);
}
