/*
 * Checks how a commission table gets its number, is saved, loaded, emptied and copied. One table
 * is the set of COMISIONVENDEDOR rows sharing a TABLACOMISION_, with one row per line numbered
 * from 0; a table without lines is kept as a single row with NUM_LIN -1. Rows arrive either by
 * plain SQL, which can leave gaps and odd numbers, or through the object's Insert and Update. The
 * results are read back with Select or a direct query on the same transaction, so saved rows can
 * be checked without a commit.
 */
#include "tills/tabla_comision.h"

#include <gtest/gtest.h>

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/sub_familia.h"
#include "platform/db/query.h"
#include "support/test_database.h"
#include "tills/linea_tabla_comision.h"

using testing_support::TestDatabase;

namespace {

class TablaComisionTest : public ::testing::Test {
 protected:
  // The terminator is switched to ^ because the block contains semicolons of its own. Firebird
  // takes no CREATE TABLE directly inside a block, hence EXECUTE STATEMENT.
  void SetUp() override {
    // The article table belongs to the catalogue; the names the lines show need a few rows.
    tdb.Exec(
        "SET TERM ^ ;"
        "EXECUTE BLOCK AS BEGIN"
        "  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ARTICULO')) THEN"
        "    EXECUTE STATEMENT 'CREATE TABLE ARTICULO (ARTICULO_ VARCHAR(14) NOT NULL PRIMARY KEY, NOMBRE VARCHAR(100))';"
        "END^"
        "SET TERM ; ^");
    // Select is expected to find these names for the codes: CAFE gives Café solo, VINO gives Vinos
    // and BEB gives Bebidas.
    tdb.Exec(
        "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('CAFE', 'Café solo');"
        "INSERT INTO FAMILIA (FAMILIA_, NOMBRE) VALUES ('BEB', 'Bebidas');"
        "INSERT INTO SUBFAMILIA (SUBFAMILIA_, FAMILIA_, NOMBRE) VALUES ('VINO', 'BEB', 'Vinos');");
  }
  // Builds an unattached line whose ownership passes to AddLinea. An empty code means that the
  // line does not use that level, and it is stored as NULL.
  static std::unique_ptr<TLineaTablaComision> Linea(const char* articulo, const char* subfamilia,
                                                    const char* familia, double comision) {
    auto l = std::make_unique<TLineaTablaComision>();
    l->Articulo->SetCodigo(articulo);
    l->SubFamilia->SetCodigo(subfamilia);
    l->Familia->SetCodigo(familia);
    l->SetComision(comision);
    return l;
  }
  // Writes a row behind the object's back, so the numbering can be tested on table numbers the
  // object would not choose. It commits its own transaction, because other transactions cannot see
  // uncommitted rows.
  void Seed(int tabla, int numLin) {
    db::Transaction tr(tdb.database());
    db::Statement s(tr);
    s.SetSql("INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN, FAMILIA_, COMISION) VALUES (:T, :N, 'BEB', 1)");
    s.ParamByName("T").SetInteger(tabla);
    s.ParamByName("N").SetInteger(numLin);
    s.ExecQuery();
    tr.Commit();
  }
  TestDatabase tdb;
};

// The first gap counted from 1 is reused: {1, 3} gives 2 and {2} gives 1. Numbers below 1 still
// take up a place in the count, so {0, 1} gives 3 although 2 is free, and {-5, 1, 2} gives 4.
TEST_F(TablaComisionTest, NextFreeTableNumber) {
  struct Caso {
    std::vector<int> guardadas;
    int siguiente;
  } casos[] = {
      {{}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}, {{2}, 1}, {{0, 1}, 3}, {{-5, 1, 2}, 4},
  };
  for (const Caso& c : casos) {
    tdb.Exec("DELETE FROM COMISIONVENDEDOR;");
    for (int t : c.guardadas) {
      Seed(t, 0);
      Seed(t, 1);  // several lines of one table count once
    }
    // Opened after the seeding so that the committed rows are there to be counted.
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    TTablaComision t;
    EXPECT_EQ(t.GetNextCode(q), Variant(c.siguiente)) << ::testing::PrintToString(c.guardadas);
  }
}

// With 1 to 32767 in use the next number would be 32768, one more than a 16-bit column holds, and
// the answer stays at 32767.
TEST_F(TablaComisionTest, NextFreeNumberNeverPassesTheColumnRange) {
  tdb.Exec(
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN"
      "  WHILE (I <= 32767) DO BEGIN"
      "    INSERT INTO COMISIONVENDEDOR (TABLACOMISION_, NUM_LIN) VALUES (:I, -1); I = I + 1; END "
      "END^"
      "SET TERM ; ^");
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  TTablaComision t;
  EXPECT_EQ(t.GetNextCode(q), Variant(32767));
}

// The marker row keeps the number in use while the table has no lines. Insert therefore reports
// one row written, with its article and commission NULL.
TEST_F(TablaComisionTest, TableWithoutLinesIsOneMarkerRow) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TTablaComision t;
  EXPECT_EQ(t.Tabla, "COMISIONVENDEDOR");
  EXPECT_TRUE(t.CodigoSecuencial);
  t.SetCodigo(4);
  EXPECT_EQ(t.Insert(s), 1);
  q.SetSql("SELECT * FROM COMISIONVENDEDOR");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("NUM_LIN").AsInteger(), -1);
  EXPECT_TRUE(q.FieldByName("ARTICULO_").IsNull());
  EXPECT_TRUE(q.FieldByName("COMISION").IsNull());
  q.Close();

  TTablaComision r;
  r.SetCodigo(4);
  // Select returns the rows read, marker included, while GetCount counts lines. The pair 1 and 0
  // means an empty table that exists; a return of 0 means there is no such table.
  EXPECT_EQ(r.Select(q), 1);
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_TRUE(r.Cargado);
  r.SetCodigo(5);
  EXPECT_EQ(r.Select(q), 0);
}

