#include "stock/almacen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/test_database.h"

using testing_support::TestDatabase;

namespace {

// A bar's main warehouse (001) holding 100 bottles of house wine, and a mobile-ERP van (002).
class AlmacenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE, PROVINCIA, PAIS, PROVINCIA_, PAIS_, ERPMOBILE)"
        " VALUES ('001', 'Bodega', 'Valencia', 'España', 46, 724, 's');"
        "INSERT INTO ALMACEN (ALMACEN_, NOMBRE, ERPMOBILE) VALUES ('002', 'Furgoneta', 'S');"
        "INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK, EXMIN, EXMAX, UBICART, SINCRONIZADO_ARTALM)"
        " VALUES ('VINO', '001', 100, 12, 200, 'Estante 3', 'S');");
    vino.articulo_ = "VINO";
  }
  double Stock(const char* articulo = "VINO") {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT STOCK FROM ARTALMACEN WHERE ALMACEN_ = '001' AND ARTICULO_ = :A");
    q.ParamByName("A").SetString(articulo);
    q.Open();
    return q.FieldByName("STOCK").AsDouble();
  }
  TestDatabase tdb;
  TArticulo vino;
};

TEST_F(AlmacenTest, NewWarehouseIsWrittenWithDefaultCountryAndNoProvince) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TAlmacen a;
  EXPECT_EQ(a.NombreEntidad, "Álmacén");
  EXPECT_EQ(a.LongitudCodigo, 3);
  a.SetCodigo("003");
  a.SetNombre("Terraza");
  a.SetProvincia("texto que no se escribe");
  ASSERT_EQ(a.Insert(st), 1);
  EXPECT_FALSE(a.Nuevo || a.Modificado || a.Cargado);
  q.SetSql("SELECT * FROM ALMACEN WHERE ALMACEN_ = '003'");
  q.Open();
  EXPECT_EQ(q.FieldByName("PROVINCIA").AsString(), "");
  EXPECT_TRUE(q.FieldByName("PROVINCIA_").IsNull());
  EXPECT_EQ(q.FieldByName("PAIS").AsString(), "España");
  EXPECT_EQ(q.FieldByName("PAIS_").AsInteger(), 724);
  EXPECT_EQ(q.FieldByName("ERPMOBILE").AsString(), "N");
  q.Close();

  a.Pais.SetCodigo(0);
  a.Provincia.SetCodigo(8);
  EXPECT_EQ(a.Update(st), 1);
  EXPECT_TRUE(a.Cargado);
  q.SetSql("SELECT PAIS_, PROVINCIA_ FROM ALMACEN WHERE ALMACEN_ = '003'");
  q.Open();
  EXPECT_TRUE(q.FieldByName("PAIS_").IsNull());
  EXPECT_EQ(q.FieldByName("PROVINCIA_").AsInteger(), 8);
  q.Close();

  TAlmacen missing;
  missing.SetCodigo("999");
  EXPECT_EQ(missing.Update(st), 0);
  EXPECT_TRUE(missing.Cargado);
}

TEST_F(AlmacenTest, SelectLoadsAndCanLeaveOutMobileWarehouses) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TAlmacen a;
  a.SetCodigo("001");
  ASSERT_EQ(a.Select(q), 1);
  EXPECT_EQ(a.GetDescripcion(), "Bodega");
  EXPECT_EQ(a.PROVINCIA, "Valencia");
  EXPECT_EQ(a.Provincia.GetCodigo(), 46);
  EXPECT_EQ(a.Provincia.GetPais().GetCodigo(), 724);
  EXPECT_FALSE(a.ERPMOBILE);  // lower-case s
  EXPECT_EQ(a.GetImagen(), "");
  EXPECT_TRUE(a.Cargado);

  TAlmacen van;
  van.SetCodigo("002");
  van.SetNombre("sin cargar");
  EXPECT_EQ(van.Select(q, false), 0);
  EXPECT_EQ(van.NOMBRE, "sin cargar");
  EXPECT_TRUE(van.Nuevo);
  EXPECT_EQ(van.Select(q, true), 1);
  EXPECT_TRUE(van.ERPMOBILE);

  TAlmacen none;
  none.SetCodigo("404");
  EXPECT_EQ(none.Select(q), 0);
}

TEST_F(AlmacenTest, AssignNeverCopiesTheCurrentArticleReference) {
  TArticulo otro;
  otro.articulo_ = "CERVEZA";
  TAlmacen a, b, c;
  a.SetCodigo("001");
  a.SetStock(5);
  a.SetUbicArt("Cámara");
  a.Provincia.SetCodigo(46);
  a.SetArticulo(&vino);
  b.Assign(a);
  EXPECT_EQ(b.GetCodigoAlmacen(), "001");
  EXPECT_EQ(b.STOCK, 5);
  EXPECT_EQ(b.UBICART, "Cámara");
  EXPECT_EQ(b.Provincia.GetCodigo(), 46);
  EXPECT_EQ(b.Articulo, nullptr);

  c.SetArticulo(&otro);
  c.Assign(a);
  EXPECT_EQ(c.Articulo, &otro);
  EXPECT_EQ(otro.articulo_, "VINO");  // the article's fields are copied into c's own article
}

