// The sales quotation: what it adds to the quotation of either side (its customer's prospect, its
// delivery date and its state).
#include "stock_documents/presupuesto.h"

#include "customers/posible_cliente.h"
#include "platform/db/query.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_cliente_comun.h"
#include "tills/serie.h"

TPresupuesto::TPresupuesto()
    : TPresupuestoAlmacen("Presupuesto Venta", "PRESV", "TPresupuesto"),
      PosibleCliente(std::make_unique<TPosibleCliente>()) {}

// Defined here because the header only forward-declares TPosibleCliente, and unique_ptr needs the
// complete type to delete it.
TPresupuesto::~TPresupuesto() = default;

int TPresupuesto::AvanzarContador(db::Statement& st, int siguiente) {
  Serie->SetSigPresupuestoVenta(st, siguiente);
  // The result is read back from the series after the setter has run, not copied from `siguiente`.
  return Serie->SIGPRESUPUESTOVENTA;
}

const LadoPresupuesto& TPresupuesto::DescripcionPresupuesto() const {
  // The third field is empty because a sale adds no column of its own to the update; the final
  // true is what stores a partly ordered quotation in state 1.
  static const LadoPresupuesto kVenta{"FECHAENTREGA", "ESTADOPRESUPUESTO", "", true};
  return kVenta;
}

void TPresupuesto::EnlazarPropiasPresupuesto(db::Statement& s) {
  s.ParamByName("POSIBLECLIENTE_").Set(pedido_cliente_comun::CodigoPosibleCliente(*PosibleCliente));
}

void TPresupuesto::LeerPosible(db::DataSet& r, db::Query* cargar) {
  // The code must be set before Select, which loads the prospect by it; with a null `cargar` only
  // the code is taken from the row.
  PosibleCliente->SetCodigo(nota_almacen::Entero(r, "POSIBLECLIENTE_"));
  if (cargar) PosibleCliente->Select(*cargar);
}
