#include "stock/stock.h"

#include <gtest/gtest.h>

#include <atomic>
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
    talla.Articulo = &camiseta;
  }
  std::unique_ptr<TStock> Fila(const char* almacen) {
    auto s = std::make_unique<TStock>();
    s->Almacen->SetCodigoAlmacen(almacen);
    s->Desglose = &talla;
    return s;
  }
  double Stored(const char* column, const char* almacen = "001") {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql(std::string("SELECT ") + column + " AS V FROM DESG_ALMACEN WHERE ALMACEN_ = :A AND DESGLOSE_ = 2");
    q.ParamByName("A").SetString(almacen);
    q.Open();
    return q.FieldByName("V").AsDouble();
  }
  TestDatabase tdb;
  TArticulo camiseta;
  TDesglose talla;
};

TEST_F(StockTest, WithoutBreakdownNothingRuns) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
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
  q.SetSql("SELECT * FROM DESG_ALMACEN WHERE ALMACEN_ = '002'");
  q.Open();
  EXPECT_EQ(q.FieldByName("ARTICULO_").AsString(), "CAMISETA");
  EXPECT_EQ(q.FieldByName("STOCK").AsDouble(), 3);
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
  EXPECT_EQ(s->DescontarStock(st, 4), 1);
  EXPECT_EQ(s->DescontarStock(st, -1), 1);
  EXPECT_EQ(s->DescontarStock(st, 0), 1);
  EXPECT_EQ(s->STOCK, 40);  // the value held here is not changed
  auto otra = Fila("009");
  EXPECT_EQ(otra->DescontarStock(st, 1), 0);
  EXPECT_EQ(otra->UpdateMinMax(st), 0);
  tr.Commit();
  EXPECT_EQ(Stored("STOCK"), 37);
}

// A breakdown's stock never counted (NULL) counts from 0.
TEST_F(StockTest, DescontarStockOfAnUncountedStockCountsFromZero) {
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
  EXPECT_NE(b.Almacen.get(), a->Almacen.get());
  EXPECT_EQ(b.Desglose, &talla);
  EXPECT_EQ(b.DESGFECHAALTA.value, a->DESGFECHAALTA.value);
  // The breakdown owns its rows; freeing one leaves the breakdown alive.
  talla.Stocks.push_back(std::move(a));
  talla.Stocks.clear();
  EXPECT_EQ(talla.GetCodigo(), 2);
}

TEST_F(StockTest, ConcurrentSalesOfOneBreakdownAddUp) {
  constexpr int kCajas = 3, kVentas = 100;
  tdb.Exec("UPDATE DESG_ALMACEN SET STOCK = 1000");
  std::atomic<int> fallos{0};
  std::atomic<bool> salida{false};
  auto caja = [&]() {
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
      db::Transaction tr(*conexion);
      db::Statement st(tr);
      try {
        EXPECT_EQ(fila.DescontarStock(st, 2), 1);
        tr.Commit();
      } catch (const db::Error&) {
        ++fallos;
      }
    }
  };
  std::vector<std::thread> cajas;
  for (int i = 0; i < kCajas; ++i) cajas.emplace_back(caja);
  salida = true;
  for (auto& t : cajas) t.join();
  // Every sale committed counts, none twice. A till starved past its lock budget on an overloaded
  // machine is refused and stores nothing; that may happen, rarely, but never loses a count.
  EXPECT_LE(fallos, kCajas * kVentas / 50);
  EXPECT_EQ(Stored("STOCK"), 1000 - 2 * (kCajas * kVentas - fallos));
}

}  // namespace
