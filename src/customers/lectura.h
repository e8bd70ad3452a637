// Reading a customer-side record from a joined row: each column only when the row has it.
#pragma once

#include <string_view>

#include "foundation/columnas_detalle.h"
#include "platform/db/dataset.h"

namespace clientes {

// Reads the column into `destino` when the dataset has it (NULL gives 0 or an empty text);
// answers whether it was there.
template <class M>
bool LeerSiHay(db::DataSet& ds, std::string_view columna, M& destino) {
  db::Field* f = ds.FindField(columna);
  if (!f) return false;
  columnas_detalle::Leer(destino, *f, Nulo::Nunca, false);
  return true;
}

}  // namespace clientes