TEST_F(TablaComisionTest, LinesAreStoredLoadedAndRenumbered) {
  // These inserts name no columns, so they depend on the order table, line number, article,
  // subfamily, family, commission.
  tdb.Exec(
      "INSERT INTO COMISIONVENDEDOR VALUES (2, 0, 'CAFE', NULL, NULL, 5);"
      "INSERT INTO COMISIONVENDEDOR VALUES (2, 5, NULL, 'VINO', NULL, 7.5);"
      "INSERT INTO COMISIONVENDEDOR VALUES (2, 9, NULL, NULL, 'BEB', 3);"
      "INSERT INTO COMISIONVENDEDOR VALUES (3, 0, NULL, NULL, 'BEB', 1);");
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TTablaComision t;
  t.SetCodigo(2);
  ASSERT_EQ(t.Select(q), 3);
  ASSERT_EQ(t.GetCount(), 3);
  EXPECT_EQ(t.GetLinea(0)->Articulo->nombre, "Café solo");
  EXPECT_DOUBLE_EQ(t.GetLinea(0)->Comision, 5);
  EXPECT_EQ(t.GetLinea(1)->SubFamilia->NOMBRE, "Vinos");
  EXPECT_EQ(t.GetLinea(2)->Familia->FAMILIA_, "BEB");
  EXPECT_EQ(t.GetLinea(2)->Familia->NOMBRE, "Bebidas");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.GetLinea(i)->NumLin, i);  // gaps closed
    EXPECT_EQ(t.GetLinea(i)->Tabla, &t);
  }

  t.AddLinea(Linea("", "", "BEB", 2));
  // The rows numbered 0, 5 and 9 give way to rows 0 to 3. The result counts the four rows saved,
  // not those replaced.
  EXPECT_EQ(t.Update(s), 4);
  EXPECT_TRUE(t.Cargado);
  q.SetSql("SELECT NUM_LIN, ARTICULO_, SUBFAMILIA_, FAMILIA_ FROM COMISIONVENDEDOR WHERE TABLACOMISION_ = 2 ORDER BY NUM_LIN");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 4);
  for (int i = 0; i < 4; ++i, q.Next()) EXPECT_EQ(q.FieldByName("NUM_LIN").AsInteger(), i);
  q.Last();  // the line with only a family
  EXPECT_TRUE(q.FieldByName("ARTICULO_").IsNull());
  EXPECT_TRUE(q.FieldByName("SUBFAMILIA_").IsNull());
  EXPECT_EQ(q.FieldByName("FAMILIA_").AsString(), "BEB");
  q.Close();

  // Emptying a table and saving it leaves the marker row alone; other tables are untouched.
  t.ClearLineas();
  EXPECT_EQ(t.Update(s), 1);
  // Sorting by table and then line puts the marker of table 2 first and the row of table 3 second.
  q.SetSql("SELECT TABLACOMISION_, NUM_LIN FROM COMISIONVENDEDOR ORDER BY 1, 2");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("NUM_LIN").AsInteger(), -1);
  q.Next();
  EXPECT_EQ(q.FieldByName("TABLACOMISION_").AsInteger(), 3);
}

TEST_F(TablaComisionTest, CopyOwnsItsLinesAndSavesUnderItsNumber) {
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  db::Query q(tr);
  TTablaComision origen;
  origen.SetCodigo(1);
  origen.AddLinea(Linea("CAFE", "", "", 4));
  origen.AddLinea(Linea("", "VINO", "", 6));

  TTablaComision copia;
  copia.Assign(origen);
  // Emptying the source after Assign shows that the copy holds lines of its own; shared lines
  // would be gone from it too.
  origen.ClearLineas();
  ASSERT_EQ(copia.GetCount(), 2);
  EXPECT_EQ(copia.Codigo, 1);
  EXPECT_EQ(copia.GetLinea(1)->NumLin, 1);
  // The back pointer must name the copy, not the source the line came from.
  EXPECT_EQ(copia.GetLinea(1)->Tabla, &copia);
  EXPECT_EQ(copia.GetLinea(1)->SubFamilia->SUBFAMILIA_, "VINO");
  EXPECT_EQ(copia.Insert(s), 2);

  TTablaComision leida;
  leida.SetCodigo(1);
  ASSERT_EQ(leida.Select(q), 2);
  EXPECT_EQ(leida.GetLinea(0)->Articulo->articulo_, "CAFE");
  EXPECT_DOUBLE_EQ(leida.GetLinea(1)->Comision, 6);

  // Clear also drops the number, so the key goes back to 0 and the object counts as new again.
  leida.Clear();
  EXPECT_EQ(leida.Codigo, 0);
  EXPECT_EQ(leida.GetCount(), 0);
  EXPECT_TRUE(leida.Nuevo);
  EXPECT_EQ(leida.GetKey(), Variant(0));
}

}  // namespace
