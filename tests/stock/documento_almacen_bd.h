// The database fixture of the stock-document tests: a fresh working database, the recorded
// messages, one-value queries and a transaction helper.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "platform/variant.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

class DocumentoAlmacenBd : public ::testing::Test {
 protected:
  // The first column of the first row of `sql` as it is; NULL without rows.
  Variant Valor(const std::string& sql) { return Primero(sql).value_or(Variant::Null()); }
  // The first column of the first row of `sql` as a number: 0 when it is NULL, -1 without rows.
  double Numero(const std::string& sql) {
    const std::optional<Variant> v = Primero(sql);
    return v ? v->ToDouble() : -1;
  }
  // The first column of the first row of `sql` as a whole number (testing_support::Contar: a
  // missing row is an error).
  int Cuenta(const std::string& sql) {
    db::Transaction tr(tdb.database());
    return testing_support::Contar(tr, sql);
  }
  // The first column of the first row of `sql` as a text; "<NULL>" when it is NULL or there is no
  // row.
  std::string Texto(const std::string& sql) {
    const std::optional<Variant> v = Primero(sql);
    return !v || v->IsNull() ? "<NULL>" : v->ToString();
  }
  // Runs `f` in a transaction of its own and commits it.
  void EnTransaccion(const std::function<void(db::Statement&, db::Query&)>& f) {
    db::Transaction tr(tdb.database());
    db::Statement st(tr);
    db::Query q(tr);
    f(st, q);
    if (tr.InTransaction()) tr.Commit();
  }

  testing_support::TestDatabase tdb;
  testing_support::RecordingNotifier avisos;

 private:
  // The first column of the first row of `sql`; nothing without rows.
  std::optional<Variant> Primero(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    if (q.RecordCount() == 0) return std::nullopt;
    return q.Fields(0).AsVariant();
  }
};
