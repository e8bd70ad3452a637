// The purchase quotation: what it adds to the quotation of either side (its supplier's prospect,
// its reception date and its state).
#include "stock_documents/propuesta_compra.h"

#include "platform/db/query.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "sales/linea_venta_fila.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_compra_comun.h"
#include "tills/serie.h"

TPropuestaCompra::TPropuestaCompra()
    : TPresupuestoAlmacen("Presupuesto Compra", "PRESC", "TPropuestaCompra"),
      PosibleProveedor(std::make_unique<TPosibleProveedor>()) {}

TPropuestaCompra::~TPropuestaCompra() = default;

int TPropuestaCompra::AvanzarContador(db::Statement& st, int siguiente) {
  Serie->SetSigPresupuestoCompra(st, siguiente);
  return Serie->SIGPRESUPUESTOCOMPRA;
}

int TPropuestaCompra::UpdatePresupuesto(db::Statement& st, bool actualizando) {
  const int filas = pedido_almacen::EjecutarCabecera(
      *this, st,
      {"UPDATE ENTRADAALMACEN SET ",
       "FECHAVIGENCIA =:FECHAVIGENCIA , FECHARECEPCION =:FECHARECEPCION, ESTADOPROPUESTA=:ESTADOPROPUESTA, "
       "PEDIDO=:PEDIDO, POSIBLEPROVEEDOR_=:POSIBLEPROVEEDOR_, FINALIZADO=:FINALIZADO, NOMPROVEEDOR=:NOMPROVEEDOR",
       "WHERE NUMEROENTRADA_ =:NUMEROENTRADA_ AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_"},
      [&](db::Statement& s) {
        s.ParamByName("FECHAVIGENCIA").Set(::FechaONulo(FECHAVIGENCIA));
        s.ParamByName("FECHARECEPCION").Set(::FechaONulo(FECHARECEPCION));
        s.ParamByName("PEDIDO").SetInteger(Pedido);
        // Updating a wholly ordered quotation stores and keeps the state 1; a partly ordered one
        // keeps its state.
        s.ParamByName("ESTADOPROPUESTA").SetInteger(actualizando && Pedido == 1 ? 1 : ESTADOPROPUESTA);
        s.ParamByName("FINALIZADO").SetString(nota_almacen::SN(FINALIZADO));
        pedido_compra_comun::EnlazarPosibleProveedor(s, *PosibleProveedor, *Proveedor);
      });
  if (actualizando && Pedido == 1) ESTADOPROPUESTA = 1;
  return filas;
}

void TPropuestaCompra::LeerPropiasPresupuesto(db::DataSet& r, db::Query* cargar) {
  if (cargar) {
    FECHARECEPCION = r.FieldByName("FECHARECEPCION").AsDateTime();
    FECHAVIGENCIA = r.FieldByName("FECHAVIGENCIA").AsDateTime();
  }
  ESTADOPROPUESTA = nota_almacen::Entero(r, "ESTADOPROPUESTA");
  PosibleProveedor->SetCodigo(nota_almacen::Texto(r, "POSIBLEPROVEEDOR_"));
  if (cargar) PosibleProveedor->Select(*cargar);
}
