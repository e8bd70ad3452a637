/*
 * Checks the stock rows kept per warehouse and breakdown: inserting them, changing their minimum
 * and maximum, taking units off and copying them in memory. A TStock finds its row through its
 * warehouse code and the breakdown it points to, and the breakdown leads on to the article. The
 * first tests run on one connection and read results back after a commit or inside the same
 * transaction. The last two add threads and further connections, to show that sales subtract in
 * the database without losing counts and that storing settings copes with a row another
 * transaction is changing or deleting.
 */
#include "stock/stock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/desglose.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "stock/almacen.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// Breakdown 2 (size M) of a T-shirt sold at the bar, with 40 units in warehouse 001.
class StockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec("INSERT INTO DESG_ALMACEN (ALMACEN_, DESGLOSE_, ARTICULO_, STOCK, EXMIN, EXMAX, DESGFECHAALTA)"
             " VALUES ('001', 2, 'CAMISETA', 40, 5, 80, '2026-01-15 10:00:00')");
    camiseta.articulo_ = "CAMISETA";
    talla.SetCodigo(2);
    // The row's article code is reached through this pointer: Insert stores CAMISETA although the
    // TStock itself is given only a warehouse and a breakdown.
    talla.Articulo = &camiseta;
  }
  std::unique_ptr<TStock> Fila(const char* almacen) {
    auto s = std::make_unique<TStock>();
    s->Almacen->SetCodigoAlmacen(almacen);
    // A plain pointer to the fixture's breakdown, which is not owned by the row and has to outlive
    // it.
    s->Desglose = &talla;
    return s;
  }
  // Reads in a transaction of its own, so a test has to commit its changes before calling this.
  // The column name is joined into the SQL because a parameter can stand only for a value.
  double Stored(const char* column, const char* almacen = "001") {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(std::string("SELECT ") + column + " AS V FROM DESG_ALMACEN WHERE ALMACEN_ = :A AND DESGLOSE_ = 2");
    q.ParamByName("A").SetString(almacen);
    q.Open();
    return q.FieldByName("V").AsDouble();
  }
  TestDatabase tdb;
  // Declared before talla, which points to it, so it is destroyed after talla.
  TArticulo camiseta;
  TDesglose talla;
};

TEST_F(StockTest, WithoutBreakdownNothingRuns) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  // A marker text: if it is still there at the end, the three calls returned before preparing any
  // SQL of their own.
  st.SetSql("SELECT 1 FROM RDB$DATABASE");
  TStock s;
  EXPECT_EQ(s.Almacen->GetCodigo(), "");
  EXPECT_EQ(s.Insert(st), 0);
  EXPECT_EQ(s.UpdateMinMax(st), 0);
  EXPECT_EQ(s.DescontarStock(st, 1), 0);
  EXPECT_EQ(st.Sql(), "SELECT 1 FROM RDB$DATABASE");  // the statement was not touched
}

TEST_F(StockTest, InsertStampsTheCurrentMomentWhenNoDateIsSet) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  auto s = Fila("002");
  s->SetStock(3);
  s->SetExMin(1);
  s->SetExMax(9);
  const TDateTime antes = TDateTime::Now();
  ASSERT_EQ(s->Insert(st), 1);
  // The query shares the transaction of the insert, so it sees the new row before any commit.
  q.SetSql("SELECT * FROM DESG_ALMACEN WHERE ALMACEN_ = '002'");
  q.Open();
  EXPECT_EQ(q.FieldByName("ARTICULO_").AsString(), "CAMISETA");
  EXPECT_EQ(q.FieldByName("STOCK").AsDouble(), 3);
  // Date values count days, so 1.0 / 86400 is one second. That margin allows for the stored moment
  // being rounded to slightly before the one held in memory.
  EXPECT_GE(q.FieldByName("DESGFECHAALTA").AsDateTime().value, antes.value - 1.0 / 86400);
  q.Close();

  auto fechada = Fila("003");
  fechada->DESGFECHAALTA = TDateTime::FromParts(2025, 6, 1);
  fechada->Insert(st);
  q.SetSql("SELECT DESGFECHAALTA FROM DESG_ALMACEN WHERE ALMACEN_ = '003'");
  q.Open();
  EXPECT_EQ(q.FieldByName("DESGFECHAALTA").AsDateTime().FormatDate(), "01/06/2025");
}

TEST_F(StockTest, UpdateMinMaxLeavesStockAndDate) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  auto s = Fila("001");
  // A value unlike the stored 40, so that a stock written by mistake along with the limits would
  // show.
  s->SetStock(999);
  s->SetExMin(10);
  s->SetExMax(60);
  ASSERT_EQ(s->UpdateMinMax(st), 1);
  tr.Commit();
  EXPECT_EQ(Stored("STOCK"), 40);
  EXPECT_EQ(Stored("EXMIN"), 10);
  EXPECT_EQ(Stored("EXMAX"), 60);
  db::Transaction tr2(tdb.database());
  db::Query q(tr2);
  q.SetSql("SELECT DESGFECHAALTA FROM DESG_ALMACEN WHERE ALMACEN_ = '001'");
  q.Open();
  EXPECT_EQ(q.FieldByName("DESGFECHAALTA").AsDateTime().FormatDate(), "15/01/2026");
}

