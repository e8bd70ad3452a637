// Reading and writing a test database in one committed step, for the customers' tests.
#pragma once

#include <string>

#include "platform/db/query.h"
#include "support/test_database.h"

namespace testing_support {

// The first column of every row the query gives, each followed by ";" ("NULL" for a NULL).
inline std::string Filas(TestDatabase& tdb, const std::string& sql) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql(sql);
  q.Open();
  std::string out;
  for (q.First(); !q.Eof(); q.Next()) out += (q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString()) + ";";
  return out;
}

// Runs `escribir` with a statement of its own transaction, commits, and answers what it answered.
template <class F>
int Escribir(TestDatabase& tdb, F&& escribir) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  const int rows = escribir(s);
  tr.Commit();
  return rows;
}

}  // namespace testing_support
