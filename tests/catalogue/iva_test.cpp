/*
 * Checks tax rates against a test database: their defaults, the cycle of storing and reading back,
 * the choice of the next free code, and the loaders that pick one rate out of a joined row. Writes
 * go through the statement s and reads through the query q, while tdb runs plain SQL to seed rows.
 * The code must be set before a Select, Update or Delete, since it identifies the row. The flags
 * follow the object's state: new at first, neither new nor loaded after Insert, and loaded after a
 * successful read.
 */
#include "catalogue/iva.h"

#include "catalogo_fixture.h"
#include "platform/db/error.h"

namespace {

using IvaTest = CatalogoTest;

TEST_F(IvaTest, NewRateHasNoKeyAndClearGivesZero) {
  TIva iva;
  EXPECT_EQ(iva.IVA_, -1);
  EXPECT_EQ(iva.IVA, 0);
  EXPECT_EQ(iva.REC, 0);
  EXPECT_FLAGS(iva, true, false, false);
  EXPECT_EQ(iva.Tabla, "IVA");
  EXPECT_EQ(iva.NombreEntidad, "Tipo de Iva");
  EXPECT_EQ(iva.CodigoEntidad, "TIVA");
  EXPECT_TRUE(iva.CodigoSecuencial);
  iva.SetIva(21);
  // Clear zeroes the key too; it does not bring back the -1 of a newly built rate.
  iva.Clear();
  EXPECT_EQ(iva.IVA_, 0);
  EXPECT_EQ(iva.IVA, 0);
}

TEST_F(IvaTest, InsertSelectUpdateDeleteRoundTrip) {
  TIva iva;
  iva.SetCodigo(3);
  iva.SetIva(21);
  iva.SetRec(5.2);
  EXPECT_FLAGS(iva, true, false, false);  // setters leave the flags
  EXPECT_EQ(iva.Insert(s), 1);
  EXPECT_FLAGS(iva, false, false, false);
  EXPECT_EQ(Ver("SELECT IVA_, IVA, REC FROM IVA"), "3|21|5.2;");

  TIva leido;
  leido.SetCodigo(3);
  EXPECT_EQ(leido.Select(q), 1);
  EXPECT_EQ(leido.IVA, 21);
  EXPECT_EQ(leido.REC, 5.2);
  EXPECT_FLAGS(leido, false, false, true);
  EXPECT_EQ(leido.GetKey(), Variant(3));

  leido.SetIva(10);
  leido.SetRec(1.4);
  EXPECT_EQ(leido.Update(s), 1);
  // Update drops the loaded mark that Select had set.
  EXPECT_FLAGS(leido, false, false, false);
  EXPECT_EQ(Ver("SELECT IVA, REC FROM IVA WHERE IVA_ = 3"), "10|1.4;");

  EXPECT_TRUE(leido.Exists(q));
  EXPECT_EQ(leido.Delete(s), 1);
  EXPECT_FLAGS(leido, false, false, true);  // a deleted rate still counts as loaded
  EXPECT_EQ(Ver("SELECT * FROM IVA"), "");
  EXPECT_FALSE(leido.Exists(q));
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(IvaTest, SelectOfAMissingRateLeavesTheObject) {
  TIva iva;
  iva.SetCodigo(9);
  iva.SetIva(7);
  // A result of 0 is the only sign that nothing was found: the rate keeps its 7 and still counts
  // as new.
  EXPECT_EQ(iva.Select(q), 0);
  EXPECT_EQ(iva.IVA, 7);
  EXPECT_FLAGS(iva, true, false, false);
}

TEST_F(IvaTest, DuplicateKeyReachesTheCaller) {
  tdb.Exec("INSERT INTO IVA VALUES (1, 21, 5.2);");
  TIva iva;
  iva.SetCodigo(1);
  try {
    iva.Insert(s);
    // Without this line an Insert that raised nothing would let the test pass. The catch is
    // written out so that the kind of error can be checked, not just its type.
    FAIL() << "a duplicate rate was stored";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsDuplicateKey());
  }
}

TEST_F(IvaTest, NextCodeIsTheFirstGapUpTo99) {
  // Each case lists the codes already stored, separated by commas, and the code that should be
  // offered. With 1, 2 and 4 stored the first gap is 3; with 2 and 3 it is 1, below the lowest
  // row.
  struct Caso {
    const char* filas;
    int esperado;
  } casos[] = {
      {"", 1},
      {"1,2,4", 3},
      {"2,3", 1},
      {"1,2", 3},
      {"0,-1,1", 2},  // rates 0 and below are not looked at
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.filas);
    tdb.Exec("DELETE FROM IVA;");
    std::string filas = c.filas;
    size_t pos = 0;
    // For "1,2,4" pos goes 0, 2, 4; after the last number find returns npos, substr takes the rest
    // and the loop ends. The empty check keeps the first case from building an INSERT without a
    // value.
    while (!filas.empty() && pos != std::string::npos) {
      const size_t coma = filas.find(',', pos);
      tdb.Exec("INSERT INTO IVA VALUES (" + filas.substr(pos, coma - pos) + ", 0, 0);");
      pos = coma == std::string::npos ? coma : coma + 1;
    }
    db::Transaction t(tdb.database());
    db::Query qq(t);
    EXPECT_EQ(TIva().GetNextCode(qq), Variant(c.esperado));
  }
  tdb.Exec("DELETE FROM IVA;");
  {
    db::Transaction t(tdb.database());
    db::Statement ins(t);
    ins.SetSql("INSERT INTO IVA VALUES (:N, 0, 0)");
    for (int n = 1; n <= 98; ++n) {
      ins.ParamByName("N").SetInteger(n);
      ins.ExecQuery();
    }
    // The next block reads in a transaction of its own, which would not see these rows
    // uncommitted.
    t.Commit();
  }
  {
    db::Transaction t(tdb.database());
    db::Query qq(t);
    EXPECT_EQ(TIva().GetNextCode(qq), Variant(99));
  }
  tdb.Exec("INSERT INTO IVA VALUES (99, 0, 0);");
  db::Transaction t(tdb.database());
  db::Query qq(t);
  EXPECT_EQ(TIva().GetNextCode(qq), Variant(99));  // the last number is offered even when taken
}

