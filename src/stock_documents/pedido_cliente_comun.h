// What the customer order and the sales quotation share on top of the delivery note: how their
// prospect is bound.
#pragma once

#include "customers/posible_cliente.h"
#include "platform/variant.h"

namespace pedido_cliente_comun {

// The prospect's code, NULL without one.
inline Variant PosibleClienteONulo(const TPosibleCliente& p) {
  return p.POSIBLECLIENTE_ > 0 ? Variant(p.POSIBLECLIENTE_) : Variant::Null();
}

}  // namespace pedido_cliente_comun
