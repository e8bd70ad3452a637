#include "portfolio/vencimiento_factura.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "platform/notifier.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_guardado.h"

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
    // puerta-segura: a due date's movements but its origin, by its key: no door runs it, and it puts back nothing
    "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='C' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1",
    // puerta-segura: run by GuardarMarca (held at a version its copy knows) or EscribirMarca (decided from held rows)
    "UPDATE VENCIMIENTOCOBRO SET COBRADO=:COBRADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
    "Eliminar vencimiento de cobro",
    "No se puede eliminar un vencimiento cobrado (",
    "Un vencimiento de cobro se numera dentro de su factura",
    "Vencimiento cobro",
    "VTOCOB",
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
    // puerta-segura: a due date's movements but its origin, by its key: no door runs it, and it puts back nothing
    "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='P' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1",
    // puerta-segura: run by GuardarMarca (held at a version its copy knows) or EscribirMarca (decided from held rows)
    "UPDATE VENCIMIENTOPAGO SET PAGADO=:PAGADO WHERE VENCIMIENTO_=:VENCIMIENTO_",
    "Eliminar vencimiento de pago",
    "No se puede eliminar un vencimiento pagado (",
    "Un vencimiento de pago se numera dentro de su factura",
    "Vencimiento pago",
    "VTOPAG",
};

int TVencimientoFactura::Insert(db::Statement& statement) {
  TVencimiento::Insert(statement);
  return InsertarFilaFactura(statement);
}

int TVencimientoFactura::InsertarFilaFactura(db::Statement& statement) {
  const TFacturaDeVencimiento* factura = FacturaVencimiento();
  const char marca = Marca();
  statement.Close();
  statement.SetSql(lado_->insertarFila);
  statement.ParamByName(lado_->columnaParte).Set(CodigoParte());
  statement.ParamByName("SERIE_").Set(factura ? NuloSiNoPositivo(factura->Serie) : Variant::Null());
  statement.ParamByName("FACTURA_").Set(factura ? NuloSiNoPositivo(factura->Numero) : Variant::Null());
  statement.ParamByName("NUMERO").SetInteger(NUMERO);
  statement.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  statement.ParamByName(lado_->columnaMarca).SetString(marca ? std::string(1, marca) : std::string());
  return EjecutarInsert(statement);
}

int TVencimientoFactura::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(lado_->columnasSelect);
  query.AddSql(lado_->desdeSelect);
  query.AddSql("WHERE VTO.VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  CargarVersion(query.transaction());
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

bool TVencimientoFactura::RechazaBorrar(const EstadoVencimiento& guardado) {
  std::string texto;
  if (guardado.liquidado) {
    texto = lado_->textoLiquidado + SieteDigitos(VENCIMIENTO_) + ")";
  } else if (guardado.factura > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4d", guardado.serieFactura);
    texto = "No se puede eliminar el vencimiento " + SieteDigitos(VENCIMIENTO_) +
            ".\r\nEstá asociado a la factura " + buf + "/" + SieteDigitos(guardado.factura);
  } else {
    return TVencimiento::RechazaBorrar(guardado);
  }
  Notifier::Current().Message(Notifier::Kind::Warning, lado_->tituloBorrar, texto);
  return true;
}

int TVencimientoFactura::GetNextNumero(db::Query& query) {
  const TFacturaDeVencimiento* factura = FacturaVencimiento();
  if (!factura) throw std::logic_error(lado_->sinFactura);
  return NumeroEnFactura(query, *factura);
}

int TVencimientoFactura::NumeroEnFactura(db::Query& query, const TFacturaDeVencimiento& factura) {
  query.Close();
  query.SetSql(lado_->numerosFactura);
  query.ParamByName("serie_").SetInteger(factura.Serie);
  query.ParamByName("factura_").SetInteger(factura.Numero);
  return PrimerNumeroLibre(query);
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
  EscribirMarca(statement, lado_->guardarMarca, lado_->columnaMarca, Marca());
}