TEST_F(StockTest, DescontarStockIsRelativeAndCreatesNothing) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  auto s = Fila("001");
  s->SetStock(40);
  // Each call subtracts from what the row holds at that moment: 40 - 4 + 1 - 0 = 37. A negative
  // quantity puts units back, and a zero one still answers 1 because the row was found.
  EXPECT_EQ(s->DescontarStock(st, 4), 1);
  EXPECT_EQ(s->DescontarStock(st, -1), 1);
  EXPECT_EQ(s->DescontarStock(st, 0), 1);
  EXPECT_EQ(s->STOCK, 40);  // the value held here is not changed
  // No row exists for warehouse 009, so both calls answer 0 and leave it to the caller to insert
  // one.
  auto otra = Fila("009");
  EXPECT_EQ(otra->DescontarStock(st, 1), 0);
  EXPECT_EQ(otra->UpdateMinMax(st), 0);
  tr.Commit();
  EXPECT_EQ(Stored("STOCK"), 37);
}

// A breakdown's stock never counted (NULL) counts from 0.
TEST_F(StockTest, DescontarStockOfAnUncountedStockCountsFromZero) {
  // In SQL, NULL minus 4 is NULL, so the sale would vanish unless the missing stock were taken as
  // 0. The result may go below zero, here to -4.
  tdb.Exec("UPDATE DESG_ALMACEN SET STOCK = NULL");
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  EXPECT_EQ(Fila("001")->DescontarStock(st, 4), 1);
  tr.Commit();
  EXPECT_EQ(Stored("STOCK"), -4);
}

TEST_F(StockTest, AssignCopiesValuesWarehouseAndBreakdown) {
  auto a = Fila("001");
  a->SetStock(7);
  a->DESGFECHAALTA = TDateTime::FromParts(2026, 2, 2);
  TStock b;
  b.Assign(*a);
  EXPECT_EQ(b.STOCK, 7);
  EXPECT_EQ(b.Almacen->GetCodigo(), "001");
  // The warehouse is copied into an object of b's own, while the breakdown below is the same
  // pointer in both rows.
  EXPECT_NE(b.Almacen.get(), a->Almacen.get());
  EXPECT_EQ(b.Desglose, &talla);
  EXPECT_EQ(b.DESGFECHAALTA.value, a->DESGFECHAALTA.value);
  // The breakdown owns its rows; freeing one leaves the breakdown alive.
  talla.Stocks.push_back(std::move(a));
  talla.Stocks.clear();
  EXPECT_EQ(talla.GetCodigo(), 2);
}

TEST_F(StockTest, ConcurrentSalesOfOneBreakdownAddUp) {
  // Three tills with 100 sales of 2 units take 600, so 1000 leaves 400 when no sale is refused.
  constexpr int kCajas = 3, kVentas = 100;
  tdb.Exec("UPDATE DESG_ALMACEN SET STOCK = 1000");
  std::atomic<int> fallos{0};
  std::atomic<bool> salida{false};
  auto caja = [&]() {
    // Each till has its own connection and its own article, breakdown and row objects, so the
    // threads meet only in the database row, the two atomics and the test's checks.
    auto conexion = tdb.AttachAgain();
    TArticulo articulo;
    articulo.articulo_ = "CAMISETA";
    TDesglose desglose;
    desglose.SetCodigo(2);
    desglose.Articulo = &articulo;
    TStock fila;
    fila.Almacen->SetCodigo("001");
    fila.Desglose = &desglose;
    while (!salida) std::this_thread::yield();
    for (int n = 0; n < kVentas; ++n) {
      // One transaction per sale, so a refused sale loses only itself and the loop goes on to the
      // next.
      db::Transaction tr(*conexion);
      db::Statement st(tr);
      try {
        EXPECT_EQ(fila.DescontarStock(st, 2), 1);
        tr.Commit();
      } catch (const db::Error&) {
        // The refused sale is counted and not tried again; the final sum uses this count to work
        // out what the stock must be.
        ++fallos;
      }
    }
  };
  std::vector<std::thread> cajas;
  for (int i = 0; i < kCajas; ++i) cajas.emplace_back(caja);
  // Lets the waiting tills start selling together, so that their updates overlap.
  salida = true;
  for (auto& t : cajas) t.join();
  // Every sale committed counts, none twice. A till starved past its lock budget on an overloaded
  // machine is refused and stores nothing; that may happen, rarely, but never loses a count.
  EXPECT_LE(fallos, kCajas * kVentas / 50);
  EXPECT_EQ(Stored("STOCK"), 1000 - 2 * (kCajas * kVentas - fallos));
}

