// What the customer order and the sales quotation share on top of the delivery note: how their
// prospect is bound.
#pragma once

#include "customers/posible_cliente.h"
#include "platform/variant.h"

namespace pedido_cliente_comun {

// The prospect's code as it is stored: 0 without one.
inline Variant CodigoPosibleCliente(const TPosibleCliente& p) { return Variant(p.POSIBLECLIENTE_); }

}  // namespace pedido_cliente_comun
