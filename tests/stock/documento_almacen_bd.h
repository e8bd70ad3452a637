// The database fixture of the stock-document tests: a fresh working database, the recorded
// messages, one-value queries and a transaction helper.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

class DocumentoAlmacenBd : public ::testing::Test {
 protected:
  // The first column of the first row of `sql` (-1 as a number, "<NULL>" as a text, when there
  // is none or it is NULL).
  double Valor(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? -1 : q.Fields(0).AsDouble();
  }
  int Cuenta(const std::string& sql) { return static_cast<int>(Valor(sql)); }
  std::string Texto(const std::string& sql) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? "<NULL>" : q.Fields(0).AsString();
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
};