TEST_F(AlmacenTest, StockRowsWriteTheArticlesClassification) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  db::Query q(tr);
  TFamilia familia;
  familia.FAMILIA_ = "BEB";
  TSubFamilia sub;
  sub.SUBFAMILIA_ = "REF";
  sub.Familia = &familia;
  TIva iva;
  iva.IVA_ = 2;
  TMagnitud ud;
  ud.MAGNITUD_ = "UD";
  TArticulo cola;
  cola.articulo_ = "COLA";
  cola.SubFamilia = &sub;
  cola.Iva = &iva;
  cola.Magnitud = &ud;

  TAlmacen a;
  a.SetCodigo("001");
  a.SetArticulo(&cola);
  a.SetStock(24);
  a.SetExMin(6);
  EXPECT_FALSE(a.ExistsStockArticulo(q));
  ASSERT_EQ(a.InsertStockArticulo(st), 1);
  EXPECT_TRUE(a.ExistsStockArticulo(q));
  q.SetSql("SELECT * FROM ARTALMACEN WHERE ARTICULO_ = 'COLA'");
  q.Open();
  EXPECT_EQ(q.FieldByName("SUBFAMILIA_").AsString(), "REF");
  EXPECT_EQ(q.FieldByName("FAMILIA_").AsString(), "BEB");
  EXPECT_EQ(q.FieldByName("IVA_").AsInteger(), 2);
  EXPECT_EQ(q.FieldByName("MAGNITUD_").AsString(), "UD");
  EXPECT_EQ(q.FieldByName("SINCRONIZADO_ARTALM").AsString(), "N");
  q.Close();

  // Without unit, with VAT -1 and an empty subfamily and family: NULLs.
  iva.IVA_ = -1;
  sub.SUBFAMILIA_.clear();
  familia.FAMILIA_.clear();
  cola.Magnitud = nullptr;
  a.SetStock(999);
  a.SetExMax(48);
  ASSERT_EQ(a.UpdateStockArticulo(st, false), 1);
  q.SetSql("SELECT * FROM ARTALMACEN WHERE ARTICULO_ = 'COLA'");
  q.Open();
  for (const char* c : {"SUBFAMILIA_", "FAMILIA_", "IVA_", "MAGNITUD_"})
    EXPECT_TRUE(q.FieldByName(c).IsNull()) << c;
  EXPECT_EQ(q.FieldByName("STOCK").AsDouble(), 24);  // not rewritten without the stock flag
  EXPECT_EQ(q.FieldByName("EXMAX").AsDouble(), 48);
  q.Close();
  ASSERT_EQ(a.UpdateStockArticulo(st, true), 1);
  a.SetStock(0);
  a.LoadStockArticulo(q);
  EXPECT_EQ(a.STOCK, 999);

  TArticulo sinFila;
  sinFila.articulo_ = "NADA";
  a.SetArticulo(&sinFila);
  EXPECT_EQ(a.UpdateStockArticulo(st, true), 0);
}

TEST_F(AlmacenTest, DescontarStockMovesRelativelyAndOnlyForStockArticles) {
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  TAlmacen a;
  a.SetCodigo("001");
  EXPECT_EQ(a.DescontarStock(st, 5), 0);  // no current article: nothing runs
  a.SetArticulo(&vino);
  EXPECT_EQ(a.DescontarStock(st, 3), 1);
  EXPECT_EQ(a.DescontarStock(st, -1.5), 1);  // a return puts stock back
  EXPECT_EQ(a.DescontarStock(st, 0), 1);     // still rewrites the flag
  tr.Commit();
  EXPECT_DOUBLE_EQ(Stock(), 98.5);

  db::Transaction tr2(tdb.database());
  db::Statement st2(tr2);
  db::Query q2(tr2);
  vino.SetAfectaStock(false);
  EXPECT_EQ(a.DescontarStock(st2, 10), 0);
  TArticulo ausente;
  ausente.articulo_ = "AGUA";
  a.SetArticulo(&ausente);
  EXPECT_EQ(a.DescontarStock(st2, 1), 0);  // no row: none is created
  EXPECT_FALSE(a.ExistsStockArticulo(q2));
  tr2.Commit();
  EXPECT_DOUBLE_EQ(Stock(), 98.5);
}

