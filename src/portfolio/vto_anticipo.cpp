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

TVtoAnticipoCobro::TVtoAnticipoCobro() : Cliente(std::make_unique<TCliente>()) {}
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
