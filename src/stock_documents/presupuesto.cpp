// The sales quotation: numbering, storage and loading.
#include "stock_documents/presupuesto.h"

#include <cstdio>
#include <stdexcept>

#include "customers/posible_cliente.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "stock/almacen.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "tills/serie.h"

TPresupuesto::TPresupuesto() : PosibleCliente(std::make_unique<TPosibleCliente>()) {
  Tipo = tipo_documento::Presupuesto;
  NombreDisplay = "Presupuesto Venta";
  CodigoEntidad = "PRESV";
  NombreClase = "TPresupuesto";
  SetActualizaStock(false);
  SetDocumentoAlmacen(false);
  SetCobrado(false);
  SetEsPedido(false);
  SetEsPresupuesto(true);
}

TPresupuesto::~TPresupuesto() = default;

std::string TPresupuesto::GetDescripcion() {
  char texto[96];
  std::snprintf(texto, sizeof texto, "Presupuesto de Venta : %04d/%07d", GetSerieCodigo(), Numero);
  return texto;
}

namespace {

void AvisarPresupuesto(const std::string& prefijo, const std::exception& e) {
  Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo, prefijo + e.what());
}

}  // namespace

int TPresupuesto::UpdatePresupuesto(db::Statement& st, bool actualizando) {
  st.Close();
  st.ClearSql();
  st.AddSql("UPDATE SALIDAALMACEN SET ");
  st.AddSql("FECHAVIGENCIA =:FECHAVIGENCIA , FECHAENTREGA =:FECHAENTREGA, ESTADOPRESUPUESTO=:ESTADOPRESUPUESTO, "
            "PEDIDO=:PEDIDO, POSIBLECLIENTE_=:POSIBLECLIENTE_, FINALIZADO=:FINALIZADO");
  st.AddSql("WHERE NUMEROSALIDA_ =:NUMEROSALIDA_ AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_");
  st.ParamByName("NUMEROSALIDA_").SetInteger(Numero);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("FECHAVIGENCIA").Set(pedido_cliente_comun::FechaONulo(FECHAVIGENCIA));
  st.ParamByName("FECHAENTREGA").Set(pedido_cliente_comun::FechaONulo(FECHAENTREGA));
  st.ParamByName("PEDIDO").SetInteger(Pedido);
  // Updating an ordered or partly ordered quotation stores it as state 1; only a fully ordered
  // one also keeps that state.
  const bool pedido = Pedido == 1 || Pedido == 2;
  st.ParamByName("ESTADOPRESUPUESTO").SetInteger(actualizando && pedido ? 1 : ESTADOPRESUPUESTO);
  st.ParamByName("POSIBLECLIENTE_").Set(pedido_cliente_comun::PosibleClienteONulo(*PosibleCliente));
  st.ParamByName("FINALIZADO").SetString(nota_almacen::SN(FINALIZADO));
  if (actualizando && Pedido == 1) ESTADOPRESUPUESTO = 1;
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}

int TPresupuesto::Save(db::Statement& st) {
  db::Query q(st.transaction());
  if (Almacen->Select(q) == 0) throw std::runtime_error("¡El almacén indicado no existe!");
  // The numbering, the note's part and the quotation's own go together or not at all.
  db::Savepoint punto(st.transaction());
  const int numeroAntes = Numero;
  // The counter is read from the series row as it stands, not as it was when the series was
  // last loaded; a series without a row is left for the checks of the save to refuse.
  if (Numero == 0 && Serie->Select(q) > 0) {
    const int n = GetSiguienteNumero(q).ToInt();
    Serie->SetSigPresupuestoVenta(st, n + 1);
    Numero = Serie->SIGPRESUPUESTOVENTA - 1;
  }
  // A refused insert writes nothing of the quotation's own either (its key may be another
  // quotation's).
  if (TAlbaranVenta::Save(st) == 0) {
    Numero = numeroAntes;
    return 0;
  }
  int filas = 0;
  try {
    Pedido = GetEstadoPedido();
    filas = UpdatePresupuesto(st, false);
    punto.Release();
  } catch (const std::exception& e) {
    AvisarPresupuesto("Save - Presupuesto: \n\n", e);
    filas = 0;
    Numero = numeroAntes;
    Nuevo = true;
    Modificado = true;
  }
  return filas;
}

int TPresupuesto::Update(db::Statement& st) {
  const bool modificado = Modificado;
  db::Savepoint punto(st.transaction());
  if (TAlbaranVenta::Update(st) == 0) return 0;
  int filas = 0;
  try {
    Pedido = GetEstadoPedido();
    filas = UpdatePresupuesto(st, true);
    punto.Release();
  } catch (const std::exception& e) {
    AvisarPresupuesto("Update - Presupuesto: \n\n", e);
    filas = 0;
    Modificado = modificado;
  }
  return filas;
}

int TPresupuesto::SetDatos(db::DataSet& r) {
  TAlbaranVenta::SetDatos(r);
  try {
    auto* consulta = dynamic_cast<db::SqlCommand*>(&r);
    if (!consulta) throw std::runtime_error("the row has no database behind it");
    db::Query propia(consulta->transaction());
    FECHAENTREGA = r.FieldByName("FECHAENTREGA").AsDateTime();
    FECHAVIGENCIA = r.FieldByName("FECHAVIGENCIA").AsDateTime();
    ESTADOPRESUPUESTO = nota_almacen::Entero(r, "ESTADOPRESUPUESTO");
    Pedido = nota_almacen::Entero(r, "PEDIDO");
    PosibleCliente->SetCodigo(nota_almacen::Entero(r, "POSIBLECLIENTE_"));
    PosibleCliente->Select(propia);
    FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
  } catch (const std::exception& e) {
    AvisarPresupuesto("SetDatos - Presupuesto de Venta: \n\n", e);
  }
  return 0;
}

int TPresupuesto::LoadByKey(db::Query& q) {
  const int filas = TAlbaranVenta::LoadByKey(q);
  if (nota_almacen::AbrirPorClave(q, *this, {}) > 0) {
    PosibleCliente->SetCodigo(nota_almacen::Entero(q, "POSIBLECLIENTE_"));
    ESTADOPRESUPUESTO = nota_almacen::Entero(q, "ESTADOPRESUPUESTO");
  }
  q.Close();
  return filas;
}

int TPresupuesto::LoadLineas(db::Query& q) {
  const int filas = TAlbaranVenta::LoadLineas(q);
  Pedido = GetEstadoPedido();
  return filas;
}
