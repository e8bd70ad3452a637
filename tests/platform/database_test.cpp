#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <optional>
#include <vector>

#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/event_listener.h"
#include "platform/db/filas_retenidas.h"
#include "platform/db/lectura_confirmada.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/row_queue.h"
#include "platform/db/savepoint.h"
#include "platform/memory_budget.h"
#include "support/generado.h"
#include "support/hasta.h"
#include "support/movimientos_a_la_vez.h"
#include "support/test_database.h"

using testing_support::Schema;
using testing_support::TestDatabase;

namespace {

class DatabaseLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(R"(
      CREATE TABLE ALLTYPES (
        ID INTEGER NOT NULL PRIMARY KEY,
        S SMALLINT, I INTEGER, B BIGINT, D DOUBLE PRECISION, N NUMERIC(15,2), DC DECIMAL(18,4),
        C CHAR(4), V VARCHAR(40), DT DATE, TM TIME, TS TIMESTAMP,
        BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY);
      CREATE TABLE ITEMS (CODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER);
      CREATE GENERATOR GEN_TEST;
    )");
  }
  TestDatabase tdb{Schema::Empty};
};

TEST_F(DatabaseLayer, EveryTypeRoundTripsIncludingNull) {
  db::Transaction tr(tdb.database());
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>(i % 256);
  const TDateTime ts = TDateTime::FromParts(2026, 12, 13, 14, 5, 6, 789);
  {
    db::Statement s(tr);
    s.SetSql("INSERT INTO ALLTYPES VALUES (:ID, :S, :I, :B, :D, :N, :DC, :C, :V, :DT, :TM, :TS, :BT, :BB)");
    s.ParamByName("ID") = 1;
    s.ParamByName("s") = -12;
    s.ParamByName("I") = 2000000000;
    s.ParamByName("B") = int64_t{9000000000000};
    s.ParamByName("D") = 1.25;
    s.ParamByName("N") = 10.555;  // numeric(15,2) rounds half away from zero
    s.ParamByName("DC") = "3.1416";
    s.ParamByName("C") = "ab";
    s.ParamByName("V") = "Añade ñ — ünïcode";
    s.ParamByName("DT") = TDateTime::FromParts(2026, 1, 2);
    s.ParamByName("TM") = TDateTime::FromParts(1899, 12, 30, 23, 59, 58);
    s.ParamByName("TS") = ts;
    s.ParamByName("BT") = "texto largo ñ";
    s.ParamByName("BB").SetBlob(binary);
    s.ExecQuery();
    EXPECT_EQ(s.RowsAffected(), 1);
    s.SetSql("INSERT INTO ALLTYPES (ID) VALUES (:ID)");
    s.ParamByName("ID") = 2;
    s.ExecQuery();
  }
  db::Query q(tr);
  q.SetSql("SELECT * FROM ALLTYPES ORDER BY ID");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("s").AsInteger(), -12);
  EXPECT_EQ(q.FieldByName("I").AsInteger(), 2000000000);
  EXPECT_EQ(q.FieldByName("B").AsInt64(), 9000000000000);
  EXPECT_DOUBLE_EQ(q.FieldByName("D").AsDouble(), 1.25);
  EXPECT_DOUBLE_EQ(q.FieldByName("N").AsDouble(), 10.56);
  EXPECT_DOUBLE_EQ(q.FieldByName("DC").AsDouble(), 3.1416);
  EXPECT_EQ(q.FieldByName("C").AsString(), "ab  ");
  EXPECT_EQ(q.FieldByName("V").AsString(), "Añade ñ — ünïcode");
  EXPECT_EQ(q.FieldByName("DT").AsDateTime().FormatDate(), "02/01/2026");
  EXPECT_EQ(q.FieldByName("TM").AsDateTime().FormatTime(), "23:59:58");
  EXPECT_EQ(q.FieldByName("TS").AsDateTime().Decode().millisecond, 789);
  EXPECT_EQ(q.FieldByName("TS").AsDateTime().FormatDateTime(), "13/12/2026 14:05:06");
  EXPECT_EQ(q.FieldByName("BT").AsString(), "texto largo ñ");
  EXPECT_EQ(q.FieldByName("BB").AsString(), binary);
  EXPECT_EQ(q.FieldByName("N").AsVariant().kind(), Variant::Kind::Double);
  EXPECT_EQ(q.FieldByName("I").AsVariant().kind(), Variant::Kind::Integer);

  q.Next();
  for (const char* col : {"S", "I", "B", "D", "N", "DC", "C", "V", "DT", "TM", "TS", "BT", "BB"}) {
    SCOPED_TRACE(col);
    EXPECT_TRUE(q.FieldByName(col).IsNull());
    EXPECT_EQ(q.FieldByName(col).AsString(), "");
    EXPECT_EQ(q.FieldByName(col).AsInteger(), 0);
    EXPECT_TRUE(q.FieldByName(col).AsVariant().IsNull());
  }
  // NULL in: an unassigned or explicitly null parameter stores NULL.
  db::Statement u(tr);
  u.SetSql("UPDATE ALLTYPES SET V = :V, I = :I WHERE ID = 1");
  u.ParamByName("V").SetNull();
  u.ExecQuery();
  q.Open();
  EXPECT_TRUE(q.FieldByName("V").IsNull());
  EXPECT_TRUE(q.FieldByName("I").IsNull());
}

TEST_F(DatabaseLayer, RepeatedParameterNameBindsEveryPlace) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A1', 'A1', 1); INSERT INTO ITEMS VALUES ('B2', 'X', 2);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT CODE FROM ITEMS WHERE CODE = :K OR NAME = :K");
  EXPECT_EQ(q.ParamCount(), 1);
  q.ParamByName("k") = "A1";
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  // A colon inside a quoted text is not a parameter.
  q.SetSql("SELECT ':NOPARAM' AS T, CODE FROM ITEMS WHERE CODE = :CODE");
  EXPECT_EQ(q.ParamCount(), 1);
  q.ParamByName("CODE") = "B2";
  q.Open();
  EXPECT_EQ(q.FieldByName("T").AsString(), ":NOPARAM");
  EXPECT_THROW(q.ParamByName("MISSING"), db::Error);
}

TEST_F(DatabaseLayer, RepeatedColumnNamesGetNumberedSuffixes) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A1', 'N', 1);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT A.CODE, B.CODE, C.CODE, A.QTY FROM ITEMS A, ITEMS B, ITEMS C");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 4);
  EXPECT_EQ(q.Fields(0).name(), "CODE");
  EXPECT_EQ(q.Fields(1).name(), "CODE1");
  EXPECT_EQ(q.Fields(2).name(), "CODE2");
  EXPECT_EQ(q.FieldByName("code2").AsString(), "A1");
  EXPECT_EQ(q.FindField("NOPE"), nullptr);
  EXPECT_THROW(q.FieldByName("NOPE"), db::Error);
  // Names are told apart without regard to case, a suffixed name included.
  q.Close();
  q.SetSql(R"(SELECT A.CODE, B.CODE AS "code1", C.CODE, A.QTY AS "Code3" FROM ITEMS A, ITEMS B, ITEMS C)");
  q.Open();
  ASSERT_EQ(q.FieldCount(), 4);
  EXPECT_EQ(q.Fields(1).name(), "code1");
  EXPECT_EQ(q.Fields(2).name(), "CODE2");
  EXPECT_EQ(q.Fields(3).name(), "Code3");
}

TEST_F(DatabaseLayer, NavigationOverNoneOneAndManyRows) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT CODE FROM ITEMS ORDER BY CODE");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.Bof());
  EXPECT_TRUE(q.IsEmpty());
  q.Last();
  EXPECT_TRUE(q.Eof());
  EXPECT_THROW(q.FieldByName("CODE").AsString(), db::Error);

  db::Statement ins(tr);
  ins.SetSql("INSERT INTO ITEMS (CODE) VALUES (:C)");
  ins.ParamByName("C") = "001";
  ins.ExecQuery();
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_FALSE(q.Eof());
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "001");

  for (int i = 2; i <= 50; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%03d", i);
    ins.ParamByName("C") = code;
    ins.ExecQuery();
  }
  q.Open();
  EXPECT_EQ(q.RecordCount(), 50);
  int seen = 0;
  while (!q.Eof()) {
    ++seen;
    q.Next();
  }
  EXPECT_EQ(seen, 50);
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "050");
  q.Prior();
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "049");
  q.First();
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "001");
  q.Prior();
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "001");
  q.Last();
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "050");
}

