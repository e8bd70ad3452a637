/*
 * Checks how a TAlergeno object maps to rows of the ALERGENO table: its starting state, reading by
 * key or from an open query, deleting, copying and clearing. Tests read through q and write
 * through s, then compare the table's contents as text from Ver. The expected values rest on the
 * two rows that SetUp inserts.
 */
#include "catalogue/alergeno.h"

#include "catalogo_fixture.h"
#include "platform/db/error.h"

namespace {

class AlergenoTest : public CatalogoTest {
 protected:
  void SetUp() override {
    // The inserts name no columns, so the values must follow the table's column order: code,
    // description, picture path.
    tdb.Exec(
        "INSERT INTO ALERGENO VALUES ('GLU', 'Gluten', '/img/gluten.png');"
        "INSERT INTO ALERGENO VALUES ('FRU', 'Frutos secos', '/img/frutos.png');");
  }
};

TEST_F(AlergenoTest, ConstructionNamesTheTablesOfTheAllergen) {
  TAlergeno a;
  EXPECT_EQ(a.Tabla, "ALERGENO");
  EXPECT_EQ(a.CamposClave, "CODALER_");
  EXPECT_EQ(a.NombreEntidad, "Alérgeno");
  EXPECT_EQ(a.CodigoEntidad, "");
  EXPECT_EQ(a.TablaArticulos, "ARTALER");
  EXPECT_EQ(a.LongitudCodigo, 8);
  EXPECT_EQ(a.Codigo, "");
  EXPECT_EQ(a.PathImg, "");
  EXPECT_FLAGS(a, true, false, false);
}

TEST_F(AlergenoTest, SelectByCodeAndDelete) {
  TAlergeno a;
  a.SetKey(Variant("GLU"));
  ASSERT_EQ(a.Select(q), 1);
  EXPECT_EQ(a.Nombre, "Gluten");
  EXPECT_EQ(a.GetDescripcion(), "Gluten");
  EXPECT_EQ(a.PathImg, "/img/gluten.png");
  EXPECT_EQ(a.GetKey(), Variant("GLU"));
  EXPECT_FALSE(a.Nuevo);
  EXPECT_FALSE(a.Modificado);
  EXPECT_TRUE(a.Exists(q));

  TAlergeno falta;
  // No row has this code, so Select returns 0 and must leave the name already in the object alone.
  falta.Codigo = "XXX";
  falta.Nombre = "sin tocar";
  EXPECT_EQ(falta.Select(q), 0);
  EXPECT_EQ(falta.Nombre, "sin tocar");

  EXPECT_EQ(a.Delete(s), 1);
  EXPECT_FLAGS(a, false, false, false);
  EXPECT_EQ(Ver("SELECT CODALER_ FROM ALERGENO"), "FRU;");
}

// The allergen catalogue belongs to the till program: saving an allergen writes nothing.
TEST_F(AlergenoTest, InsertAndUpdateWriteNothing) {
  TAlergeno a;
  a.Codigo = "HUE";
  a.Nombre = "Huevo";
  EXPECT_EQ(a.Insert(s), 0);
  // GLU does exist, so the 0 from Update cannot be put down to a missing row.
  a.Codigo = "GLU";
  a.Nombre = "Cambiado";
  EXPECT_EQ(a.Update(s), 0);
  // Sorting by code puts FRU before GLU, whatever the insertion order.
  EXPECT_EQ(Ver("SELECT * FROM ALERGENO ORDER BY CODALER_"),
            "FRU|Frutos secos|/img/frutos.png;GLU|Gluten|/img/gluten.png;");
}

TEST_F(AlergenoTest, LoadRequiresItsThreeColumnsAndLeavesTheFlags) {
  q.SetSql("SELECT * FROM ALERGENO WHERE CODALER_ = 'FRU'");
  q.Open();
  TAlergeno a;
  a.LoadFromDataSet(q);
  EXPECT_EQ(a.Codigo, "FRU");
  EXPECT_EQ(a.PathImg, "/img/frutos.png");
  EXPECT_FLAGS(a, true, false, false);
  q.Close();
  // Leaves out the picture path column, so loading must throw even though rows are there.
  q.SetSql("SELECT CODALER_, DESCALER FROM ALERGENO");
  q.Open();
  EXPECT_THROW(TAlergeno().LoadFromDataSet(q), db::Error);
}

TEST_F(AlergenoTest, AssignCopiesThePicturePathAndClearEmptiesIt) {
  TAlergeno a, b;
  a.Codigo = "GLU";
  a.Nombre = "Gluten";
  a.PathImg = "/img/gluten.png";
  b.Assign(a);
  EXPECT_EQ(b.Codigo, "GLU");
  EXPECT_EQ(b.Nombre, "Gluten");
  EXPECT_EQ(b.PathImg, "/img/gluten.png");
  b.SetCargado(true);
  b.Clear();
  EXPECT_EQ(b.Codigo, "");
  EXPECT_EQ(b.Nombre, "");
  EXPECT_EQ(b.PathImg, "");
  EXPECT_FLAGS(b, true, false, false);
  // The code was just emptied, so the lookup must report false although the table holds two rows.
  EXPECT_FALSE(b.BuscarCodigo(q, false));
}

}  // namespace
