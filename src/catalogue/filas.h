// The last steps of a hand-written statement, shared by the catalogue's business objects: run a
// query or statement whose SQL and parameters are set, and close it.
#pragma once

#include "platform/db/query.h"

namespace filas {

// Opens the query, answers whether it returned a row, closes it.
inline bool Hay(db::Query& q) {
  q.Open();
  const bool hay = q.RecordCount() > 0;
  q.Close();
  return hay;
}

// Runs the statement, closes it, returns the rows it affected.
inline int Ejecutar(db::Statement& s) {
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

}  // namespace filas