// Long results fill large row blocks, which a query lets go for the next one to fill: every query
// reads its own rows, whether it runs after another or beside others on other threads, and a
// query's rows stay its own while others open and close theirs.
TEST_F(DatabaseLayer, LongResultsReadTheirOwnRowsWhileOthersTakeAndLetGoRowBlocks) {
  constexpr int kRows = 20000;
  tdb.Exec(
      "SET TERM ^ ;\n"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kRows) + ") DO BEGIN"
      " INSERT INTO ITEMS VALUES ('C' || :I, RPAD('Articulo ' || :I || ' ', 40, '.'), :I); I = I + 1;"
      " END END^\n"
      "SET TERM ; ^\n");
  // Opens the rows from `desde` on, in `orden`, and counts those that do not read as written.
  auto abrir = [](db::Query& q, int desde, const char* orden) {
    q.SetSql(std::string("SELECT QTY, NAME, CODE FROM ITEMS WHERE QTY >= :DESDE ORDER BY QTY ") + orden);
    q.ParamByName("DESDE").SetInteger(desde);
    q.Open();
  };
  auto errores = [](db::Query& q, int desde, bool subiendo) {
    int malas = q.RecordCount() == kRows - desde ? 0 : 1;
    int n = 0;
    for (q.First(); !q.Eof(); q.Next(), ++n) {
      const int i = subiendo ? desde + n : kRows - 1 - n;
      std::string nombre = "Articulo " + std::to_string(i) + " ";
      nombre.resize(40, '.');
      if (q.Fields(0).AsInteger() != i || q.Fields(1).AsString() != nombre ||
          q.Fields(2).AsString() != "C" + std::to_string(i))
        ++malas;
    }
    return malas;
  };

  db::Transaction tr(tdb.database());
  db::Query primera(tr), segunda(tr);
  abrir(primera, 0, "DESC");
  abrir(segunda, 1000, "");
  EXPECT_EQ(errores(primera, 0, false), 0);
  primera.Close();
  abrir(primera, 5000, "");  // takes the blocks it let go, while the second holds its own
  EXPECT_EQ(errores(segunda, 1000, true), 0);
  EXPECT_EQ(errores(primera, 5000, true), 0);

  std::vector<std::thread> hilos;
  std::atomic<int> malas{0};
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([&, h] {
      auto d = tdb.AttachAgain();
      db::Transaction propia(*d);
      for (int vuelta = 0; vuelta < 5; ++vuelta) {
        db::Query q(propia);
        const int desde = (h * 5 + vuelta) * 500;
        const bool subiendo = (h + vuelta) % 2 == 0;
        abrir(q, subiendo ? desde : 0, subiendo ? "" : "DESC");
        malas += errores(q, subiendo ? desde : 0, subiendo);
      }
    });
  for (std::thread& t : hilos) t.join();
  EXPECT_EQ(malas.load(), 0);
}

TEST_F(DatabaseLayer, LocateOnOneAndSeveralColumns) {
  tdb.Exec(
      "INSERT INTO ITEMS VALUES ('A', 'Pan', 1); INSERT INTO ITEMS VALUES ('B', 'Pan', 2);"
      "INSERT INTO ITEMS VALUES ('C', 'Vino', 2);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT * FROM ITEMS ORDER BY CODE");
  q.Open();
  EXPECT_TRUE(q.Locate("NAME;QTY", {Variant("Pan"), Variant(2)}));
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "B");
  EXPECT_TRUE(q.Locate("CODE", Variant("C")));
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_FALSE(q.Locate("CODE", Variant("c")));  // exact, case-sensitive
  EXPECT_EQ(q.RecNo(), 2);
  EXPECT_TRUE(q.Locate("QTY", Variant("1")));
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "A");
}

TEST_F(DatabaseLayer, TextKeyBindsToIntegerColumn) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  s.SetSql("INSERT INTO ALLTYPES (ID, V) VALUES (:ID, 'x')");
  s.ParamByName("ID") = "7";
  s.ExecQuery();
  db::Query q(tr);
  q.SetSql("SELECT ID FROM ALLTYPES WHERE ID = :K");
  q.ParamByName("K") = "7";
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("ID").AsVariant(), Variant(7));
  q.ParamByName("K") = "";
  EXPECT_THROW(q.Open(), db::Error);  // empty text is no integer: the engine's conversion error
}

TEST_F(DatabaseLayer, SecondNoWaitWriterGetsLockConflictAndNothingHalfWritten) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A', 'Pan', 1);");
  auto other = tdb.AttachAgain();
  db::Transaction t1(tdb.database());
  db::Transaction t2(*other);
  db::Statement u1(t1);
  u1.SetSql("UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'A'");
  u1.ExecQuery();
  db::Statement u2(t2);
  u2.SetSql("UPDATE ITEMS SET QTY = QTY + 10, NAME = 'Half' WHERE CODE = 'A'");
  try {
    u2.ExecQuery();
    FAIL() << "the second writer should have failed";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what() << " code " << e.code();
  }
  t2.Rollback();
  t1.Commit();
  db::Transaction t3(tdb.database());
  db::Query q(t3);
  q.SetSql("SELECT QTY, NAME FROM ITEMS");
  q.Open();
  EXPECT_EQ(q.FieldByName("QTY").AsInteger(), 2);
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Pan");
}

int CountItems(db::Transaction& tr) {
  db::Query q(tr);
  q.SetSql("SELECT COUNT(*) AS N FROM ITEMS");
  q.Open();
  return q.FieldByName("N").AsInteger();
}

void InsertItem(db::Transaction& tr, const std::string& code) {
  db::Statement s(tr);
  s.SetSql("INSERT INTO ITEMS (CODE) VALUES (:CODE)");
  s.ParamByName("CODE") = code;
  s.ExecQuery();
}

TEST_F(DatabaseLayer, SavepointUndoesOnlyWhatFollowsItUnlessReleased) {
  db::Transaction tr(tdb.database());
  InsertItem(tr, "BEFORE");
  {
    db::Savepoint undone(tr);
    InsertItem(tr, "UNDONE");
    {
      db::Savepoint kept(tr);  // nested inside the outer one
      InsertItem(tr, "KEPT");
      kept.Release();
      kept.Release();  // a second release does nothing
    }
    EXPECT_EQ(CountItems(tr), 3);
  }  // left without Release, as when an error escapes
  EXPECT_EQ(CountItems(tr), 1);
  {
    db::Savepoint released(tr);
    InsertItem(tr, "AFTER");
    released.Release();
  }
  tr.Commit();
  db::Transaction check(tdb.database());
  EXPECT_EQ(CountItems(check), 2);  // BEFORE and AFTER
}

// A save point left open when its transaction ends ended with it: leaving its scope afterwards
// starts nothing on the transaction, whether it committed or rolled back.
TEST_F(DatabaseLayer, ASavepointWhoseTransactionEndedLeavesItsScopeTouchingNothing) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    db::Transaction tr(tdb.database());
    {
      db::Savepoint sp(tr);
      InsertItem(tr, commit ? "C" : "R");
      if (commit) tr.Commit();
      else tr.Rollback();
    }
    EXPECT_FALSE(tr.InTransaction());
    db::Transaction check(tdb.database());
    EXPECT_EQ(CountItems(check), 1);
  }
}

TEST_F(DatabaseLayer, LockRetryWaitsForTheHolderOnlyWhereItCanClear) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A', 'Pan', 1);");
  auto other = tdb.AttachAgain();
  constexpr std::chrono::milliseconds kWait{3000};
  const auto update = [&](db::Transaction& tr) {
    db::Statement s(tr);
    s.SetSql("UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'A'");
    return db::RetryIfLocked(tr, [&] {
      s.ExecQuery();
      return s.RowsAffected();
    }, kWait);
  };
  db::Transaction holder(tdb.database());
  update(holder);

  // Read committed: the holder commits after a moment and the retry then gets through.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.Commit();
  });
  db::Transaction waiting(*other);
  EXPECT_EQ(update(waiting), 1);
  release.join();
  waiting.Commit();

  // Snapshot: a conflict never clears there, so it comes back before the wait has passed.
  db::Transaction holder2(tdb.database());
  update(holder2);
  db::Transaction::Options snapshot;
  snapshot.isolation = db::Transaction::Isolation::Snapshot;
  db::Transaction blocked(*other, snapshot);
  const auto start = std::chrono::steady_clock::now();
  try {
    update(blocked);
    FAIL() << "the snapshot writer should have met the lock";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWait);
  blocked.Rollback();
  holder2.Rollback();
}

