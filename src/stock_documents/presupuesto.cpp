// The sales quotation: what it adds to the quotation of either side (its customer's prospect, its
// delivery date and its state).
#include "stock_documents/presupuesto.h"

#include "customers/posible_cliente.h"
#include "platform/db/query.h"
#include "sales/linea_venta_fila.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "tills/serie.h"

TPresupuesto::TPresupuesto()
    : TPresupuestoAlmacen("Presupuesto Venta", "PRESV", "TPresupuesto"),
      PosibleCliente(std::make_unique<TPosibleCliente>()) {}

TPresupuesto::~TPresupuesto() = default;

int TPresupuesto::AvanzarContador(db::Statement& st, int siguiente) {
  Serie->SetSigPresupuestoVenta(st, siguiente);
  return Serie->SIGPRESUPUESTOVENTA;
}

int TPresupuesto::UpdatePresupuesto(db::Statement& st, bool actualizando) {
  const int filas = pedido_almacen::EjecutarCabecera(
      *this, st,
      {"UPDATE SALIDAALMACEN SET ",
       "FECHAVIGENCIA =:FECHAVIGENCIA , FECHAENTREGA =:FECHAENTREGA, ESTADOPRESUPUESTO=:ESTADOPRESUPUESTO, "
       "PEDIDO=:PEDIDO, POSIBLECLIENTE_=:POSIBLECLIENTE_, FINALIZADO=:FINALIZADO",
       "WHERE NUMEROSALIDA_ =:NUMEROSALIDA_ AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_"},
      [&](db::Statement& s) {
        s.ParamByName("FECHAVIGENCIA").Set(::FechaONulo(FECHAVIGENCIA));
        s.ParamByName("FECHAENTREGA").Set(::FechaONulo(FECHAENTREGA));
        s.ParamByName("PEDIDO").SetInteger(Pedido);
        // Updating an ordered or partly ordered quotation stores it as state 1; only a fully
        // ordered one also keeps that state.
        const bool pedido = Pedido == 1 || Pedido == 2;
        s.ParamByName("ESTADOPRESUPUESTO").SetInteger(actualizando && pedido ? 1 : ESTADOPRESUPUESTO);
        s.ParamByName("POSIBLECLIENTE_").Set(pedido_cliente_comun::CodigoPosibleCliente(*PosibleCliente));
        s.ParamByName("FINALIZADO").SetString(nota_almacen::SN(FINALIZADO));
      });
  if (actualizando && Pedido == 1) ESTADOPRESUPUESTO = 1;
  return filas;
}

void TPresupuesto::LeerPropiasPresupuesto(db::DataSet& r, db::Query* cargar) {
  if (cargar) {
    FECHAENTREGA = r.FieldByName("FECHAENTREGA").AsDateTime();
    FECHAVIGENCIA = r.FieldByName("FECHAVIGENCIA").AsDateTime();
  }
  ESTADOPRESUPUESTO = nota_almacen::Entero(r, "ESTADOPRESUPUESTO");
  PosibleCliente->SetCodigo(nota_almacen::Entero(r, "POSIBLECLIENTE_"));
  if (cargar) PosibleCliente->Select(*cargar);
}
