/*
 * Checks how a sale type is kept in table TIPOVENTA and how the object's flags follow each
 * operation. Every test starts from one stored row, MAY, and works through a query for reading and
 * a statement for writing, both on the same transaction. Select, Update and Delete find the row by
 * the code the object holds, so the code has to be set first. Their result is the number of rows
 * reached, and the tests compare it with the flags and with the rows actually stored.
 */
#include "tickets/tipo_venta.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/consultas.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

namespace {

class TipoVentaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tdb.Exec("INSERT INTO TIPOVENTA (TIPOVENTA_, DESCTIPOVENTA) VALUES ('MAY', 'Mayorista');");
  }
  // Every stored row as "code=description;" in code order; "-;" when there is none.
  std::string Filas() {
    // LIST takes no ordering of its own, so the rows are sorted in the inner query it reads from.
    return testing_support::FilaTexto(
        tr, "SELECT LIST(TIPOVENTA_ || '=' || DESCTIPOVENTA, ';') FROM"
            " (SELECT TIPOVENTA_, DESCTIPOVENTA FROM TIPOVENTA ORDER BY TIPOVENTA_)");
  }

  // The database is declared first, so it is destroyed last, after the transaction and the query
  // and statement that use it.
  testing_support::TestDatabase tdb;
  testing_support::RecordingNotifier notes;
  db::Transaction tr{tdb.database()};
  db::Query q{tr};
  db::Statement s{tr};
};

TEST_F(TipoVentaTest, ANewSaleTypeIsEmptyAndNew) {
  TTipoVenta t;
  EXPECT_EQ(t.Tabla, "TIPOVENTA");
  EXPECT_EQ(t.CamposClave, "TIPOVENTA_");
  EXPECT_EQ(t.NombreEntidad, "Tipo venta");
  EXPECT_EQ(t.CodigoEntidad, "TIPVEN");
  EXPECT_EQ(t.LongitudCodigo, 8);
  EXPECT_FALSE(t.CodigoSecuencial);
  EXPECT_EQ(t.GetCodigo(), "");
  EXPECT_EQ(t.GetDescripcion(), "");
  EXPECT_TRUE(t.Nuevo);
  EXPECT_FALSE(t.Modificado || t.Cargado);
}

// The row is stored in capitals, the object keeps its lower-case code, and the later operations
// look for the code as the object holds it: they find nothing.
TEST_F(TipoVentaTest, ALowerCaseCodeIsStoredInCapitalsButLookedUpAsHeld) {
  TTipoVenta t;
  t.SetCodigo("min");
  t.SetDescripcion("Minorista");
  ASSERT_EQ(t.Insert(s), 1);
  // Storing the object ends its new state but does not mark it as loaded.
  EXPECT_FALSE(t.Nuevo || t.Modificado || t.Cargado);
  EXPECT_EQ(t.GetCodigo(), "min");
  EXPECT_EQ(Filas(), "MAY=Mayorista;MIN=Minorista;");

  t.SetDescripcion("otra");
  // The row holds MIN and the search is for min. Cargado turns true even though no row was
  // reached, so only the returned count tells whether anything was rewritten.
  EXPECT_EQ(t.Update(s), 0);
  EXPECT_TRUE(t.Cargado);
  EXPECT_EQ(t.Select(q), 0);
  EXPECT_EQ(t.Delete(s), 0);
  EXPECT_EQ(Filas(), "MAY=Mayorista;MIN=Minorista;");
}

TEST_F(TipoVentaTest, SelectLoadsByCodeAndAnUnknownCodeLeavesTheObject) {
  TTipoVenta t;
  t.SetKey(Variant("MAY"));
  ASSERT_EQ(t.Select(q), 1);
  EXPECT_EQ(t.GetDescripcion(), "Mayorista");
  EXPECT_TRUE(t.Cargado);
  EXPECT_FALSE(t.Nuevo || t.Modificado);

  // A failed Select changes neither fields nor flags, so a description typed before the lookup is
  // still there.
  TTipoVenta nadie;
  nadie.SetCodigo("NADA");
  nadie.SetDescripcion("sin tocar");
  EXPECT_EQ(nadie.Select(q), 0);
  EXPECT_EQ(nadie.GetDescripcion(), "sin tocar");
  EXPECT_TRUE(nadie.Nuevo);
  EXPECT_FALSE(nadie.Cargado);
}

// Only the description is rewritten: the stored code stays, and Delete clears the flags.
TEST_F(TipoVentaTest, UpdateRewritesTheDescriptionAndDeleteTheRow) {
  TTipoVenta t;
  t.SetCodigo("MAY");
  ASSERT_EQ(t.Select(q), 1);
  t.SetDescripcion("Al por mayor");
  ASSERT_EQ(t.Update(s), 1);
  EXPECT_TRUE(t.Cargado);
  EXPECT_EQ(Filas(), "MAY=Al por mayor;");
  EXPECT_EQ(t.Delete(s), 1);
  EXPECT_FALSE(t.Nuevo || t.Modificado || t.Cargado);
  EXPECT_EQ(Filas(), "-;");
}

// What a delivery note reads of a row joined with TIPOVENTA, and what it copies.
TEST_F(TipoVentaTest, LoadFromAJoinedRowAndAssign) {
  // The extra column in front moves the table's own columns along, so the load has to find them by
  // name and not by position.
  q.SetSql("SELECT 1 AS OTRA, TV.* FROM TIPOVENTA TV WHERE TV.TIPOVENTA_ = 'MAY'");
  q.Open();
  TTipoVenta t;
  t.LoadFromDataSet(q);
  q.Close();
  EXPECT_EQ(t.GetCodigo(), "MAY");
  EXPECT_EQ(t.GetDescripcion(), "Mayorista");
  EXPECT_TRUE(t.Cargado);
  EXPECT_FALSE(t.Nuevo);

  TTipoVenta copia;
  // Assign copies the code and description but not the state: the source is loaded, the copy still
  // counts as new and unsaved.
  copia.Assign(t);
  EXPECT_EQ(copia.GetCodigo(), "MAY");
  EXPECT_EQ(copia.GetDescripcion(), "Mayorista");
  EXPECT_TRUE(copia.Nuevo);
  copia.Clear();
  EXPECT_EQ(copia.GetCodigo(), "");
  EXPECT_EQ(copia.GetDescripcion(), "");
}

// Spaces around a description are ignored on either side, but in a code even a trailing space or a
// change of case makes the two differ.
TEST_F(TipoVentaTest, EqualityComparesCodesExactlyAndDescriptionsTrimmed) {
  struct Caso {
    const char *codigoA, *descA, *codigoB, *descB;
    bool igual;
  } casos[] = {
      {"MAY", "Mayorista", "MAY", "Mayorista  ", true},
      {"MAY", " Mayorista", "MAY", "Mayorista", true},
      {"MAY", "Mayorista", "may", "Mayorista", false},
      {"MAY", "Mayorista", "MAY", "Minorista", false},
      {"MAY ", "Mayorista", "MAY", "Mayorista", false},
      {"", "", "", "", true},
  };
  for (const Caso& c : casos) {
    TTipoVenta a, b;
    a.SetCodigo(c.codigoA);
    a.SetDescripcion(c.descA);
    b.SetCodigo(c.codigoB);
    b.SetDescripcion(c.descB);
    EXPECT_EQ(a.IsEqual(b), c.igual) << c.codigoA << "/" << c.descB;
    EXPECT_EQ(a.IsDifferent(b), !c.igual) << c.codigoA << "/" << c.descB;
  }
}

}  // namespace