// A statement waiting for a row another transaction holds says so while it waits, naming the
// holder's transaction as the engine does; the engine's monitoring tables then tell whose it is
// (here an attachment of this very process), and the wait is gone once the holder commits.
TEST_F(DatabaseLayer, AWaitForAHeldRowNamesTheTransactionThatHoldsIt) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('H', 'Pan', 1);");
  auto other = tdb.AttachAgain();
  db::Transaction holder(tdb.database());
  db::Statement hold(holder);
  hold.SetSql("UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'H'");
  hold.ExecQuery();
  db::Statement id(holder);
  id.SetSql("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
  id.ExecQuery();
  const int64_t holding = id.Int64At(0);
  id.Close();
  EXPECT_TRUE(db::FilasEsperadas().empty());

  std::atomic<int> changed{-1};
  std::thread waiter([&] {
    db::Transaction waiting(*other);
    db::Statement s(waiting);
    s.SetSql("UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'H'");
    changed = db::RetryIfLocked(waiting, [&] {
      s.ExecQuery();
      return s.RowsAffected();
    }, std::chrono::minutes(2));
    waiting.Commit();
  });
  ASSERT_TRUE(testing_support::Hasta([] { return !db::FilasEsperadas().empty(); }));
  const std::vector<db::FilaEsperada> filas = db::FilasEsperadas();
  ASSERT_EQ(filas.size(), 1u);
  EXPECT_EQ(filas[0].holder, holding);
  EXPECT_EQ(filas[0].database.database, tdb.database().settings().database);
  const std::optional<db::QuienRetiene> quien = db::QuienRetieneLaTransaccion(filas[0].database, holding);
  ASSERT_TRUE(quien);
  EXPECT_TRUE(quien->esteProceso) << quien->Texto(holding);
  EXPECT_NE(quien->Texto(holding).find("la transacción " + std::to_string(holding) + " de "), std::string::npos);
  EXPECT_EQ(changed.load(), -1) << "the wait ended before the holder did";

  holder.Commit();
  waiter.join();
  EXPECT_EQ(changed.load(), 1);
  EXPECT_TRUE(db::FilasEsperadas().empty());
  EXPECT_FALSE(db::QuienRetieneLaTransaccion(filas[0].database, holding)) << "an ended transaction holds nothing";
  EXPECT_EQ(db::TransaccionQueRetiene("lock conflict on no wait transaction\n-concurrent transaction number is 4711"),
            4711);
  EXPECT_EQ(db::TransaccionQueRetiene("lock conflict on no wait transaction"), 0);
}

// A statement run through RetryIfLocked on a row another transaction erases and commits while
// the statement waits for it: whichever way the engine reports the meeting (a lock conflict, or
// the row passed over as "no current record" or "cannot update erased record"), the statement
// runs again over what was committed and finds no row, instead of failing with the engine's
// text. Several rounds, so that the commit falls at every moment of the wait; each asserts only
// what holds whenever it falls.
TEST_F(DatabaseLayer, AStatementOnARowErasedWhileItWaitsRunsAgainOverWhatWasCommitted) {
  struct Caso {
    const char* regla;
    const char* sql;
    bool selecciona;  // a select that locks: the rows it returns count
  };
  const Caso casos[] = {
      {"update of the row by its key", "UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'E'", false},
      {"update of the version it read", "UPDATE ITEMS SET CODE = CODE WHERE CODE = 'E' AND RDB$RECORD_VERSION > 0",
       false},
      {"select that locks the row", "SELECT QTY FROM ITEMS WHERE CODE = 'E' WITH LOCK", true},
  };
  auto other = tdb.AttachAgain();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    for (int ronda = 0; ronda < 30; ++ronda) {
      tdb.Exec("INSERT INTO ITEMS VALUES ('E', 'Pan', 1);");
      db::Transaction borra(tdb.database());
      db::Statement b(borra);
      b.SetSql("DELETE FROM ITEMS WHERE CODE = 'E'");
      ASSERT_EQ(db::ExecuteAndClose(b), 1);
      db::Transaction espera(*other);
      db::Statement s(espera);
      s.SetSql(c.sql);
      std::atomic<bool> empezada{false};
      std::thread confirma([&] {
        while (!empezada) std::this_thread::yield();
        for (int i = 0; i < ronda % 5; ++i) std::this_thread::yield();
        borra.Commit();
      });
      int filas = -1;
      std::string fallo;
      try {
        filas = db::RetryIfLocked(espera, [&] {
          empezada = true;
          s.ExecQuery();
          const int n = c.selecciona ? s.RecordCount() : s.RowsAffected();
          s.Close();
          return n;
        }, std::chrono::milliseconds(60000));
      } catch (const db::Error& e) {
        fallo = e.what();
      }
      confirma.join();
      espera.Commit();
      EXPECT_EQ(fallo, "") << "round " << ronda;
      EXPECT_EQ(filas, 0) << "round " << ronda;
    }
  }
}

// What a statement run through the retries meets on each run, in order.
enum class Encuentro { Hecho, Conflicto, SinFila, Borrada, OtroFallo };

db::Error FalloDe(Encuentro e) {
  switch (e) {
    case Encuentro::Conflicto: return db::Error("lock conflict on no wait transaction", isc_lock_conflict);
    case Encuentro::SinFila: return db::Error("no current record for fetch operation", isc_no_cur_rec);
    case Encuentro::Borrada: return db::Error("cannot update erased record\nUPDATE ITEMS SET QTY = 1", isc_random);
    default: return db::Error("violation of PRIMARY or UNIQUE KEY", isc_unique_key_violation);
  }
}

