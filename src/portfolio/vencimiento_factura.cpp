#include "portfolio/vencimiento_factura.h"

#include <stdexcept>

#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"

const LadoVencimiento LadoVencimiento::Cobro{
    'C',
    true,
    "CLIENTE_",
    "COBRADO",
    "INSERT INTO VENCIMIENTOCOBRO (CLIENTE_, SERIE_,FACTURA_,NUMERO,VENCIMIENTO_,COBRADO) "
    "VALUES (:CLIENTE_,:SERIE_,:FACTURA_,:NUMERO,:VENCIMIENTO_,:COBRADO)",
    "SELECT VTO.VENCIMIENTO_, VTO.TIPO, VTO.FECHA, VTO.CONCEPTO, VTO.IMPORTE, VTO.ESTADO, VTO.REMESADO, "
    "VTO.TIPOPAGO, VTO.REMESA_, VTO.SERIE_, VTO.FACTURA_, CAST(F.FECHACIERRE AS DATE) AS FECHAFACTURA, "
    "VTO.NUMERO, VTO.TERCERO_, VTO.NOMTERCERO, VTO.CONTABILIZADO, VTO.COBRO_PAGO, VTO.CTACONTABLE, "
    "VTO.REFERENCIA, F.CAJA_, VTO.DEVUELTO, VTO.CID",
    "FROM VIEW_VENCIMIENTOS VTO LEFT OUTER JOIN FACTURA F ON VTO.SERIE_=F.SERIE_ AND VTO.FACTURA_=F.FACTURA_",
    "SELECT numero FROM vencimientocobro WHERE serie_=:serie_ AND factura_=:factura_ ORDER BY numero ASC;",
    "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='C' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1",
    "UPDATE VENCIMIENTOCOBRO SET COBRADO=:COBRADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
    "Eliminar vencimiento de cobro",
    "No se puede eliminar un vencimiento cobrado (",
    "Un vencimiento de cobro se numera dentro de su factura",
};

const LadoVencimiento LadoVencimiento::Pago{
    'P',
    false,
    "PROVEEDOR_",
    "PAGADO",
    "INSERT INTO VENCIMIENTOPAGO (PROVEEDOR_, SERIE_,FACTURA_,NUMERO,VENCIMIENTO_,PAGADO) "
    "VALUES (:PROVEEDOR_,:SERIE_,:FACTURA_,:NUMERO,:VENCIMIENTO_,:PAGADO)",
    "SELECT VTO.VENCIMIENTO_, VTO.TIPO, VTO.FECHA, VTO.CONCEPTO, VTO.IMPORTE, VTO.ESTADO, VTO.REMESADO, "
    "VTO.TIPOPAGO, VTO.REMESA_, VTO.SERIE_, VTO.FACTURA_, CAST(F.FECHA AS DATE) AS FECHAFACTURA, VTO.NUMERO, "
    "VTO.TERCERO_, VTO.NOMTERCERO, VTO.CONTABILIZADO, VTO.COBRO_PAGO, VTO.CTACONTABLE, F.REFERENCIA AS FACREF, "
    "VTO.REFERENCIA, VTO.DEVUELTO, VTO.CID",
    "FROM VIEW_VENCIMIENTOS VTO LEFT OUTER JOIN FACTURACOMPRA F ON VTO.SERIE_=F.SERIEFAC_ AND "
    "VTO.FACTURA_=F.FACTURA_",
    "SELECT numero FROM vencimientopago WHERE serie_=:serie_ AND factura_=:factura_ ORDER BY numero ASC;",
    "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='P' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1",
    "UPDATE VENCIMIENTOPAGO SET PAGADO=:PAGADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
    "Eliminar vencimiento de pago",
    "No se puede eliminar un vencimiento pagado (",
    "Un vencimiento de pago se numera dentro de su factura",
};

int TVencimientoFactura::Insert(db::Statement& statement) {
  TVencimiento::Insert(statement);
  const TFacturaDeVencimiento* factura = FacturaVencimiento();
  return InsertarFilaFactura(statement, lado_->insertarFila, lado_->columnaParte, CodigoParte(),
                             factura != nullptr, factura ? factura->Serie : 0, factura ? factura->Numero : 0,
                             lado_->columnaMarca, Marca());
}

int TVencimientoFactura::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(lado_->columnasSelect);
  query.AddSql(lado_->desdeSelect);
  query.AddSql("WHERE VTO.VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    TVencimiento::LoadFromDataSet(query);
    Marca() = LetraDeMarca(query.FieldByName("COBRO_PAGO"));
    db::Field& factura = query.FieldByName("FACTURA_");
    const bool conFactura = !factura.IsNull();
    LeerTercero(query, query.FieldByName("TERCERO_"), query.FieldByName("NOMTERCERO").AsString(),
                query.FieldByName("CTACONTABLE").AsString(), conFactura);
    if (conFactura) {
      TFacturaDeVencimiento& f = *FacturaVencimiento();
      f.Numero = factura.AsInteger();
      f.Serie = query.FieldByName("SERIE_").AsInteger();
      PoseeDocumento = true;
    }
  }
  query.Close();
  return count;
}

int TVencimientoFactura::Delete(db::Statement& statement) {
  const TFacturaDeVencimiento* factura = FacturaVencimiento();
  if (RechazaBorrarDeFactura(lado_->tituloBorrar, Marca() == 'S', lado_->textoLiquidado, factura != nullptr,
                             factura ? factura->Serie : 0, factura ? factura->Numero : 0))
    return 0;
  return TVencimiento::Delete(statement);
}

int TVencimientoFactura::GetNextNumero(db::Query& query) {
  const TFacturaDeVencimiento* factura = FacturaVencimiento();
  if (!factura) throw std::logic_error(lado_->sinFactura);
  return NumeroEnFactura(query, lado_->numerosFactura, factura->Serie, factura->Numero);
}

std::unique_ptr<TMovimientoCartera> TVencimientoFactura::NewMovimientoInicial() {
  return MovimientoInicial(lado_->deudor);
}

double TVencimientoFactura::GetSaldo(db::Query& query) { return SaldoMovimientos(query, lado_->deudor); }

int TVencimientoFactura::DeleteMovimientos(db::Statement& statement) {
  return BorrarMovimientos(statement, lado_->borrarMovimientos);
}

int TVencimientoFactura::GuardarMarcaFactura(db::Statement& statement) {
  return GuardarMarca(statement, lado_->guardarMarca, lado_->columnaMarca, Marca());
}

void TVencimientoFactura::MarcarLiquidado(db::Statement& statement) {
  Marca() = 'S';
  GuardarMarcaFactura(statement);
}