// A stock never counted (NULL) counts from 0: the sale still leaves its mark.
TEST_F(AlmacenTest, DescontarStockOfAnUncountedStockCountsFromZero) {
  tdb.Exec("UPDATE ARTALMACEN SET STOCK = NULL WHERE ALMACEN_ = '001' AND ARTICULO_ = 'VINO'");
  db::Transaction tr(tdb.database());
  db::Statement st(tr);
  TAlmacen a;
  a.SetCodigo("001");
  a.SetArticulo(&vino);
  EXPECT_EQ(a.DescontarStock(st, 3), 1);
  tr.Commit();
  EXPECT_DOUBLE_EQ(Stock(), -3);
}

TEST_F(AlmacenTest, LoadStockArticuloReadsTheRowOrZeroes) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TAlmacen a;
  a.SetCodigo("001");
  a.SetArticulo(&vino);
  ASSERT_EQ(a.LoadStockArticulo(q), 1);
  EXPECT_EQ(a.STOCK, 100);
  EXPECT_EQ(a.EXMIN, 12);
  EXPECT_EQ(a.EXMAX, 200);
  EXPECT_EQ(a.UBICART, "Estante 3");
  EXPECT_TRUE(a.SINCRONIZADO_ARTALM);

  tdb.Exec("UPDATE ARTALMACEN SET SINCRONIZADO_ARTALM = 's'");
  a.LoadStockArticulo(q);
  EXPECT_FALSE(a.SINCRONIZADO_ARTALM);

  TArticulo ausente;
  ausente.articulo_ = "AGUA";
  a.SetArticulo(&ausente);
  EXPECT_EQ(a.LoadStockArticulo(q), 0);
  EXPECT_EQ(a.STOCK, 0);
  EXPECT_EQ(a.EXMIN, 0);
  EXPECT_EQ(a.EXMAX, 0);
  EXPECT_EQ(a.UBICART, "");
  EXPECT_TRUE(a.SINCRONIZADO_ARTALM);
}

TEST_F(AlmacenTest, ArticleRefreshesItsStockFlag) {
  {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    q.SetSql("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ARTICULO'");
    q.Open();
    if (q.RecordCount() == 0)
      tdb.Exec("CREATE TABLE ARTICULO (ARTICULO_ VARCHAR(14) NOT NULL PRIMARY KEY, AFECTA_STOCK CHAR(1))");
  }
  tdb.Exec("INSERT INTO ARTICULO (ARTICULO_, AFECTA_STOCK) VALUES ('VINO', 'N')");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  EXPECT_FALSE(vino.LoadAfectaStock(q));
  tdb.Exec("UPDATE ARTICULO SET AFECTA_STOCK = 'S'");
  db::Transaction tr2(tdb.database());
  db::Query q2(tr2);
  EXPECT_TRUE(vino.LoadAfectaStock(q2));
}

TEST_F(AlmacenTest, SalesFromSeveralTillsAtOnceAddUp) {
  constexpr int kCajas = 4, kVentas = 150;
  std::atomic<int> fallos{0};
  std::atomic<bool> salida{false};
  std::mutex cuentas;
  double vendido = 0;  // what the committed tickets took out, returns counted
  auto caja = [&](int i) {
    auto conexion = tdb.AttachAgain();
    TArticulo articulo;
    articulo.articulo_ = "VINO";
    TAlmacen almacen;
    almacen.SetCodigo("001");
    almacen.SetArticulo(&articulo);
    while (!salida) std::this_thread::yield();
    for (int n = 0; n < kVentas; ++n) {
      db::Transaction tr(*conexion);  // no wait: a held row is retried
      db::Statement st(tr);
      try {
        // Each till sells one bottle and, every third ticket, takes back a returned half.
        const double ticket = (n + i) % 3 == 0 ? 0.5 : 1;
        // Each sale changes the article's row: one that reported no row would be lost.
        EXPECT_EQ(almacen.DescontarStock(st, 1), 1);
        if (ticket != 1) {
          EXPECT_EQ(almacen.DescontarStock(st, -0.5), 1);
        }
        tr.Commit();
        std::lock_guard lock(cuentas);
        vendido += ticket;
      } catch (const db::Error&) {
        ++fallos;  // the till is told and the ticket is not stored: nothing of it may remain
      }
    }
  };
  std::vector<std::thread> cajas;
  for (int i = 0; i < kCajas; ++i) cajas.emplace_back(caja, i);
  salida = true;
  for (auto& t : cajas) t.join();
  // Nothing lost or doubled: the stock moved by exactly what was committed. A held row is waited
  // for, so a refused ticket is rare (a till can only be starved of its 2 s on a machine busy
  // with far more than tills).
  EXPECT_DOUBLE_EQ(Stock(), 100 - vendido);
  EXPECT_LE(fallos, kCajas * kVentas / 50);
}

}  // namespace
