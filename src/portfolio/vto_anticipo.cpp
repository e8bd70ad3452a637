#include "portfolio/vto_anticipo.h"

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "purchasing/proveedor.h"

const LadoAnticipo LadoAnticipo::Cobro{'A', 'C', true, "VTOANTICOBRO", "CLIENTE_", "CLIENTE", "NUMEROSALIDA_",
                                       "SALIDAALMACEN", false};
const LadoAnticipo LadoAnticipo::Pago{'B', 'P', false, "VTOANTIPAGO", "PROVEEDOR_", "PROVEEDOR", "NUMEROENTRADA_",
                                      "ENTRADAALMACEN", true};

namespace {

int EnteroOCero(db::DataSet& d, const char* c) {
  db::Field* f = d.FindField(c);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

}  // namespace

bool TVtoAnticipo::LoadFromDataSet(db::DataSet& data) {
  if (!TVencimiento::LoadFromDataSet(data)) return false;
  TIPO_REF = EnteroOCero(data, "TIPO_REF");
  SERIE_REF = EnteroOCero(data, "SERIE_REF");
  NUMDOC_REF = EnteroOCero(data, "NUMDOC_REF");
  FACTURA_REF = EnteroOCero(data, "FACTURA_REF");
  db::Field* importe = data.FindField("IMPORTE_REF");
  IMPORTE_REF = importe && !importe->IsNull() ? importe->AsDouble() : 0;
  return true;
}

int TVtoAnticipo::Insert(db::Statement& st) {
  TVencimiento::Insert(st);
  const std::string parte = lado_->columnaParte, numero = lado_->columnaNumero;
  st.Close();
  st.ClearSql();
  st.AddSql(std::string("INSERT INTO ") + lado_->tabla + " (VENCIMIENTO_, " + parte + ", SERIE_, " + numero +
            ", TIPO_, NUMERO) ");
  st.AddSql("VALUES (:VENCIMIENTO_, :" + parte + ", :SERIE_, :" + numero + ", :TIPO_, :NUMERO)");
  st.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  if (Documento.Asignado) {
    st.ParamByName(parte).SetString(Documento.Parte);
    st.ParamByName("SERIE_").SetInteger(Documento.Serie);
    st.ParamByName(numero).SetInteger(Documento.Numero);
    st.ParamByName("TIPO_").SetInteger(Documento.Tipo);
  } else {
    for (const std::string& c : {parte, std::string("SERIE_"), numero, std::string("TIPO_")})
      st.ParamByName(c).SetNull();
  }
  st.ParamByName("NUMERO").SetInteger(NUMERO);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  Cargado = Nuevo = Modificado = false;
  return filas;
}

int TVtoAnticipo::Select(db::Query& query) {
  const std::string parte = lado_->columnaParte, numero = lado_->columnaNumero;
  query.Close();
  query.SetSql(
      "SELECT V.VENCIMIENTO_, V.FECHA, V.CONCEPTO, V.IMPORTE, V.TIPOPAGO, V.REFERENCIA, V.ESTADO, V.REMESADO, "
      "V.CONTABILIZADO, VA.SERIE_, VA." + numero + ", VA.TIPO_, VA.NUMERO, VA." + parte + ", "
      "CAST(D.FECHA AS DATE) AS FECHADOC, T.NOMBRE, T.CTACONANTICIPOS, "
      "R.TIPO_REF, R.SERIE_REF, R.NUMDOC_REF, FACTURA_REF, IMPORTE_REF, V.DEVUELTO "
      "FROM VENCIMIENTO V JOIN " + lado_->tabla + " VA ON V.VENCIMIENTO_=VA.VENCIMIENTO_ "
      "LEFT OUTER JOIN REFERENCIASVTO R ON V.VENCIMIENTO_=R.VENCIMIENTO_ " +
      (lado_->parteObligatoria ? "JOIN " : "LEFT JOIN ") + lado_->tablaParte + " T ON VA." + parte + "=T." + parte +
      " LEFT OUTER JOIN " + lado_->tablaDocumento + " D ON VA.SERIE_=D.SERIE_ AND VA." + numero + "=D." + numero +
      " AND VA.TIPO_=D.TIPO_ WHERE V.VENCIMIENTO_=:VENCIMIENTO_");
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  CargarVersion(query.transaction());
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    LoadFromDataSet(query);
    db::Field& codigo = query.FieldByName(parte);
    const std::string nombre = query.FieldByName("NOMBRE").AsString();
    const std::string cuenta = query.FieldByName("CTACONANTICIPOS").AsString();
    if (db::Field& tipo = query.FieldByName("TIPO_"); !tipo.IsNull()) {
      Documento.Asignado = true;
      Documento.Tipo = tipo.AsInteger();
      Documento.Fecha = query.FieldByName("FECHADOC").AsDateTime();
      Documento.Numero = query.FieldByName(numero).AsInteger();
      Documento.Serie = query.FieldByName("SERIE_").AsInteger();
      Documento.Parte = codigo.AsString();
      Documento.NombreParte = nombre;
      Documento.CuentaAnticipos = cuenta;
    }
    if (!codigo.IsNull()) PonerParte(codigo, nombre, cuenta);
  }
  query.Close();
  return count;
}

std::unique_ptr<TMovimientoCartera> TVtoAnticipo::NewMovimientoInicial() { return MovimientoInicial(lado_->deudor); }

int TVtoAnticipo::DeleteMovimientos(db::Statement& st) {
  // puerta-segura: a due date's movements but its origin, by its key: no door runs it, and it puts back nothing
  return BorrarMovimientos(st, std::string("DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='") + lado_->tipoMovimientos +
                                   "' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1 AND SUBTIPO='A'");
}

TVtoAnticipoCobro::TVtoAnticipoCobro() : TVtoAnticipo(LadoAnticipo::Cobro), Cliente(std::make_unique<TCliente>()) {}
TVtoAnticipoCobro::~TVtoAnticipoCobro() = default;

void TVtoAnticipoCobro::PonerParte(const db::Field& codigo, const std::string& nombre, const std::string& cuenta) {
  Cliente->SetCodigo(codigo.AsInteger());
  Cliente->SetNombre(nombre);
  Cliente->SetCtaContable(cuenta);
}

TVtoAnticipoPago::TVtoAnticipoPago() : TVtoAnticipo(LadoAnticipo::Pago), Proveedor(std::make_unique<TProveedor>()) {}
TVtoAnticipoPago::~TVtoAnticipoPago() = default;

void TVtoAnticipoPago::PonerParte(const db::Field& codigo, const std::string& nombre, const std::string& cuenta) {
  Proveedor->SetCodigo(codigo.AsString());
  Proveedor->SetNombre(nombre);
  Proveedor->SetCtaConAnticipos(cuenta);
}
