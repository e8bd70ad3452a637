// What the purchase order and the purchase quotation share on top of the purchase delivery note:
// how their prospect and the name they are made out to are bound.
#pragma once

#include "platform/db/query.h"
#include "platform/variant.h"
#include "purchasing/posible_proveedor.h"
#include "purchasing/proveedor.h"

namespace pedido_compra_comun {

// POSIBLEPROVEEDOR_ (NULL without a prospect) and NOMPROVEEDOR: the prospect's name when there is
// one, else the supplier's.
inline void EnlazarPosibleProveedor(db::Statement& st, const TPosibleProveedor& posible, const TProveedor& proveedor) {
  const bool hay = !posible.POSIBLEPROVEEDOR_.empty();
  st.ParamByName("POSIBLEPROVEEDOR_").Set(hay ? Variant(posible.POSIBLEPROVEEDOR_) : Variant::Null());
  st.ParamByName("NOMPROVEEDOR").SetString(hay ? posible.NOMBRE : proveedor.NOMBRE);
}

}  // namespace pedido_compra_comun