// One run of each kind of meeting through RetryIfLocked: read committed, a conflict and a row
// passed over (either text) run again; any other failure comes back at once; under snapshot
// nothing runs again.
TEST_F(DatabaseLayer, LockRetryRunsAgainWhatMetALockOrARowPassedOverAndNothingElse) {
  struct Caso {
    const char* regla;
    Encuentro primero;
    bool instantanea;
    int pasesEsperados;  // the second run succeeds with 7
    bool vuelveElFallo;
  };
  const Caso casos[] = {
      {"lock conflict", Encuentro::Conflicto, false, 2, false},
      {"no current record", Encuentro::SinFila, false, 2, false},
      {"cannot update erased record", Encuentro::Borrada, false, 2, false},
      {"another failure", Encuentro::OtroFallo, false, 1, true},
      {"snapshot, lock conflict", Encuentro::Conflicto, true, 1, true},
      {"snapshot, row passed over", Encuentro::SinFila, true, 1, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    db::Transaction::Options opciones;
    if (c.instantanea) opciones.isolation = db::Transaction::Isolation::Snapshot;
    db::Transaction tr(tdb.database(), opciones);
    int pases = 0;
    const auto sentencia = [&] {
      if (pases++ == 0) throw FalloDe(c.primero);
      return 7;
    };
    if (c.vuelveElFallo) {
      EXPECT_THROW(db::RetryIfLocked(tr, sentencia), db::Error);
    } else {
      EXPECT_EQ(db::RetryIfLocked(tr, sentencia), 7);
    }
    EXPECT_EQ(pases, c.pasesEsperados);
  }
}

// Generated runs of RetryIfLocked and UpdateExistingRow over any sequence of meetings, against a
// model of what each must do: RetryIfLocked runs again every conflict and row passed over (read
// committed) and returns the first result or failure that is neither; UpdateExistingRow runs
// conflicts again but asks whether the row is still there after a row passed over or a 0, and
// answers 0 once it is not. Under snapshot the first failure comes back. No wait runs out.
TEST_F(DatabaseLayer, GeneratedRunsOfTheRetriesFollowTheirModel) {
  testing_support::ComprobarGenerado(
      [&] {
        const auto encuentros = *rc::gen::container<std::vector<Encuentro>>(
            rc::gen::element(Encuentro::Hecho, Encuentro::Conflicto, Encuentro::SinFila, Encuentro::Borrada,
                             Encuentro::OtroFallo));
        const auto resultados = *rc::gen::container<std::vector<int>>(rc::gen::inRange(0, 3));
        const auto sigue = *rc::gen::container<std::vector<bool>>(rc::gen::arbitrary<bool>());
        const bool instantanea = *rc::gen::arbitrary<bool>();
        const bool existente = *rc::gen::arbitrary<bool>();
        db::Transaction::Options opciones;
        if (instantanea) opciones.isolation = db::Transaction::Isolation::Snapshot;
        db::Transaction tr(tdb.database(), opciones);
        // Past the generated meetings every run succeeds, and the row stays.
        size_t pases = 0, preguntas = 0;
        const auto encuentro = [&](size_t i) { return i < encuentros.size() ? encuentros[i] : Encuentro::Hecho; };
        const auto resultado = [&](size_t i) { return i < resultados.size() ? resultados[i] : 1; };
        const auto sentencia = [&] {
          const size_t i = pases++;
          if (encuentro(i) != Encuentro::Hecho) throw FalloDe(encuentro(i));
          return resultado(i);
        };
        const auto existe = [&] {
          const size_t i = preguntas++;
          return i < sigue.size() ? static_cast<bool>(sigue[i]) : true;
        };
        // The model.
        size_t pasesModelo = 0, preguntasModelo = 0;
        std::optional<int> esperado;  // empty: a failure comes back
        const auto pregunta = [&] {
          const size_t p = preguntasModelo++;
          return p < sigue.size() ? static_cast<bool>(sigue[p]) : true;
        };
        for (;;) {
          const size_t i = pasesModelo++;
          const Encuentro e = encuentro(i);
          const bool pasada = e == Encuentro::SinFila || e == Encuentro::Borrada;
          if (e == Encuentro::OtroFallo) break;
          if (!existente) {
            if (e == Encuentro::Hecho) esperado = resultado(i);
            if (e == Encuentro::Hecho || instantanea) break;
            continue;
          }
          if (e == Encuentro::Conflicto) {
            if (instantanea) break;
            continue;
          }
          if (!pasada && resultado(i) != 0) {
            esperado = resultado(i);
            break;
          }
          if (!pregunta()) {
            esperado = 0;
            break;
          }
        }
        std::optional<int> obtenido;
        try {
          obtenido = existente ? db::UpdateExistingRow(tr, sentencia, existe, std::chrono::hours(1))
                               : db::RetryIfLocked(tr, sentencia, std::chrono::hours(1));
        } catch (const db::Error&) {
        }
        RC_ASSERT(obtenido == esperado);
        RC_ASSERT(pases == pasesModelo);
        RC_ASSERT(preguntas == preguntasModelo);
      },
      testing_support::ParametrosFijos(200, 30));
}

// Removing until nothing is left: a pass that the engine reported done, or failed as passed over,
// while something is still there runs again; once the wait has passed with something left it
// says so; any other failure comes back at once.
TEST(RemoveUntilNoneLeft, RemovesAgainWhatWasPassedOverAndSaysWhenSomethingStays) {
  struct Caso {
    const char* regla;
    std::vector<int> pasadas;  // what each pass does: 0 removes, 1 passes over silently, 2 fails as passed over
    int pasesEsperados;
    bool resultado;
  };
  const Caso casos[] = {
      {"removed at once", {0}, 1, true},
      {"passed over silently, then removed", {1, 1, 0}, 3, true},
      {"failed as passed over, then removed", {2, 0}, 2, true},
  };
  for (const Caso& c : casos) {
    int pases = 0;
    bool queda = true;
    const bool hecho = db::RemoveUntilNoneLeft(
        [&] {
          const int paso = c.pasadas[static_cast<size_t>(std::min<int>(pases++, static_cast<int>(c.pasadas.size()) - 1))];
          if (paso == 2) throw db::Error("no current record for fetch operation", isc_no_cur_rec);
          if (paso == 0) queda = false;
        },
        [&] { return queda; });
    EXPECT_EQ(hecho, c.resultado) << c.regla;
    EXPECT_EQ(pases, c.pasesEsperados) << c.regla;
  }
  // Something that stays: false once the wait has passed, after several passes.
  int pases = 0;
  EXPECT_FALSE(db::RemoveUntilNoneLeft([&] { ++pases; }, [] { return true; }, std::chrono::milliseconds(20)));
  EXPECT_GT(pases, 1);
  // Another failure comes back at once.
  pases = 0;
  EXPECT_THROW(db::RemoveUntilNoneLeft(
                   [&] {
                     ++pases;
                     throw db::Error("violation of PRIMARY or UNIQUE KEY", isc_unique_key_violation);
                   },
                   [] { return true; }),
               db::Error);
  EXPECT_EQ(pases, 1);
}

// An update of an existing row that the engine passed over: while the row is still there the
// update runs again; once it is gone (removed by the transaction that was changing it) the update
// changed nothing and answers 0, whichever way the engine reported the loss; any other failure
// comes back at once.
TEST_F(DatabaseLayer, AnUpdatedRowPassedOverThatIsGoneAnswersNothingChanged) {
  const db::Error sinFila("no current record for fetch operation", isc_no_cur_rec);
  const db::Error borrada("cannot update erased record\nUPDATE ITEMS SET QTY = QTY + 1", isc_random);
  const db::Error otra("violation of PRIMARY or UNIQUE KEY", isc_unique_key_violation);
  const db::Error otroTexto("some other failure", isc_random);
  struct Caso {
    const char* regla;
    const db::Error* fallo;  // what the first run fails with
    bool sigue;              // the row is still there after it
    int pasesEsperados;
    int resultado;  // -1: the failure comes back
  };
  const Caso casos[] = {
      {"lost as no current record, row gone", &sinFila, false, 1, 0},
      {"lost as erased, row gone", &borrada, false, 1, 0},
      {"lost as no current record, row there: runs again", &sinFila, true, 2, 1},
      {"lost as erased, row there: runs again", &borrada, true, 2, 1},
      {"another failure, row gone", &otra, false, 1, -1},
      {"another text of the generic code, row gone", &otroTexto, false, 1, -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    db::Transaction tr(tdb.database());
    int pases = 0;
    const auto actualizar = [&] {
      if (pases++ == 0) throw *c.fallo;
      return 1;
    };
    const auto existe = [&] { return c.sigue; };
    if (c.resultado < 0) {
      EXPECT_THROW(db::UpdateExistingRow(tr, actualizar, existe), db::Error);
    } else {
      EXPECT_EQ(db::UpdateExistingRow(tr, actualizar, existe), c.resultado);
    }
    EXPECT_EQ(pases, c.pasesEsperados);
  }
}

// Relative updates of one row from several connections at once, each run through
// ExecuteOnExistingRow with the key it updates: every one changes the row and counts once. The
// same update of a row that is not there changes nothing and answers 0.
TEST_F(DatabaseLayer, RelativeUpdatesOfAnExistingRowFromSeveralConnectionsAllCount) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A', 'Pan', 0);");
  auto sumar = [](db::Transaction& tr, const char* code) {
    db::Statement s(tr);
    s.SetSql("UPDATE ITEMS SET QTY = QTY + :N WHERE CODE = :CODE");
    s.ParamByName("N").SetInteger(1);
    s.ParamByName("CODE").SetString(code);
    return db::ExecuteOnExistingRow(s, "SELECT 1 FROM ITEMS WHERE CODE = :CODE");
  };
  const auto r = testing_support::MoverALaVez(tdb, 150, [&](int, db::Database& conexion, int) {
    db::Transaction tr(conexion);  // read committed, no wait
    const bool conFila = sumar(tr, "A") == 1;
    tr.Commit();
    return conFila;
  });
  EXPECT_EQ(r.sinFila, 0);
  // A writer starved of its lock wait on an overloaded machine is refused and stores nothing.
  EXPECT_LE(r.fallos, 12) << r.primerFallo;
  db::Transaction tr(tdb.database());
  EXPECT_EQ(sumar(tr, "NADA"), 0);
  db::Query q(tr);
  q.SetSql("SELECT QTY FROM ITEMS WHERE CODE = 'A'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), r.guardados);
}

// Writers of one busy row that queue for it first each meet the row after their predecessor has
// ended: under no wait, with no retry at all, none of them meets a lock conflict, and every
// committed increment is counted once.
TEST_F(DatabaseLayer, RowQueueLetsTheWritersOfOneRowInOneAtATime) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A', 'Pan', 0);");
  constexpr int kThreads = 6, kEach = 20;
  std::atomic<int> committed{0}, failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kThreads; ++w)
    writers.emplace_back([&, w] {
      auto own = tdb.AttachAgain();
      for (int n = 0; n < kEach; ++n) {
        db::Transaction tr(*own);  // read committed, no wait
        try {
          db::QueueForRow(tr, "ITEMS A");
          db::Statement s(tr);
          s.SetSql("UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'A'");
          s.ExecQuery();
          // Some writers give up their change, some leave it to the destructor: both end the turn.
          if ((w + n) % 7 == 0) {
            tr.Rollback();
          } else if ((w + n) % 11 == 0) {
            continue;
          } else {
            tr.Commit();
            ++committed;
          }
        } catch (const db::Error& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  db::Transaction check(tdb.database());
  db::Query q(check);
  q.SetSql("SELECT QTY FROM ITEMS WHERE CODE = 'A'");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), committed.load());
}

TEST_F(DatabaseLayer, RowQueueWaitsForTheHolderPassesItsOwnThreadAndGivesUpCleanly) {
  auto other = tdb.AttachAgain();
  db::Transaction holder(tdb.database());
  db::QueueForRow(holder, "ITEMS A");

  // The holder's own thread passes through another transaction: it would otherwise wait for itself.
  db::Transaction same(*other);
  EXPECT_NO_THROW(db::QueueForRow(same, "ITEMS A", std::chrono::milliseconds(50)));
  same.Rollback();
  // Another row is another queue.
  db::Transaction elsewhere(*other);
  EXPECT_NO_THROW(db::QueueForRow(elsewhere, "ITEMS B", std::chrono::milliseconds(50)));
  elsewhere.Rollback();

  // Another thread gives up after its wait with a lock conflict, and leaves no place behind.
  std::thread impatient([&] {
    auto own = tdb.AttachAgain();
    db::Transaction tr(*own);
    try {
      db::QueueForRow(tr, "ITEMS A", std::chrono::milliseconds(50));
      ADD_FAILURE() << "the row's turn was taken";
    } catch (const db::Error& e) {
      EXPECT_TRUE(e.IsLockConflict()) << e.what();
    }
  });
  impatient.join();

  // A patient one gets its turn only once the holder has ended.
  std::atomic<bool> ended{false}, served{false};
  std::thread patient([&] {
    auto own = tdb.AttachAgain();
    db::Transaction tr(*own);
    db::QueueForRow(tr, "ITEMS A");
    served = true;
    EXPECT_TRUE(ended.load());
    tr.Commit();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(served.load());
  ended = true;
  holder.Commit();
  patient.join();
  EXPECT_TRUE(served.load());
}

// A call holding a row's turn needs the memory for a large document while the call that holds
// that memory waits for the same row: the turn's holder takes its share at once, so both go on
// (neither waits for the other until the row's wait gives up).
TEST_F(DatabaseLayer, ARowsHolderNeverWaitsForMemoryHeldByACallQueuedForTheRow) {
  constexpr uint64_t kMB = 1 << 20;
  MemoryBudget budget;
  budget.SetLimit(100 * kMB);
  std::atomic<bool> compartida{false}, filaTomada{false}, enCola{false};
  std::atomic<int> fallos{0};
  std::thread conMemoria([&] {
    auto own = tdb.AttachAgain();
    const MemoryBudget::Call call(budget);
    budget.Reserve(60 * kMB);
    compartida = true;
    while (!filaTomada) std::this_thread::yield();
    db::Transaction tr(*own);
    enCola = true;
    try {
      db::QueueForRow(tr, "ITEMS A", std::chrono::milliseconds(5000));
      tr.Commit();
    } catch (const db::Error& e) {
      ++fallos;
      ADD_FAILURE() << e.what();
    }
  });
  while (!compartida) std::this_thread::yield();
  {
    db::Transaction holder(tdb.database());
    db::QueueForRow(holder, "ITEMS A");
    filaTomada = true;
    while (!enCola) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the other call is in the row's queue
    const MemoryBudget::Call call(budget);
    budget.Reserve(60 * kMB);
    EXPECT_EQ(budget.reserved(), 120 * kMB);
    holder.Commit();
  }
  conMemoria.join();
  EXPECT_EQ(fallos.load(), 0);
  EXPECT_EQ(budget.reserved(), 0u);
}

TEST_F(DatabaseLayer, ErrorsCarryCodeAndMessage) {
  tdb.Exec("INSERT INTO ITEMS VALUES ('A', 'Pan', 1);");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  s.SetSql("INSERT INTO ITEMS (CODE) VALUES ('A')");
  try {
    s.ExecQuery();
    FAIL();
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsDuplicateKey());
    EXPECT_NE(std::string(e.what()).find("PRIMARY"), std::string::npos) << e.what();
  }
  s.SetSql("SELECT * FROM NO_SUCH_TABLE");
  try {
    s.ExecQuery();
    FAIL();
  } catch (const db::Error& e) {
    EXPECT_NE(e.code(), 0);
    EXPECT_EQ(e.sqlCode(), -204);
  }
}

TEST_F(DatabaseLayer, AConnectionAttachesOnlyWhenOpenedWithADatabaseNamed) {
  db::Connection connection;
  EXPECT_FALSE(connection.Connected());
  EXPECT_THROW(connection.database(), db::Error);
  EXPECT_THROW(connection.Open(), db::Error) << "no database named yet";
  EXPECT_FALSE(connection.Connected());

  connection.Params = tdb.settings();
  connection.Open();
  ASSERT_TRUE(connection.Connected());
  connection.Open();  // already open: the same attachment
  db::Transaction tr(connection.database());
  db::Query q(tr);
  q.SetSql("SELECT COUNT(*) FROM ITEMS");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 0);
  q.Close();
  tr.Rollback();
  connection.Close();
  EXPECT_FALSE(connection.Connected());
}

TEST_F(DatabaseLayer, TransactionsCommitRollBackAndRetain) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  s.SetSql("INSERT INTO ITEMS (CODE) VALUES (:C)");
  s.ParamByName("C") = "R";
  s.ExecQuery();
  tr.Rollback();
  EXPECT_FALSE(tr.InTransaction());
  s.ParamByName("C") = "K";
  s.ExecQuery();  // starts again on demand
  tr.CommitRetaining();
  EXPECT_TRUE(tr.InTransaction());
  tr.Rollback();
  db::Transaction snap(tdb.database(), {db::Transaction::Isolation::Snapshot, true, false});
  db::Query q(snap);
  q.SetSql("SELECT CODE FROM ITEMS");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "K");
}

