// The code a numbering proposes over a fresh table that holds the given codes.
#pragma once

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "support/test_database.h"

namespace testing_support {

template <class F>
int CodigoPropuesto(const std::string& tabla, const std::string& columna, const std::vector<int>& codigos,
                    F&& proponer) {
  TestDatabase tdb;
  {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    for (int codigo : codigos) {
      s.SetSql("INSERT INTO " + tabla + " (" + columna + ") VALUES (:CODIGO)");
      s.ParamByName("CODIGO").SetInteger(codigo);
      s.ExecQuery();
    }
    if (tr.InTransaction()) tr.Commit();
  }
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  return proponer(q);
}

}  // namespace testing_support
