// What the customer order and the sales quotation share on top of the delivery note: how their
// prospect is bound, and the customer a prospect becomes when its order is served.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "customers/cliente.h"
#include "customers/posible_cliente.h"
#include "foundation/string_utils.h"
#include "platform/date_time.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_queue.h"
#include "platform/notifier.h"
#include "platform/variant.h"
#include "stock_documents/nota_almacen.h"

namespace pedido_cliente_comun {

// The prospect's code, NULL without one.
inline Variant PosibleClienteONulo(const TPosibleCliente& p) {
  return p.POSIBLECLIENTE_ > 0 ? Variant(p.POSIBLECLIENTE_) : Variant::Null();
}

// Gives `cliente` the lowest code in [primero, ultimo] that no customer holds and inserts it; the
// rows inserted. Calls of this process that register customers so take turns (each keeps its
// turn until its transaction ends), so two of them never scan the same free code; a code that
// another process took meanwhile (the insert meets its row) makes it take the next free one.
// Other errors reach the caller.
inline int InsertarClienteConCodigoLibre(TCliente& cliente, db::Statement& statement, db::Query& query,
                                         int primero, int ultimo) {
  db::QueueForRow(statement.transaction(), "CLIENTE nuevo");
  for (int desde = primero;;) {
    cliente.CLIENTE_ = cliente.GetNextCodigoEnRango(query, desde, ultimo);
    try {
      return cliente.Insert(statement);
    } catch (const db::Error& e) {
      if (!(e.IsDuplicateKey() || e.IsLockConflict()) || cliente.CLIENTE_ >= ultimo) throw;
      desde = cliente.CLIENTE_ + 1;
    }
  }
}

}  // namespace pedido_cliente_comun