TEST_F(DatabaseLayer, RepeatedReadsServeTheFirstRowsUntilAWriteOrTheTransactionsEnd) {
  db::Database& d = tdb.database();
  tdb.Exec("INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('A', 'uno', 1);"
           "INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('B', NULL, 2);"
           "INSERT INTO ALLTYPES (ID, V, BT) VALUES (1, 'texto', 'blob ñ');");
  auto otra = tdb.AttachAgain();
  // Another thread's change, committed: this thread's transactions go on.
  auto cambiar = [&](const char* sql) {
    std::thread([&] {
      db::Transaction t(*otra);
      db::Statement s(t);
      s.SetSql(sql);
      s.ExecQuery();
      t.Commit();
    }).join();
  };
  db::Transaction tr(d);
  db::Query q(tr);
  auto leer = [&](const char* code) {
    q.SetSql("SELECT CODE, NAME, QTY FROM ITEMS WHERE CODE = :C OR CODE = 'B' ORDER BY CODE");
    q.SetRepeatable();
    q.ParamByName("C") = code;
    q.Open();
    std::string filas;
    for (q.First(); !q.Eof(); q.Next())
      filas += q.FieldByName("CODE").AsString() + "=" + q.FieldByName("NAME").AsString() + "/" +
               std::to_string(q.FieldByName("QTY").AsInteger()) + (q.FieldByName("NAME").IsNull() ? "!" : "") + ";";
    return filas;
  };
  {
    db::RepeatedReads lecturas;
    EXPECT_EQ(leer("A"), "A=uno/1;B=/2!;");
    cambiar("UPDATE ITEMS SET NAME = 'dos', QTY = 5 WHERE CODE = 'A'");
    // The same select with the same value: the rows of the first run, fields and all.
    EXPECT_EQ(leer("A"), "A=uno/1;B=/2!;");
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldCount(), 3);
    {
      db::RepeatedReads interior;  // nested: the same rows
      EXPECT_EQ(leer("A"), "A=uno/1;B=/2!;");
    }
    EXPECT_EQ(leer("A"), "A=uno/1;B=/2!;");
    // Another value is another read.
    EXPECT_EQ(leer("X"), "B=/2!;");
    // Blobs and texts of a kept row.
    db::Query b(tr);
    b.SetSql("SELECT V, BT FROM ALLTYPES WHERE ID = 1");
    b.SetRepeatable();
    b.Open();
    cambiar("UPDATE ALLTYPES SET V = 'otro', BT = 'otro' WHERE ID = 1");
    b.Open();
    EXPECT_EQ(b.FieldByName("V").AsString(), "texto");
    EXPECT_EQ(b.FieldByName("BT").AsString(), "blob ñ");
    // A statement that writes forgets what was kept.
    db::Statement s(tr);
    s.SetSql("UPDATE ITEMS SET QTY = QTY WHERE CODE = 'Z'");
    s.ExecQuery();
    EXPECT_EQ(leer("A"), "A=dos/5;B=/2!;");
    cambiar("UPDATE ITEMS SET QTY = 6 WHERE CODE = 'A'");
    EXPECT_EQ(leer("A"), "A=dos/5;B=/2!;");
    // So does the end of a transaction.
    tr.Commit();
    EXPECT_EQ(leer("A"), "A=dos/6;B=/2!;");
    EXPECT_TRUE(tr.InTransaction());  // a kept read starts its transaction as a run would
  }
  cambiar("UPDATE ITEMS SET QTY = 7 WHERE CODE = 'A'");
  EXPECT_EQ(leer("A"), "A=dos/7;B=/2!;");  // without the scope every run reads
}

// In a scope of repeated reads only the selects marked as plain reads are answered again: one
// that takes a generator's or a sequence's next value, or selects from a procedure that writes,
// runs at every call, as does a plain read left unmarked.
TEST_F(DatabaseLayer, RepeatedReadsRunEverySelectNotMarkedAsAPlainRead) {
  tdb.Exec(
      "CREATE SEQUENCE SEQ_TEST;"
      "INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('A', 'uno', 1);"
      "INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('B', 'dos', 1);"
      "SET TERM ^ ;"
      "CREATE PROCEDURE SUMAR RETURNS (N INTEGER) AS BEGIN"
      "  UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'A';"
      "  SELECT QTY FROM ITEMS WHERE CODE = 'A' INTO :N; SUSPEND; END^"
      "SET TERM ; ^");
  auto otra = tdb.AttachAgain();
  const struct {
    const char* regla;
    const char* sql;
    bool marcada;
    const char* valores;
  } casos[] = {
      {"a generator's next value", "SELECT GEN_ID(GEN_TEST, 1) FROM RDB$DATABASE", false, "1,2,3"},
      {"a sequence's next value", "SELECT NEXT VALUE FOR SEQ_TEST FROM RDB$DATABASE", false, "1,2,3"},
      {"a procedure that writes", "SELECT N FROM SUMAR", false, "2,3,4"},
      {"a plain read left unmarked", "SELECT QTY FROM ITEMS WHERE CODE = 'B'", false, "1,2,3"},
      {"a plain read marked", "SELECT QTY FROM ITEMS WHERE CODE = 'B'", true, "4,4,4"},
  };
  db::Transaction tr(tdb.database());
  db::RepeatedReads lecturas;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    std::string valores;
    for (int i = 0; i < 3; ++i) {
      db::Query q(tr);
      q.SetSql(c.sql);
      if (c.marcada) q.SetRepeatable();
      q.Open();
      valores += (i ? "," : "") + q.Fields(0).AsString();
      // Another program's change between the runs: a run that reaches the database sees it.
      if (std::string(c.regla).find("plain") != std::string::npos)
        std::thread([&] { otra->ExecuteImmediate("UPDATE ITEMS SET QTY = QTY + 1 WHERE CODE = 'B'"); }).join();
    }
    EXPECT_EQ(valores, c.valores);
  }
}

