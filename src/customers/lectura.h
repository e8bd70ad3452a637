// Reading a customer-side record from a joined row: each column only when the row has it.
#pragma once

#include <string>
#include <string_view>

#include "foundation/columnas_detalle.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"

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

namespace clientes {

// Walks the codes of an open query (first column, ascending) counting from `primero` and answers
// the first number below a code read, or the count reached when the codes run out; never more
// than `tope`. A code that is not above the count moves it on, so a code below `primero` still
// takes a turn. Closes the query.
inline int PrimerHueco(db::Query& codigos, int primero, int tope) {
  int i = primero;
  for (codigos.First(); !codigos.Eof() && i < tope; codigos.Next(), ++i)
    if (i < codigos.Fields(0).AsInteger()) break;
  codigos.Close();
  return i;
}

}  // namespace clientes

namespace clientes {

// Adds columns (", "-separated) and their values to a generated "INSERT ... (cols) VALUES
// (vals)" for what a declaration does not hold.
inline void AnadirAlInsert(std::string& sql, const std::string& columnas, const std::string& valores) {
  sql.insert(sql.find(") VALUES ("), ", " + columnas);
  sql.insert(sql.size() - 1, ", " + valores);
}

}  // namespace clientes