// The stock settings an article's or breakdown's store writes meet the row while a till's sale
// holds it, or while another store removes it: the store waits for the sale and writes over what
// it committed (the sale's count stays), and answers 0 for a row removed, never the engine's
// failure. Several rounds, so that the other's commit falls at every moment of the wait; each
// asserts only what holds wherever it falls.
TEST_F(StockTest, AStoreOfStockSettingsWaitsForASaleAndFindsNoRowThatWasRemoved) {
  // Gives the article's own table a row to work on; the breakdown's row already comes from SetUp.
  tdb.Exec("INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK, EXMIN, EXMAX) VALUES ('CAMISETA', '001', 40, 5, 80)");
  // One way of storing stock settings, with the table it writes to, so that both ways go through
  // the same rounds.
  struct Puerta {
    const char* regla;
    const char* tabla;
    std::function<int(db::Statement&, int)> escribir;  // sets the row's minimum to the given value
  };
  const Puerta puertas[] = {
      {"a breakdown's minimum and maximum", "DESG_ALMACEN",
       [&](db::Statement& st, int minimo) {
         auto fila = Fila("001");
         fila->SetExMin(minimo);
         fila->SetExMax(90);
         return fila->UpdateMinMax(st);
       }},
      {"an article's stock settings", "ARTALMACEN",
       [&](db::Statement& st, int minimo) {
         TAlmacen almacen;
         almacen.SetCodigo("001");
         almacen.SetArticulo(&camiseta);
         almacen.SetExMin(minimo);
         almacen.SetExMax(90);
         return almacen.UpdateStockArticulo(st, false);
       }},
  };
  // Both tables have these two columns, so one condition finds the row in either.
  const std::string clave = " WHERE ALMACEN_ = '001' AND ARTICULO_ = 'CAMISETA'";
  // The sale or removal needs its own connection, separate from the one that stores the settings.
  auto otra = tdb.AttachAgain();
  for (const Puerta& p : puertas) {
    for (const bool borra : {false, true}) {
      SCOPED_TRACE(std::string(p.regla) + (borra ? ", row removed" : ", row sold from"));
      for (int ronda = 0; ronda < 20; ++ronda) {
        const std::string fila = std::string(p.tabla) + clave;
        // Each removal round ends without the row, so the next has to put it back. Round 0 still
        // finds the one left by the sale rounds. The breakdown's table also needs its breakdown
        // code.
        if (borra && ronda > 0) tdb.Exec("INSERT INTO " + std::string(p.tabla) + " (ALMACEN_, ARTICULO_, STOCK" +
                                         (p.tabla == std::string("DESG_ALMACEN") ? ", DESGLOSE_" : "") +
                                         ") VALUES ('001', 'CAMISETA', 40" +
                                         (p.tabla == std::string("DESG_ALMACEN") ? ", 2" : "") + ")");
        // Read afresh each round in a transaction that ends with the lambda, before the sale takes
        // hold of the row.
        const double antes = [&] {
          db::Transaction tr(tdb.database());
          db::Query q(tr);
          q.SetSql("SELECT STOCK FROM " + fila);
          q.Open();
          return q.FieldByName("STOCK").AsDouble();
        }();
        db::Transaction venta(*otra);
        db::Statement v(venta);
        v.SetSql(borra ? "DELETE FROM " + fila : "UPDATE " + std::string(p.tabla) + " SET STOCK = STOCK - 1" + clave);
        // From here the row is changed or deleted but not committed, so the store below runs into
        // a transaction still in progress.
        ASSERT_EQ(db::ExecuteAndClose(v), 1);
        db::Transaction guarda(tdb.database());
        db::Statement st(guarda);
        std::atomic<bool> empezada{false};
        // The commit needs a thread of its own, because this one may be blocked inside escribir
        // waiting for it. The 0 to 4 extra yields shift the moment of the commit from round to
        // round.
        std::thread confirma([&] {
          while (!empezada) std::this_thread::yield();
          for (int i = 0; i < ronda % 5; ++i) std::this_thread::yield();
          venta.Commit();
        });
        int filas = -1;
        std::string fallo;
        try {
          empezada = true;
          // The round number serves as the minimum, so a value left over from the round before
          // cannot pass the check below.
          filas = p.escribir(st, ronda);
          guarda.Commit();
        } catch (const db::Error& e) {
          fallo = e.what();
        }
        // Joined before the checks, since destroying a thread that is still joinable ends the
        // program.
        confirma.join();
        // After a failure the transaction is still open, and it is closed here before the results
        // are judged.
        if (guarda.InTransaction()) guarda.Rollback();
        EXPECT_EQ(fallo, "") << "round " << ronda;
        if (borra) {
          EXPECT_EQ(filas, 0) << "round " << ronda;
          continue;
        }
        EXPECT_EQ(filas, 1) << "round " << ronda;
        db::Transaction tr(tdb.database());
        db::Query q(tr);
        q.SetSql("SELECT STOCK, EXMIN FROM " + fila);
        q.Open();
        // Both writes must survive: in the first round the sale takes 40 to 39, and the store that
        // waited sets the minimum to 0 without putting 40 back.
        EXPECT_EQ(q.FieldByName("STOCK").AsDouble(), antes - 1) << "round " << ronda;
        EXPECT_EQ(q.FieldByName("EXMIN").AsDouble(), ronda) << "round " << ronda;
      }
    }
  }
}

}  // namespace