TEST_F(DatabaseLayer, FieldsAreFoundByNameInAnyOrderAndCase) {
  tdb.Exec("INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('A', 'uno', 1);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT CODE, NAME, QTY, CODE AS code1, NAME AS Q FROM ITEMS");
  q.Open();
  // Clashing names got suffixes; "Q" and "QTY" are told apart by their length.
  const char* nombres[] = {"qty", "CODE", "q", "Name", "CODE1", "code", "QTY", "NAME1", "NAME", "Q"};
  const char* valores[] = {"1", "A", "uno", "uno", "A", "A", "1", "", "uno", "uno"};
  for (size_t i = 0; i < std::size(nombres); ++i) {
    db::Field* f = q.FindField(nombres[i]);
    if (std::string(valores[i]).empty()) {
      EXPECT_EQ(f, nullptr) << nombres[i];
      continue;
    }
    ASSERT_NE(f, nullptr) << nombres[i];
    EXPECT_EQ(f->AsString(), valores[i]) << nombres[i];
  }
  EXPECT_THROW(q.FieldByName("NOPE"), db::Error);
}

TEST_F(DatabaseLayer, AStatementBuiltLineByLineBindsEveryParameterOfItsLines) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  s.AddSql("INSERT INTO ITEMS (CODE, NAME, QTY)");
  s.AddSql("VALUES (:CODE, :NAME,");
  s.ParamByName("CODE") = "L";  // kept while the text grows
  s.AddSql(":QTY) -- :NOPE");
  EXPECT_EQ(s.ParamCount(), 3);
  s.ParamByName("name") = "línea";
  s.Params(2) = 3;
  s.ExecQuery();
  db::Query q(tr);
  q.SetSql("SELECT NAME, QTY FROM ITEMS WHERE CODE = 'L'");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "línea");
  EXPECT_EQ(q.FieldByName("QTY").AsInteger(), 3);
}

TEST_F(DatabaseLayer, PreparedStatementsAreKeptPerAttachmentAndReusedWithFreshValues) {
  db::Database& d = tdb.database();
  {
    db::Transaction tr(d);
    db::Statement s(tr);
    s.SetSql("INSERT INTO ITEMS (CODE, QTY) VALUES (:C, :Q)");
    for (int i = 1; i <= 3; ++i) {
      s.ParamByName("C") = "K" + std::to_string(i);
      s.ParamByName("Q") = i;
      s.ExecQuery();
    }
    tr.Commit();
  }
  EXPECT_EQ(d.KeptStatements(), 1u);  // the insert, given back when its command went

  // Later commands of the same text, in other transactions, take it; two open at once each have
  // their own, and each sees its own parameters and the rows committed since.
  db::Transaction tr(d);
  db::Query a(tr), b(tr);
  a.SetSql("SELECT QTY FROM ITEMS WHERE CODE = :C");
  b.SetSql("SELECT QTY FROM ITEMS WHERE CODE = :C");
  a.ParamByName("C") = "K1";
  b.ParamByName("C") = "K3";
  a.Open();
  b.Open();
  EXPECT_EQ(a.FieldByName("QTY").AsInteger(), 1);
  EXPECT_EQ(b.FieldByName("QTY").AsInteger(), 3);
  a.Close();
  a.Unprepare();
  b.Unprepare();
  EXPECT_EQ(d.KeptStatements(), 3u);
  {
    db::Transaction other(d);
    db::Statement s(other);
    s.SetSql("UPDATE ITEMS SET QTY = 10 WHERE CODE = :C");
    s.ParamByName("C") = "K1";
    s.ExecQuery();
    other.Commit();
  }
  a.ParamByName("C") = "K1";
  a.Open();
  EXPECT_EQ(a.FieldByName("QTY").AsInteger(), 10);
  a.Close();
  a.Unprepare();

  // Only so many are kept, whatever a long session prepares.
  for (int i = 0; i < int(db::Database::kStatementsKept) + 40; ++i) {
    db::Query q(tr);
    q.SetSql("SELECT " + std::to_string(i) + " AS N FROM RDB$DATABASE");
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), i);
  }
  EXPECT_EQ(d.KeptStatements(), db::Database::kStatementsKept);
}

// A statement binds each run's values in the form they take (a text, an integer, a decimal, NULL;
// texts of any length up to the parameter's), whether it is run again by the same command or taken
// by another from the attachment's kept statements, and past the forms it keeps. A text longer
// than its parameter is refused every time, and the statement goes on serving shorter ones.
TEST_F(DatabaseLayer, AKeptStatementBindsEveryRunsValuesInTheFormTheyTake) {
  tdb.Exec(
      "INSERT INTO ITEMS (CODE, QTY) VALUES ('K1', 1);"
      "INSERT INTO ITEMS (CODE, QTY) VALUES ('K2', 2);"
      "INSERT INTO ITEMS (CODE, QTY) VALUES ('7', 7);"
      "INSERT INTO ITEMS (CODE, QTY) VALUES ('LARGO12345', 3);");
  db::Database& d = tdb.database();
  db::Transaction tr(d);
  const char* sql = "SELECT CODE FROM ITEMS WHERE CODE = :C OR QTY = :Q ORDER BY CODE";
  struct Caso {
    Variant c, q;
    std::string esperado;  // the codes found, joined by ","
  };
  const std::vector<Caso> casos = {
      {Variant("K1"), Variant::Null(), "K1"},
      {Variant("LARGO12345"), Variant::Null(), "LARGO12345"},
      {Variant("K"), Variant::Null(), ""},
      {Variant(7), Variant::Null(), "7"},
      {Variant::Null(), Variant(2), "K2"},
      {Variant::Null(), Variant("3"), "LARGO12345"},
      {Variant::Null(), Variant(7.0), "7"},
      {Variant::Null(), Variant::Null(), ""},
      {Variant("K2"), Variant(1), "K1,K2"},
      {Variant("K2"), Variant("7"), "7,K2"},
      {Variant("K1"), Variant(3.0), "K1,LARGO12345"},
      {Variant(7), Variant(2), "7,K2"},
      {Variant(7), Variant("1"), "7,K1"},
      {Variant(7), Variant(1.0), "7,K1"},
  };
  const auto correr = [&](db::Query& q, const Caso& caso) {
    q.ParamByName("C") = caso.c;
    q.ParamByName("Q") = caso.q;
    q.Open();
    std::string codigos;
    for (; !q.Eof(); q.Next()) codigos += (codigos.empty() ? "" : ",") + q.Fields(0).AsString();
    q.Close();
    return codigos;
  };
  // Each case on a command of its own, which takes the statement the one before gave back.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.esperado);
    db::Query q(tr);
    q.SetSql(sql);
    EXPECT_EQ(correr(q, caso), caso.esperado);
  }
  // Then all of them again on one command, last first, with a text too long for its parameter
  // between each two.
  db::Query q(tr);
  q.SetSql(sql);
  for (auto it = casos.rbegin(); it != casos.rend(); ++it) {
    SCOPED_TRACE(it->esperado);
    EXPECT_EQ(correr(q, *it), it->esperado);
    EXPECT_THROW(correr(q, {Variant("DEMASIADO_LARGO"), Variant::Null(), ""}), db::Error);
  }
}

// A statement worked out its output's columns at its first run: later runs, by the same command
// or by another that takes it from the attachment's kept statements, read every column (texts of
// any length, NULLs, numbers, repeated names) by the same names and at the same places.
TEST_F(DatabaseLayer, AKeptStatementReadsItsRowsWithTheColumnsOfItsFirstRun) {
  tdb.Exec(
      "INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('A', 'uno', 1);"
      "INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('B', NULL, 2);"
      "INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('C', 'un nombre bastante más largo', NULL);");
  const char* sql = "SELECT A.NAME, A.CODE, B.CODE, A.QTY, B.NAME FROM ITEMS A JOIN ITEMS B ON B.CODE = :OTRO "
                    "WHERE A.CODE = :C";
  db::Transaction tr(tdb.database());
  auto leer = [&](db::Query& q, const char* c, const char* otro) {
    q.ParamByName("C") = c;
    q.ParamByName("OTRO") = otro;
    q.Open();
    std::string out;
    for (int i = 0; i < q.FieldCount(); ++i)
      out += q.Fields(i).name() + "=" + (q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString()) + ";";
    q.Close();
    return out;
  };
  const std::string ab = "NAME=uno;CODE=A;CODE1=B;QTY=1;NAME1=<null>;";
  const std::string ca = "NAME=un nombre bastante más largo;CODE=C;CODE1=A;QTY=<null>;NAME1=uno;";
  const std::string bc = "NAME=<null>;CODE=B;CODE1=C;QTY=2;NAME1=un nombre bastante más largo;";
  {
    db::Query q(tr);
    q.SetSql(sql);
    EXPECT_EQ(leer(q, "A", "B"), ab);
    EXPECT_EQ(leer(q, "C", "A"), ca);  // the same command again
  }
  for (int vez = 0; vez < 2; ++vez) {
    db::Query q(tr);  // another command, with the statement the first one gave back
    q.SetSql(sql);
    EXPECT_EQ(leer(q, "B", "C"), bc);
    EXPECT_EQ(leer(q, "A", "B"), ab);
    q.SetSql("SELECT CODE FROM ITEMS WHERE CODE = :C");  // lets it go and takes another
    q.ParamByName("C") = "A";
    q.Open();
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_EQ(q.Fields(0).name(), "CODE");
    q.Close();
    q.SetSql(sql);
    EXPECT_EQ(leer(q, "C", "A"), ca);
  }
}

