// The last step of a hand-written query or statement whose SQL and parameters are set: run it,
// take what the caller wants to know, close it.
#pragma once

#include <stdexcept>

#include "platform/db/query.h"

namespace db {

// Opens the query and answers whether it returned a row; the query is closed afterwards.
// REQUIRES: its SQL and parameters are set. Throws db::Error as Open does.
inline bool AnyRow(Query& q) {
  q.Open();
  const bool any = q.RecordCount() > 0;
  q.Close();
  return any;
}

// The same for a statement that selects.
inline bool AnyRow(Statement& s) {
  s.ExecQuery();
  const bool any = s.RecordCount() > 0;
  s.Close();
  return any;
}

// Runs the statement and returns the rows it inserted, updated or deleted; the statement is
// closed afterwards. REQUIRES: its SQL and parameters are set. Throws db::Error as ExecQuery does.
inline int ExecuteAndClose(Statement& s) {
  s.ExecQuery();
  const int rows = s.RowsAffected();
  s.Close();
  return rows;
}

// The transaction of a row read by a query or statement, for the further reads that row leads
// to. Throws std::invalid_argument for a dataset of any other kind.
inline Transaction& TransactionOf(DataSet& row) {
  if (auto* command = dynamic_cast<SqlCommand*>(&row)) return command->transaction();
  throw std::invalid_argument("the row does not come from a database query");
}

}  // namespace db
