/*
 * Takes brands and units of measure through storing, loading, changing and deleting against a test
 * database, then through copying and partial loads. Objects write with the statement s and read
 * with the query q, and the raw rows are compared as text to show how fields are stored. The two
 * differ in their rules: a brand cannot load without its description column, while a unit keeps
 * the fields whose columns are absent.
 */
#include "catalogue/magnitud.h"
#include "catalogue/marca.h"

#include "catalogo_fixture.h"
#include "platform/db/error.h"

namespace {

using MarcaTest = CatalogoTest;
using MagnitudTest = CatalogoTest;

TEST_F(MarcaTest, RoundTrip) {
  TMarca m;
  EXPECT_EQ(m.LongitudCodigo, 8);
  EXPECT_EQ(m.NombreEntidad, "Marca");
  EXPECT_EQ(m.CodigoEntidad, "MARCA");
  m.SetCodigo("ACME");
  m.SetNombre("Acme");
  m.DESCRIPCION = "Conservas Acme";
  EXPECT_EQ(m.Insert(s), 1);
  EXPECT_FLAGS(m, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM MARCA"), "ACME|Acme|Conservas Acme;");

  TMarca r;
  r.SetCodigo("ACME");
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(r.MARCA, "Acme");
  EXPECT_EQ(r.GetDescripcion(), "Conservas Acme");

  r.SetNombre("ACME S.A.");
  r.DESCRIPCION = "";
  EXPECT_EQ(r.Update(s), 1);
  // The loaded mark survives Update here; the Delete further down clears it.
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(r.GetDescripcion(), "");  // the description, never the name
  EXPECT_EQ(Ver("SELECT * FROM MARCA"), "ACME|ACME S.A.|;");

  EXPECT_EQ(r.Delete(s), 1);
  EXPECT_FLAGS(r, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM MARCA"), "");
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(MarcaTest, LoadRequiresTheDescription) {
  // A row of literals is enough, with no brand stored: it has a code and a name but no DESCRIPCION
  // column, which makes the loader throw.
  q.SetSql("SELECT 'A' AS MARCA_, 'B' AS MARCA FROM RDB$DATABASE");
  q.Open();
  EXPECT_THROW(TMarca().LoadFromDataSet(q), db::Error);
}

TEST_F(MarcaTest, AssignCopiesThePriceIncrementAndNextCodeFollowsTheCode) {
  TMarca a, b;
  a.SetCodigo("M1");
  a.SetNombre("Uno");
  a.DESCRIPCION = "d";
  // The MARCA table has three columns and none for this increment, so a copy has to get it from
  // Assign.
  a.IncPrecio = 1.5;
  b.Assign(a);
  EXPECT_EQ(b.MARCA_, "M1");
  EXPECT_EQ(b.MARCA, "Uno");
  EXPECT_EQ(b.DESCRIPCION, "d");
  EXPECT_EQ(b.IncPrecio, 1.5);

  tdb.Exec("INSERT INTO MARCA VALUES ('M1', 'x', ''); INSERT INTO MARCA VALUES ('M2', 'y', '');");
  // With M1 and M2 stored, the object coded M1 is offered M3, the next number after the same
  // letter.
  EXPECT_EQ(a.GetNextCode(q), Variant("M3"));
}

TEST_F(MagnitudTest, CodeIsStoredUpperCasedAndMatchedAsGiven) {
  TMagnitud u;
  EXPECT_EQ(u.LongitudCodigo, 2);
  EXPECT_EQ(u.NombreEntidad, "Magnitud");
  EXPECT_EQ(u.CodigoEntidad, "MAGNIT");
  u.SetCodigo("kg");
  u.DESCRIPCION = "Kilos";
  EXPECT_EQ(u.Insert(s), 1);
  EXPECT_FLAGS(u, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM MAGNITUD"), "KG|Kilos|N|N|;");  // both flags false: "N", "N"

  // Insert upper-cased the code in the row but not in the object. The object still holds "kg",
  // which matches nothing, so both Select and the Update below report 0.
  EXPECT_EQ(u.Select(q), 0);
  u.DESCRIPCION = "otra";
  EXPECT_EQ(u.Update(s), 0);

  u.SetCodigo("KG");
  ASSERT_EQ(u.Select(q), 1);
  EXPECT_EQ(u.DESCRIPCION, "Kilos");
  EXPECT_FLAGS(u, false, false, true);
}

TEST_F(MagnitudTest, RoundTripWithFlags) {
  TMagnitud u;
  u.SetCodigo("H");
  u.DESCRIPCION = "Horas";
  u.SEXAGESIMAL = true;
  u.SetPorCajas(true);
  u.RETO_CODUD = "HUR";
  u.Insert(s);
  EXPECT_EQ(Ver("SELECT * FROM MAGNITUD"), "H|Horas|S|S|HUR;");

  TMagnitud r;
  r.SetCodigo("H");
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_TRUE(r.SEXAGESIMAL);
  EXPECT_TRUE(r.PORCAJAS);
  EXPECT_EQ(r.RETO_CODUD, "HUR");
  EXPECT_EQ(r.GetDescripcion(), "Horas");

  // Only one of the two flags changes: SEXAGESIMAL goes from S to N in the row and PORCAJAS stays
  // S.
  r.SEXAGESIMAL = false;
  r.DESCRIPCION = "Horas de servicio";
  EXPECT_EQ(r.Update(s), 1);
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(Ver("SELECT * FROM MAGNITUD"), "H|Horas de servicio|N|S|HUR;");

  EXPECT_EQ(r.Delete(s), 1);
  EXPECT_EQ(Ver("SELECT * FROM MAGNITUD"), "");
}

TEST_F(MagnitudTest, OnlyCapitalSIsTrueAndMissingColumnsKeepTheirFields) {
  // Row A holds a lower-case s and a NULL, and both must read as false.
  tdb.Exec(
      "INSERT INTO MAGNITUD VALUES ('A', 'a', 's', NULL, NULL);"
      "INSERT INTO MAGNITUD VALUES ('B', 'b', 'S', 'S', 'X');");
  TMagnitud a;
  a.SetCodigo("A");
  ASSERT_EQ(a.Select(q), 1);
  EXPECT_FALSE(a.SEXAGESIMAL);
  EXPECT_FALSE(a.PORCAJAS);

  TMagnitud u;
  u.DESCRIPCION = "antes";
  u.SetPorCajas(true);
  // Only the code is selected, so the description stays "antes" although row B holds "b".
  q.SetSql("SELECT MAGNITUD_ FROM MAGNITUD WHERE MAGNITUD_ = 'B'");
  q.Open();
  u.LoadFromDataSet(q);
  EXPECT_EQ(u.MAGNITUD_, "B");
  EXPECT_EQ(u.DESCRIPCION, "antes");
  EXPECT_TRUE(u.PORCAJAS);
  EXPECT_FLAGS(u, false, false, true);
}

TEST_F(MagnitudTest, AssignCopiesEveryField) {
  TMagnitud a, b;
  a.SetCodigo("CJ");
  a.DESCRIPCION = "Cajas";
  a.SEXAGESIMAL = true;
  a.SetPorCajas(true);
  a.RETO_CODUD = "BX";
  b.Assign(a);
  EXPECT_EQ(b.MAGNITUD_, "CJ");
  EXPECT_EQ(b.DESCRIPCION, "Cajas");
  EXPECT_TRUE(b.SEXAGESIMAL);
  EXPECT_TRUE(b.PORCAJAS);
  EXPECT_EQ(b.RETO_CODUD, "BX");
  EXPECT_FLAGS(b, true, false, false);
}

}  // namespace
