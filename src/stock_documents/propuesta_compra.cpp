// The purchase quotation: what it adds to the quotation of either side (its supplier's prospect,
// its reception date and its state).
#include "stock_documents/propuesta_compra.h"

#include "platform/db/query.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"
#include "stock_documents/nota_almacen.h"
#include "stock_documents/pedido_compra_comun.h"
#include "tills/serie.h"

TPropuestaCompra::TPropuestaCompra()
    : TPresupuestoAlmacen("Presupuesto Compra", "PRESC", "TPropuestaCompra"),
      PosibleProveedor(std::make_unique<TPosibleProveedor>()) {}

// Defined where TPosibleProveedor is complete, as unique_ptr needs the full type to delete it.
TPropuestaCompra::~TPropuestaCompra() = default;

int TPropuestaCompra::AvanzarContador(db::Statement& st, int siguiente) {
  Serie->SetSigPresupuestoCompra(st, siguiente);
  return Serie->SIGPRESUPUESTOCOMPRA;
}

const LadoPresupuesto& TPropuestaCompra::DescripcionPresupuesto() const {
  // The third field is SQL text that continues a list of assignments, hence its leading comma. Its
  // :NOMPROVEEDOR parameter is bound in EnlazarPropiasPresupuesto, so the two must change
  // together.
  static const LadoPresupuesto kCompra{"FECHARECEPCION", "ESTADOPROPUESTA", ", NOMPROVEEDOR=:NOMPROVEEDOR", false};
  return kCompra;
}

void TPropuestaCompra::EnlazarPropiasPresupuesto(db::Statement& s) {
  // Reads the supplier's name when there is no prospect, so Proveedor must be set by then.
  pedido_compra_comun::EnlazarPosibleProveedor(s, *PosibleProveedor, *Proveedor);
}

void TPropuestaCompra::LeerPosible(db::DataSet& r, db::Query* cargar) {
  // The prospect's key is text here, unlike the sales side's integer, and an empty one counts as
  // no prospect when binding.
  PosibleProveedor->SetCodigo(nota_almacen::Texto(r, "POSIBLEPROVEEDOR_"));
  if (cargar) PosibleProveedor->Select(*cargar);
}