TEST_F(DatabaseLayer, AChangeOfStructureIsNeverHeldUpOrServedStaleByAKeptStatement) {
  db::Database& d = tdb.database();
  tdb.Exec("INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('A', 'uno', 1);");
  auto read = [&](const char* sql) {
    db::Transaction tr(d);
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.FieldCount();
  };
  EXPECT_EQ(read("SELECT * FROM ITEMS"), 3);
  EXPECT_EQ(read("SELECT * FROM ALLTYPES"), 14);
  ASSERT_GT(d.KeptStatements(), 0u);
  d.ExecuteImmediate("ALTER TABLE ITEMS ADD EXTRA INTEGER");
  EXPECT_EQ(d.KeptStatements(), 0u);
  EXPECT_EQ(read("SELECT * FROM ITEMS"), 4);
  read("SELECT * FROM ALLTYPES");
  EXPECT_NO_THROW(d.ExecuteImmediate("DROP TABLE ALLTYPES"));
}

TEST_F(DatabaseLayer, ACommandThatOutlivesItsAttachmentLetsItsStatementGo) {
  auto d = db::Database::Attach(tdb.settings());
  auto tr = std::make_unique<db::Transaction>(*d);
  auto kept = std::make_unique<db::Query>(*tr);
  auto held = std::make_unique<db::Query>(*tr);
  kept->SetSql("SELECT CODE FROM ITEMS");
  kept->Open();
  kept->Close();
  kept->Unprepare();
  held->SetSql("SELECT NAME FROM ITEMS");
  held->Open();
  held->Close();
  EXPECT_EQ(d->KeptStatements(), 1u);
  tr->Rollback();
  d->Detach();
  EXPECT_EQ(d->KeptStatements(), 0u);
  // Its statement's attachment is gone: letting it go must neither crash nor reach a cache.
  held.reset();
  kept.reset();
  tr.reset();
  d.reset();
}

int Scalar(db::Database& d, const std::string& sql) {
  db::Transaction tr(d);
  db::Query q(tr);
  q.SetSql(sql);
  q.Open();
  return q.Fields(0).AsInteger();
}

// Whether the transaction of `q` is, so far, a read-only one in the engine.
bool ReadOnlySoFar(db::Query& q) {
  q.SetSql("SELECT MON$READ_ONLY FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
  q.Open();
  return q.FieldByName("MON$READ_ONLY").AsInteger() == 1;
}

TEST_F(DatabaseLayer, AReadCommittedTransactionWritesToDiskOnlyOnceItWrites) {
  tdb.Exec("INSERT INTO ITEMS (CODE, QTY) VALUES ('A', 1);");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT QTY FROM ITEMS WHERE CODE = 'A'");
  q.Open();
  EXPECT_EQ(q.FieldByName("QTY").AsInteger(), 1);
  EXPECT_TRUE(ReadOnlySoFar(q));

  // Another transaction commits; the reader sees it at its next statement, as before.
  {
    db::Transaction other(tdb.database());
    db::Statement s(other);
    s.SetSql("UPDATE ITEMS SET QTY = 2 WHERE CODE = 'A'");
    s.ExecQuery();
    other.Commit();
  }
  db::Statement w(tr);
  w.SetSql("UPDATE ITEMS SET QTY = QTY + 10 WHERE CODE = 'A'");
  w.ExecQuery();
  EXPECT_EQ(w.RowsAffected(), 1);
  EXPECT_FALSE(ReadOnlySoFar(q));
  tr.Commit();
  EXPECT_EQ(Scalar(tdb.database(), "SELECT QTY FROM ITEMS WHERE CODE = 'A'"), 12);

  // Snapshots and transactions asked to be read-only are what they were asked to be.
  db::Transaction snap(tdb.database(), {db::Transaction::Isolation::Snapshot, false, false});
  db::Query sq(snap);
  EXPECT_FALSE(ReadOnlySoFar(sq));
  db::Transaction ro(tdb.database(), {.readOnly = true});
  db::Query rq(ro);
  EXPECT_TRUE(ReadOnlySoFar(rq));
  db::Statement refused(ro);
  refused.SetSql("DELETE FROM ITEMS");
  EXPECT_THROW(refused.ExecQuery(), db::Error);
}

// A read of what is committed runs outside the caller's own transaction, in one read-only
// read-committed transaction the attachment keeps: each read sees what is committed when it
// runs (not a snapshot of when the kept transaction began), never the caller's own uncommitted
// writes; a read that fails leaves the next one sound, and the attachment detaches with it open.
TEST_F(DatabaseLayer, ACommittedReadSeesWhatIsCommittedWhenItRunsAndNeverTheCallersOwnWrites) {
  tdb.Exec("INSERT INTO ITEMS (CODE, QTY) VALUES ('A', 1);");
  const auto leer = [](db::Database& d) {
    int qty = 0;
    int64_t transaccion = 0;
    db::LeerConfirmado(d, [&](db::Transaction& lectura) {
      db::Query q(lectura);
      q.SetSql(
          "SELECT I.QTY, T.MON$TRANSACTION_ID, T.MON$READ_ONLY, T.MON$ISOLATION_MODE FROM ITEMS I "
          "CROSS JOIN MON$TRANSACTIONS T WHERE I.CODE = 'A' AND T.MON$TRANSACTION_ID = CURRENT_TRANSACTION");
      q.Open();
      qty = q.FieldByName("QTY").AsInteger();
      transaccion = q.FieldByName("MON$TRANSACTION_ID").AsInt64();
      // Read-only and read-committed with record versions: the kind that holds back no clean-up.
      EXPECT_EQ(q.FieldByName("MON$READ_ONLY").AsInteger(), 1);
      EXPECT_EQ(q.FieldByName("MON$ISOLATION_MODE").AsInteger(), 2);
    });
    return std::make_pair(qty, transaccion);
  };

  db::Transaction propia(tdb.database(), {.wait = true});
  db::Statement w(propia);
  w.SetSql("UPDATE ITEMS SET QTY = 5 WHERE CODE = 'A'");
  w.ExecQuery();
  const auto [antes, kept] = leer(tdb.database());
  EXPECT_EQ(antes, 1) << "the caller's uncommitted write is not what is committed";
  propia.Commit();
  EXPECT_EQ(leer(tdb.database()), std::make_pair(5, kept)) << "the same kept transaction sees the commit";
  {
    const std::unique_ptr<db::Database> otra = tdb.AttachAgain();
    db::Transaction t(*otra);
    db::Statement s(t);
    s.SetSql("UPDATE ITEMS SET QTY = 7 WHERE CODE = 'A'");
    s.ExecQuery();
    t.Commit();
  }
  EXPECT_EQ(leer(tdb.database()).first, 7);

  EXPECT_THROW(db::LeerConfirmado(tdb.database(),
                                  [](db::Transaction& lectura) {
                                    db::Query q(lectura);
                                    q.SetSql("SELECT NOTHING FROM NOWHERE");
                                    q.Open();
                                  }),
               db::Error);
  EXPECT_EQ(leer(tdb.database()).first, 7);

  std::unique_ptr<db::Database> aparte = tdb.AttachAgain();
  EXPECT_EQ(leer(*aparte).first, 7);
  EXPECT_NO_THROW(aparte->Detach());
  EXPECT_THROW(leer(*aparte), db::Error);
}

TEST_F(DatabaseLayer, StatementsThatLockOrKeepStateGetAWritingTransactionFirst) {
  tdb.Exec(R"(
    INSERT INTO ITEMS (CODE, QTY) VALUES ('A', 1);
    SET TERM ^ ;
    CREATE PROCEDURE ADD_ITEM (C VARCHAR(10)) RETURNS (N INTEGER) AS
    BEGIN
      INSERT INTO ITEMS (CODE, QTY) VALUES (:C, 0);
      SELECT COUNT(*) FROM ITEMS INTO :N;
      SUSPEND;
    END^
    SET TERM ; ^
  )");
  // A row read WITH LOCK is locked against other writers.
  db::Transaction locker(tdb.database());
  db::Query l(locker);
  l.SetSql("SELECT QTY FROM ITEMS WHERE CODE = 'A' WITH LOCK");
  l.Open();
  ASSERT_EQ(l.RecordCount(), 1);
  db::Transaction other(tdb.database());
  db::Statement s(other);
  s.SetSql("UPDATE ITEMS SET QTY = 5 WHERE CODE = 'A'");
  try {
    s.ExecQuery();
    ADD_FAILURE() << "the locked row was written";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsLockConflict()) << e.what();
  }
  other.Rollback();
  locker.Rollback();

  // A select from a procedure that writes runs again in a writing transaction, once.
  db::Transaction tr(tdb.database());
  db::Query p(tr);
  p.SetSql("SELECT N FROM ADD_ITEM('C')");
  p.Open();
  EXPECT_EQ(p.FieldByName("N").AsInteger(), 2);
  tr.Commit();

  // A savepoint taken before the first write still undoes it.
  {
    db::Savepoint sp(tr);
    db::Statement ins(tr);
    ins.SetSql("INSERT INTO ITEMS (CODE) VALUES ('B')");
    ins.ExecQuery();
  }
  tr.Commit();
  EXPECT_EQ(Scalar(tdb.database(), "SELECT COUNT(*) FROM ITEMS WHERE CODE IN ('B', 'C')"), 1);
}

