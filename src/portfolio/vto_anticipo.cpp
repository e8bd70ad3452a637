#include "portfolio/vto_anticipo.h"

#include "customers/cliente.h"
#include "platform/db/query.h"
#include "portfolio/movimiento_cartera.h"
#include "purchasing/proveedor.h"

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

int TVtoAnticipo::InsertarConFila(db::Statement& st, const char* tabla, const char* columnaParte,
                                  const char* columnaNumero) {
  TVencimiento::Insert(st);
  const std::string parte = columnaParte, numero = columnaNumero;
  st.Close();
  st.ClearSql();
  st.AddSql(std::string("INSERT INTO ") + tabla + " (VENCIMIENTO_, " + parte + ", SERIE_, " + numero +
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

template <class F>
int TVtoAnticipo::SeleccionarAnticipo(db::Query& query, const std::string& sql, const char* columnaParte,
                                      const char* columnaNumero, F&& parte) {
  query.Close();
  query.SetSql(sql);
  query.ParamByName("VENCIMIENTO_").SetInteger(VENCIMIENTO_);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    LoadFromDataSet(query);
    db::Field& codigo = query.FieldByName(columnaParte);
    const std::string nombre = query.FieldByName("NOMBRE").AsString();
    const std::string cuenta = query.FieldByName("CTACONANTICIPOS").AsString();
    if (db::Field& tipo = query.FieldByName("TIPO_"); !tipo.IsNull()) {
      Documento.Asignado = true;
      Documento.Tipo = tipo.AsInteger();
      Documento.Fecha = query.FieldByName("FECHADOC").AsDateTime();
      Documento.Numero = query.FieldByName(columnaNumero).AsInteger();
      Documento.Serie = query.FieldByName("SERIE_").AsInteger();
      Documento.Parte = codigo.AsString();
      Documento.NombreParte = nombre;
      Documento.CuentaAnticipos = cuenta;
    }
    parte(codigo, nombre, cuenta);
  }
  query.Close();
  return count;
}

TVtoAnticipoCobro::TVtoAnticipoCobro() : Cliente(std::make_unique<TCliente>()) {}

int TVtoAnticipoCobro::Select(db::Query& query) {
  return SeleccionarAnticipo(
      query,
      "SELECT V.VENCIMIENTO_, V.FECHA, V.CONCEPTO, V.IMPORTE, V.TIPOPAGO, V.REFERENCIA, V.ESTADO, V.REMESADO, "
      "V.CONTABILIZADO, VA.SERIE_, VA.NUMEROSALIDA_, VA.TIPO_, VA.NUMERO, VA.CLIENTE_, "
      "CAST(SA.FECHA AS DATE) AS FECHADOC, C.NOMBRE, C.CTACONANTICIPOS, "
      "R.TIPO_REF, R.SERIE_REF, R.NUMDOC_REF, FACTURA_REF, IMPORTE_REF, V.DEVUELTO "
      "FROM VENCIMIENTO V JOIN VTOANTICOBRO VA ON V.VENCIMIENTO_=VA.VENCIMIENTO_ "
      "LEFT OUTER JOIN REFERENCIASVTO R ON V.VENCIMIENTO_=R.VENCIMIENTO_ "
      "LEFT JOIN CLIENTE C ON VA.CLIENTE_=C.CLIENTE_ "
      "LEFT OUTER JOIN SALIDAALMACEN SA ON VA.SERIE_=SA.SERIE_ AND VA.NUMEROSALIDA_=SA.NUMEROSALIDA_ AND "
      "VA.TIPO_=SA.TIPO_ "
      "WHERE V.VENCIMIENTO_=:VENCIMIENTO_",
      "CLIENTE_", "NUMEROSALIDA_", [this](db::Field& codigo, const std::string& nombre, const std::string& cuenta) {
        if (codigo.IsNull()) return;
        Cliente->SetCodigo(codigo.AsInteger());
        Cliente->SetNombre(nombre);
        Cliente->SetCtaContable(cuenta);  // the advances account, in the customer's own account
      });
}
TVtoAnticipoCobro::~TVtoAnticipoCobro() = default;

int TVtoAnticipoCobro::Insert(db::Statement& st) {
  return InsertarConFila(st, "VTOANTICOBRO", "CLIENTE_", "NUMEROSALIDA_");
}

std::unique_ptr<TMovimientoCartera> TVtoAnticipoCobro::NewMovimientoInicial() {
  return MovimientoInicial(true);
}

int TVtoAnticipoCobro::DeleteMovimientos(db::Statement& st) {
  return BorrarMovimientos(
      st, "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='C' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1 AND SUBTIPO='A'");
}

TVtoAnticipoPago::TVtoAnticipoPago() : Proveedor(std::make_unique<TProveedor>()) {}

int TVtoAnticipoPago::Select(db::Query& query) {
  return SeleccionarAnticipo(
      query,
      "SELECT V.VENCIMIENTO_, V.FECHA, V.CONCEPTO, V.IMPORTE, V.TIPOPAGO, V.REFERENCIA, V.ESTADO, V.REMESADO, "
      "V.CONTABILIZADO, VA.SERIE_, VA.NUMEROENTRADA_, VA.TIPO_, VA.NUMERO, VA.PROVEEDOR_, "
      "CAST(EA.FECHA AS DATE) AS FECHADOC, P.NOMBRE, P.CTACONANTICIPOS, "
      "R.TIPO_REF, R.SERIE_REF, R.NUMDOC_REF, FACTURA_REF, IMPORTE_REF, V.DEVUELTO "
      "FROM VENCIMIENTO V JOIN VTOANTIPAGO VA ON V.VENCIMIENTO_=VA.VENCIMIENTO_ "
      "LEFT OUTER JOIN REFERENCIASVTO R ON V.VENCIMIENTO_=R.VENCIMIENTO_ "
      "JOIN PROVEEDOR P ON VA.PROVEEDOR_=P.PROVEEDOR_ "
      "LEFT OUTER JOIN ENTRADAALMACEN EA ON VA.SERIE_=EA.SERIE_ AND VA.NUMEROENTRADA_=EA.NUMEROENTRADA_ AND "
      "VA.TIPO_=EA.TIPO_ "
      "WHERE V.VENCIMIENTO_=:VENCIMIENTO_",
      "PROVEEDOR_", "NUMEROENTRADA_", [this](db::Field& codigo, const std::string& nombre, const std::string& cuenta) {
        Proveedor->SetCodigo(codigo.AsString());
        Proveedor->SetNombre(nombre);
        Proveedor->SetCtaConAnticipos(cuenta);
      });
}
TVtoAnticipoPago::~TVtoAnticipoPago() = default;

int TVtoAnticipoPago::Insert(db::Statement& st) {
  return InsertarConFila(st, "VTOANTIPAGO", "PROVEEDOR_", "NUMEROENTRADA_");
}

std::unique_ptr<TMovimientoCartera> TVtoAnticipoPago::NewMovimientoInicial() {
  return MovimientoInicial(false);
}

int TVtoAnticipoPago::DeleteMovimientos(db::Statement& st) {
  return BorrarMovimientos(
      st, "DELETE FROM MOVIMIENTOCARTERA WHERE TIPO_='P' AND VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1 AND SUBTIPO='A'");
}
