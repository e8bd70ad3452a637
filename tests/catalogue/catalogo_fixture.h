// A fresh working database per test with one open transaction and a query and a statement on
// it, the way a server call hands them to the catalogue objects.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

class CatalogoTest : public ::testing::Test {
 public:
  // The rows of a select as "a|b;c|d;" (NULL as <null>), seen by transaction `t`.
  static std::string Filas(db::Transaction& t, const std::string& sql) {
    db::Query v(t);
    v.SetSql(sql);
    v.Open();
    std::string out;
    for (v.First(); v.RecordCount() > 0 && !v.Eof(); v.Next()) {
      for (int i = 0; i < v.FieldCount(); ++i) {
        if (i) out += "|";
        out += v.Fields(i).IsNull() ? "<null>" : v.Fields(i).AsString();
      }
      out += ";";
    }
    return out;
  }
 protected:
  // As the test's own transaction sees them.
  std::string Ver(const std::string& sql) { return Filas(tr, sql); }

  testing_support::TestDatabase tdb{testing_support::Schema::Working};
  testing_support::RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

#define EXPECT_FLAGS(obj, n, m, c)     \
  do {                                 \
    EXPECT_EQ((obj).Nuevo, (n));       \
    EXPECT_EQ((obj).Modificado, (m));  \
    EXPECT_EQ((obj).Cargado, (c));     \
  } while (0)