TEST_F(DatabaseLayer, GeneratorValues) {
  db::Transaction tr(tdb.database());
  EXPECT_EQ(db::GeneratorValue(tr, "GEN_TEST"), 1);
  EXPECT_EQ(db::GeneratorValue(tr, "GEN_TEST", 5), 6);
  EXPECT_EQ(db::GeneratorValue(tr, "GEN_TEST", 0), 6);
  EXPECT_THROW(db::GeneratorValue(tr, "GEN_TEST; DROP TABLE ITEMS"), db::Error);
}

TEST_F(DatabaseLayer, EventPostedOnOneAttachmentReachesListenerOnAnother) {
  tdb.Exec(R"(
    SET TERM ^ ;
    CREATE PROCEDURE POST_IT (NAME VARCHAR(60)) AS BEGIN POST_EVENT :NAME; END^
    SET TERM ; ^
  )");
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::string, int>> got;
  db::EventListener listener(tdb.settings(), {"TICKET_APARC_CHANGES", "COMANDA_CHANGES"},
                             [&](const std::string& name, int count) {
                               std::lock_guard lock(m);
                               got.emplace_back(name, count);
                               cv.notify_all();
                             });
  auto poster = tdb.AttachAgain();
  db::Transaction tr(*poster);
  db::Statement s(tr);
  s.SetSql("EXECUTE PROCEDURE POST_IT(:N)");
  s.ParamByName("N") = "COMANDA_CHANGES";
  {
    // The listener's first delivery only sets the counts it starts from, and a posting that
    // comes before it is folded in: post until one is reported, then start from nothing.
    std::unique_lock lock(m);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.empty() && std::chrono::steady_clock::now() < deadline) {
      lock.unlock();
      s.ExecQuery();
      tr.Commit();
      lock.lock();
      cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return !got.empty(); });
    }
    ASSERT_FALSE(got.empty()) << "the listener never reported a posting";
    // The extra postings of the loop may still be on their way. A delivery reports every count
    // committed before it, one name after another, so once a posting of the other name made
    // after them has been reported, and then a second one, all of them have been.
    for (int marca = 0; marca < 2; ++marca) {
      const size_t antes = got.size();
      lock.unlock();
      s.ParamByName("N") = "TICKET_APARC_CHANGES";
      s.ExecQuery();
      tr.Commit();
      lock.lock();
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
        return std::any_of(got.begin() + static_cast<std::ptrdiff_t>(antes), got.end(),
                           [](const auto& g) { return g.first == "TICKET_APARC_CHANGES"; });
      })) << "the listener never reported the posting after the loop";
    }
    got.clear();
  }
  s.ParamByName("N") = "COMANDA_CHANGES";
  s.ExecQuery();
  s.ExecQuery();
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(got.empty());  // delivered at commit only
  }
  tr.Commit();
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
  EXPECT_EQ(got[0].first, "COMANDA_CHANGES");
  EXPECT_EQ(got[0].second, 2);
  lock.unlock();
  // A second posting after the re-registration arrives too.
  s.ParamByName("N") = "TICKET_APARC_CHANGES";
  s.ExecQuery();
  tr.Commit();
  lock.lock();
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= 2; }));
  EXPECT_EQ(got[1].first, "TICKET_APARC_CHANGES");
  EXPECT_EQ(got[1].second, 1);
}

TEST(ConnectionString, PlainPathIsEmbeddedHostIsRemote) {
  EXPECT_FALSE(db::IsRemote("/var/lib/db.fdb"));
  EXPECT_FALSE(db::IsRemote("relative/db.fdb"));
  EXPECT_FALSE(db::IsRemote("C:\\Datos\\db.fdb"));
  EXPECT_TRUE(db::IsRemote("localhost:/var/lib/db.fdb"));
  EXPECT_TRUE(db::IsRemote("server/3051:/var/lib/db.fdb"));
  EXPECT_TRUE(db::IsRemote("192.168.1.5/3050:C:\\db.fdb"));
}

// Another program changes a table while this attachment keeps statements on it: each kept
// statement that meets the changed format is prepared again and runs as a fresh one would.
TEST_F(DatabaseLayer, AKeptStatementRunsAgainAfterAnotherAttachmentChangesItsTable) {
  db::Database& d = tdb.database();
  tdb.Exec("INSERT INTO ITEMS (CODE, NAME, QTY) VALUES ('A', 'uno', 1);");
  const std::string largo(60, 'x');
  const auto leer = [&](const char* code) {
    db::Transaction tr(d);
    db::Query q(tr);
    q.SetSql("SELECT NAME FROM ITEMS WHERE CODE = :C");
    q.ParamByName("C") = code;
    q.Open();
    return q.Fields(0).AsString();
  };
  const auto escribir = [&](const char* code, const std::string& name) {
    db::Transaction tr(d);
    db::Statement s(tr);
    s.SetSql("UPDATE OR INSERT INTO ITEMS (CODE, NAME, QTY) VALUES (:C, :N, 1) MATCHING (CODE)");
    s.ParamByName("C") = code;
    s.ParamByName("N") = name;
    s.ExecQuery();
    tr.Commit();
  };
  EXPECT_EQ(leer("A"), "uno");
  escribir("B", "dos");
  ASSERT_GE(d.KeptStatements(), 2u);
  auto otra = tdb.AttachAgain();
  otra->ExecuteImmediate("ALTER TABLE ITEMS ALTER NAME TYPE VARCHAR(80)");
  {
    db::Transaction tr(*otra);
    db::Statement s(tr);
    s.SetSql("UPDATE ITEMS SET NAME = :N WHERE CODE = 'A'");
    s.ParamByName("N") = largo;
    s.ExecQuery();
    tr.Commit();
  }
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    EXPECT_EQ(leer("A"), largo);
    EXPECT_NO_THROW(escribir("B", largo + "yy"));
    EXPECT_EQ(leer("B"), largo + "yy");
  }
}

// What is tied to a transaction's end learns whether it was committed: a commit (or a commit
// retaining) says yes, a rollback or a transaction dropped while active says no, once each, the
// last given first, once the row's turns it held are free.
TEST_F(DatabaseLayer, WhatWaitsForATransactionsEndLearnsWhetherItWasCommitted) {
  const struct {
    const char* como;
    std::function<void(db::Transaction&)> fin;
    bool confirmada;
    bool despues;  // the transaction is committed again after its end
  } casos[] = {
      {"committed", [](db::Transaction& tr) { tr.Commit(); }, true, true},
      {"committed, retaining it", [](db::Transaction& tr) { tr.CommitRetaining(); }, true, true},
      {"rolled back", [](db::Transaction& tr) { tr.Rollback(); }, false, true},
      {"dropped while active", [](db::Transaction&) {}, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    std::vector<std::string> oidos;
    {
      db::Transaction tr(tdb.database());
      tr.Start();
      // The row's turn it holds is free by the time it is heard of: the next call in the row's
      // queue waits for no callback.
      db::QueueForRow(tr, "ITEMS A");
      const auto oir = [&](const char* cual, bool si) {
        oidos.push_back(std::string(cual) + (si ? " si" : " no") +
                        (db::RowQueuesInUse() == 0 ? "" : ", the row's turn still held"));
      };
      tr.OnEnd([&](bool si) { oir("primero", si); });
      tr.OnEnd([&](bool si) { oir("segundo", si); });
      c.fin(tr);
      // What was told of its end is not told again by a later commit.
      if (c.despues) {
        if (!tr.InTransaction()) tr.Start();
        tr.Commit();
      }
    }
    const std::string si = c.confirmada ? "si" : "no";
    EXPECT_EQ(oidos, (std::vector<std::string>{"segundo " + si, "primero " + si}));
  }
}

}  // namespace