TEST_F(IvaTest, LoadersReadOnlyTheColumnsPresent) {
  tdb.Exec("INSERT INTO IVA VALUES (4, 21, 5.2);");
  TIva iva;
  iva.SetIva(7);
  iva.SetRec(1);
  q.SetSql("SELECT IVA_ FROM IVA");
  q.Open();
  iva.LoadFromDataSet(q);
  EXPECT_EQ(iva.IVA_, 4);
  EXPECT_EQ(iva.IVA, 7);
  EXPECT_EQ(iva.REC, 1);
  EXPECT_FLAGS(iva, false, false, true);

  // The tax loaders need no key column; the article's purchase loader does.
  q.Close();
  q.SetSql("SELECT IVA AS IVA2, REC AS REC2 FROM IVA");
  q.Open();
  TIva compraTasa;
  compraTasa.SetCodigo(8);
  compraTasa.LoadCompraTasaFromDataSet(q);
  // The result has no key column, so the code set beforehand stays.
  EXPECT_EQ(compraTasa.IVA_, 8);
  EXPECT_EQ(compraTasa.IVA, 21);
  EXPECT_EQ(compraTasa.REC, 5.2);
  EXPECT_FLAGS(compraTasa, false, false, true);
  TIva compra;
  EXPECT_THROW(compra.LoadCompraFromDataSet(q), db::Error);
  TIva sinClave;
  EXPECT_THROW(sinClave.LoadFromDataSet(q), db::Error);
}

// The article's query joins IVA several times; the repeated columns arrive as IVA1, REC1 ...
TEST_F(IvaTest, JoinedRowsGiveEachRateItsOwnColumns) {
  tdb.Exec(
      "INSERT INTO IVA VALUES (1, 21, 5.2); INSERT INTO IVA VALUES (2, 10, 1.4);"
      "INSERT INTO IVA VALUES (3, 4, 0.5); INSERT INTO IVA VALUES (4, 0, 0);");
  // The four star lists repeat the same column names. A's keep the plain ones and the later lists
  // get rising suffixes, so reordering the select list would hand the loaders each other's
  // percentages.
  q.SetSql(
      "SELECT I.IVA_ AS IVACOMPRA_, 4 AS IVACOMPRA_TASA_, 3 AS IVAVENTA_TASA_, A.*, I.*, IC.*, "
      "IVT.* FROM IVA A JOIN IVA I ON I.IVA_ = 2 JOIN IVA IC ON IC.IVA_ = 4 JOIN IVA IVT ON "
      "IVT.IVA_ = 3 WHERE A.IVA_ = 1");
  q.Open();
  TIva venta, compra, compraTasa, ventaTasa;
  venta.LoadFromDataSet(q);
  compra.LoadCompraFromDataSet(q);
  compraTasa.LoadCompraTasaFromDataSet(q);
  ventaTasa.LoadVentaTasaFromDataSet(q);
  EXPECT_EQ(venta.IVA_, 1);
  EXPECT_EQ(venta.IVA, 21);
  EXPECT_EQ(compra.IVA_, 2);
  EXPECT_EQ(compra.IVA, 10);
  EXPECT_EQ(compra.REC, 1.4);
  EXPECT_EQ(compraTasa.IVA_, 4);
  EXPECT_EQ(compraTasa.IVA, 0);
  EXPECT_EQ(ventaTasa.IVA_, 3);
  EXPECT_EQ(ventaTasa.IVA, 4);
  EXPECT_EQ(ventaTasa.REC, 0.5);
}

// Trailing zeros are dropped, so 10.5 does not become 10.50. 7.125 is exact in binary, a true tie,
// and has to round up to 7.13.
TEST_F(IvaTest, DescriptionIsThePercentageWithAtMostTwoDecimals) {
  struct {
    double iva;
    const char* texto;
  } casos[] = {{21, "21%"}, {4, "4%"}, {5.25, "5.25%"}, {10.5, "10.5%"}, {0, "0%"}, {7.125, "7.13%"}};
  for (const auto& c : casos) {
    TIva iva;
    iva.SetIva(c.iva);
    EXPECT_EQ(iva.GetDescripcion(), c.texto);
  }
}

TEST_F(IvaTest, AssignCopiesValuesNotFlags) {
  TIva a, b;
  a.SetCodigo(5);
  a.SetIva(21);
  a.SetRec(5.2);
  a.SetCargado(true);
  b.Assign(a);
  EXPECT_EQ(b.IVA_, 5);
  EXPECT_EQ(b.IVA, 21);
  EXPECT_EQ(b.REC, 5.2);
  EXPECT_FLAGS(b, true, false, false);
}

}  // namespace
