// What the tests of the stock documents share: a fresh database with a recording notifier, work
// run in a committed transaction, documents read back whole and single values read by SQL.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/variant.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/serie.h"

namespace pruebas_almacen {

class DocumentosAlmacenTest : public ::testing::Test {
 protected:
  // Runs `f(statement, query)` in a transaction of its own, committed when still open.
  template <class F>
  void EnTransaccion(F&& f) {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    db::Query q(tr);
    f(st, q);
    if (tr.InTransaction()) tr.Commit();
  }

  // The stored document of the class, series and number, loaded whole.
  template <class T>
  std::unique_ptr<T> Leer(int numero, int serie = 1) {
    auto d = std::make_unique<T>();
    d->Serie->SetSerie(serie);
    d->SetNumero(numero);
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    EXPECT_EQ(d->Select(q), 1);
    return d;
  }

  // The first column of the first row of `sql`; NULL without rows.
  Variant Valor(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    if (q.RecordCount() == 0) return Variant::Null();
    return q.Fields(0).AsVariant();
  }
  int Cuenta(const std::string& sql) { return Valor(sql).ToInt(); }

  testing_support::RecordingNotifier avisos;
  testing_support::TestDatabase tdb;
};

}  // namespace pruebas_almacen
