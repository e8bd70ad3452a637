/*
 * Tests families and subfamilies of articles as they are written, loaded, copied and cleared. A
 * subfamily does not own its family: it points at a TFamilia supplied by the test, fills it on
 * loading and takes the family code from it when saving. Its properties are objects of its own,
 * saved as SUBF_PROP rows together with the subfamily, all or nothing. A family is at once a
 * record and a list of subfamilies, so clearing it can mean either. Checks compare the stored rows
 * as text and the state flags after each operation.
 */
#include "catalogue/familia.h"

#include "catalogo_fixture.h"
#include "platform/db/error.h"

namespace {

// A bar's catalogue: drinks with their soft drinks and beers.
class FamiliaTest : public CatalogoTest {
 protected:
  void SetUp() override {
    // The rows give values by position, so they depend on the order of the table's columns. HUER
    // names a family that does not exist, for the tests of a missing parent, and REFR starts with
    // one stored property, which the failed rewrite must preserve.
    tdb.Exec(
        "INSERT INTO FAMILIA VALUES ('BEB', 'Bebidas', '7000000', '6000000');"
        "INSERT INTO SUBFAMILIA VALUES ('REFR', 'BEB', 'Refrescos', '7000001', 'L*2', '6000001');"
        "INSERT INTO SUBFAMILIA VALUES ('CERV', 'BEB', 'Cervezas', '7000002', '', '6000002');"
        "INSERT INTO SUBFAMILIA VALUES ('HUER', 'XXX', 'Huerfana', '', '', '');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('TALLA', 'Talla');"
        "INSERT INTO PROPIEDAD (PROPIEDAD_, NOMBRE) VALUES ('COLOR', 'Color');"
        "INSERT INTO SUBF_PROP VALUES ('REFR', 'TALLA');");
  }
  // Sets the code alone, which is what a SUBF_PROP row needs. The list the pointer is pushed into
  // becomes the owner.
  static std::unique_ptr<TPropiedad> Propiedad(const char* codigo) {
    auto p = std::make_unique<TPropiedad>();
    p->SetCodigo(codigo);
    return p;
  }
};

// Insert stores the code in upper case, but Select compares it as given, so "abc" writes ABC and
// then finds nothing. The flags tell the operations apart: the third is up after Select and Update
// and down after Insert and Delete.
TEST_F(FamiliaTest, FamilyCodeIsStoredUpperCasedAndSelectedExactly) {
  TFamilia f;
  EXPECT_EQ(f.LongitudCodigo, 3);
  EXPECT_EQ(f.NombreEntidad, "Familia");
  EXPECT_EQ(f.CodigoEntidad, "FAMILI");
  f.SetCodigo("abc");
  f.SetNombre("Cafes");
  f.CTACON = "700";
  f.CTACON_COMPRAS = "600";
  EXPECT_EQ(f.Insert(s), 1);
  EXPECT_FLAGS(f, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM FAMILIA WHERE NOMBRE = 'Cafes'"), "ABC|Cafes|700|600;");

  TFamilia r;
  r.SetCodigo("abc");
  EXPECT_EQ(r.Select(q), 0);
  r.SetCodigo("ABC");
  ASSERT_EQ(r.Select(q), 1);
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(r.GetDescripcion(), "Cafes");
  EXPECT_EQ(r.CTACON, "700");

  r.SetNombre("Cafes e infusiones");
  r.CTACON_COMPRAS = "601";
  EXPECT_EQ(r.Update(s), 1);
  EXPECT_FLAGS(r, false, false, true);
  EXPECT_EQ(Ver("SELECT * FROM FAMILIA WHERE FAMILIA_ = 'ABC'"), "ABC|Cafes e infusiones|700|601;");

  EXPECT_EQ(r.Delete(s), 1);
  EXPECT_FLAGS(r, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM FAMILIA WHERE FAMILIA_ = 'ABC'"), "");
}

// The joined row has no NOMBRE or CTACON; the family's fields come as NOMFAM, CTACONF_VENTAS and
// CTACONF_COMPRAS, and the loader must accept either set of names. Row order does not matter:
// there is one family, and the join leaves out HUER, so both remaining rows belong to BEB.
TEST_F(FamiliaTest, FamilyLoadsTheSameFromItsTableAndFromTheJoinedRow) {
  TFamilia propia, unida;
  q.SetSql("SELECT * FROM FAMILIA");
  q.Open();
  propia.LoadFromDataSet(q);
  q.Close();
  q.SetSql(
      "SELECT SF.SUBFAMILIA_, SF.NOMBRE AS NOMSF, SF.FAMILIA_, F.NOMBRE AS NOMFAM, F.CTACON AS "
      "CTACONF_VENTAS, F.CTACON_COMPRAS AS CTACONF_COMPRAS FROM SUBFAMILIA SF JOIN FAMILIA F ON "
      "SF.FAMILIA_ = F.FAMILIA_");
  q.Open();
  unida.LoadFromDataSet(q);
  for (TFamilia* f : {&propia, &unida}) {
    EXPECT_EQ(f->FAMILIA_, "BEB");
    EXPECT_EQ(f->NOMBRE, "Bebidas");
    EXPECT_EQ(f->CTACON, "7000000");
    EXPECT_EQ(f->CTACON_COMPRAS, "6000000");
    EXPECT_FLAGS(*f, false, false, true);
  }
}

TEST_F(FamiliaTest, SubfamilySelectFillsItsFamilyWhenAttached) {
  TFamilia familia;
  TSubFamilia sf;
  // The family is optional when loading: attached, it is filled from the same row; without it, as
  // with CERV below, the subfamily still loads.
  sf.Familia = &familia;
  sf.SetCodigo("REFR");
  ASSERT_EQ(sf.Select(q), 1);
  EXPECT_FLAGS(sf, false, false, true);
  EXPECT_EQ(sf.NOMBRE, "Refrescos");
  EXPECT_EQ(sf.CTACON, "7000001");
  EXPECT_EQ(sf.CTACON_COMPRAS, "6000001");
  EXPECT_EQ(sf.FORMULASTOCK, "L*2");
  EXPECT_EQ(sf.GetKey(), Variant("REFR"));
  EXPECT_EQ(familia.FAMILIA_, "BEB");
  EXPECT_EQ(familia.NOMBRE, "Bebidas");
  EXPECT_EQ(familia.CTACON_COMPRAS, "6000000");
  EXPECT_EQ(sf.Propiedades->GetCount(), 0);  // SUBF_PROP is not read

  TSubFamilia sola;
  sola.SetCodigo("CERV");
  ASSERT_EQ(sola.Select(q), 1);
  EXPECT_EQ(sola.NOMBRE, "Cervezas");

  TSubFamilia huerfana;
  huerfana.SetCodigo("HUER");
  // Select needs the family's row as well, so a subfamily whose parent is missing counts as not
  // found, even though its own row exists.
  EXPECT_EQ(huerfana.Select(q), 0);  // its family row is missing
}

TEST_F(FamiliaTest, SubfamilyLoadKeepsTheFormulaWhenTheColumnIsMissing) {
  TFamilia familia;
  TSubFamilia sf;
  sf.Familia = &familia;
  // A value set beforehand, to show that a column absent from the query leaves the field alone
  // instead of emptying it.
  sf.FORMULASTOCK = "antes";
  // The subfamily list's columns: no family columns, no formula.
  q.SetSql("SELECT SUBFAMILIA_, NOMBRE, CTACON, CTACON_COMPRAS FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'CERV'");
  q.Open();
  sf.LoadFromDataSet(q);
  EXPECT_EQ(sf.NOMBRE, "Cervezas");
  EXPECT_EQ(sf.FORMULASTOCK, "antes");
  EXPECT_FLAGS(sf, false, false, true);
  EXPECT_EQ(familia.FAMILIA_, "");  // the family's failed load is ignored
}

TEST_F(FamiliaTest, SubfamilyRoundTripWithProperties) {
  TFamilia familia;
  familia.SetCodigo("BEB");
  TSubFamilia sf;
  EXPECT_EQ(sf.LongitudCodigo, 4);
  EXPECT_EQ(sf.NombreEntidad, "Subfamilia");
  EXPECT_EQ(sf.CodigoEntidad, "SUBFAM");
  // The row's FAMILIA_ is taken from this object, so its code must be set before Insert.
  sf.Familia = &familia;
  sf.SetCodigo("VINO");
  sf.SetNombre("Vinos");
  sf.SetCtaConVentas("7000003");
  sf.SetCtaConCompras("6000003");
  sf.FORMULASTOCK = "B*0.75";
  sf.Propiedades->Lista.push_back(Propiedad("TALLA"));
  sf.Propiedades->Lista.push_back(Propiedad("COLOR"));
  EXPECT_EQ(sf.Insert(s), 1);
  EXPECT_FLAGS(sf, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'VINO'"),
            "VINO|BEB|Vinos|7000003|B*0.75|6000003;");
  EXPECT_EQ(Ver("SELECT PROPIEDAD_ FROM SUBF_PROP WHERE SUBFAMILIA_ = 'VINO' ORDER BY 1"), "COLOR;TALLA;");

  sf.SetNombre("Vinos y cavas");
  // Removes TALLA, the first one pushed. Update makes the stored rows match the list, so COLOR is
  // the one left.
  sf.Propiedades->Lista.erase(sf.Propiedades->Lista.begin());
  EXPECT_EQ(sf.Update(s), 1);
  EXPECT_FLAGS(sf, false, false, true);
  EXPECT_EQ(Ver("SELECT NOMBRE FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'VINO'"), "Vinos y cavas;");
  EXPECT_EQ(Ver("SELECT PROPIEDAD_ FROM SUBF_PROP WHERE SUBFAMILIA_ = 'VINO'"), "COLOR;");

  // Delete removes the subfamily row only.
  EXPECT_EQ(sf.Delete(s), 1);
  EXPECT_FLAGS(sf, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'VINO'"), "");
  // The property row outlives its subfamily, so a caller who wants it gone must delete it as well.
  EXPECT_EQ(Ver("SELECT PROPIEDAD_ FROM SUBF_PROP WHERE SUBFAMILIA_ = 'VINO'"), "COLOR;");
  EXPECT_TRUE(notes.texts().empty());
}

// Rewriting the property rows may fail half-way (here: the same property twice). The update is
// then undone as a whole and the caller hears of it: the stored rows are not lost.
TEST_F(FamiliaTest, FailedPropertyRewriteKeepsTheStoredRowsAndReachesTheCaller) {
  TFamilia familia;
  familia.SetCodigo("BEB");
  TSubFamilia sf;
  sf.Familia = &familia;
  sf.SetCodigo("REFR");
  sf.SetNombre("Cambiado");
  sf.Propiedades->Lista.push_back(Propiedad("COLOR"));
  // The same code twice breaks the unique key at the second row, when the old rows and the name
  // have already been touched. That makes it a fair test of undoing the whole update.
  sf.Propiedades->Lista.push_back(Propiedad("COLOR"));
  // Raised so that finding it still up after the failure shows that the object keeps its changes
  // pending.
  sf.SetModificado(true);
  try {
    sf.Update(s);
    FAIL() << "the failed rewrite was reported as success";
  } catch (const db::Error& e) {
    EXPECT_TRUE(e.IsDuplicateKey());
  }
  EXPECT_FLAGS(sf, true, true, false);  // not marked as saved
  EXPECT_EQ(Ver("SELECT PROPIEDAD_ FROM SUBF_PROP WHERE SUBFAMILIA_ = 'REFR'"), "TALLA;");
  EXPECT_EQ(Ver("SELECT NOMBRE FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'REFR'"), "Refrescos;");

  // The transaction is still usable, and what the caller commits is the old state.
  sf.Propiedades->Lista.pop_back();
  EXPECT_EQ(sf.Update(s), 1);
  tr.Commit();
  // A new transaction sees what was committed, so these checks do not depend on the state of the
  // one that failed.
  db::Transaction otra(tdb.database());
  EXPECT_EQ(Filas(otra, "SELECT PROPIEDAD_ FROM SUBF_PROP WHERE SUBFAMILIA_ = 'REFR'"), "COLOR;");
  EXPECT_EQ(Filas(otra, "SELECT NOMBRE FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'REFR'"), "Cambiado;");
}

// The subfamily row and the first TALLA go in before the second TALLA fails. Both tables must end
// without them, or a half-written subfamily would remain.
TEST_F(FamiliaTest, FailedInsertLeavesNoSubfamilyRow) {
  TFamilia familia;
  familia.SetCodigo("BEB");
  TSubFamilia sf;
  sf.Familia = &familia;
  sf.SetCodigo("AGUA");
  sf.Propiedades->Lista.push_back(Propiedad("TALLA"));
  sf.Propiedades->Lista.push_back(Propiedad("TALLA"));
  EXPECT_THROW(sf.Insert(s), db::Error);
  EXPECT_EQ(Ver("SELECT * FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'AGUA'"), "");
  EXPECT_EQ(Ver("SELECT * FROM SUBF_PROP WHERE SUBFAMILIA_ = 'AGUA'"), "");
}

// Saving needs the family's code, so without an attached family both calls throw before writing.
// Loading, in contrast, works without one.
TEST_F(FamiliaTest, SubfamilyWithoutFamilyIsNotWritten) {
  TSubFamilia sf;
  sf.SetCodigo("SOLA");
  EXPECT_THROW(sf.Insert(s), std::logic_error);
  EXPECT_THROW(sf.Update(s), std::logic_error);
  EXPECT_EQ(Ver("SELECT * FROM SUBFAMILIA WHERE SUBFAMILIA_ = 'SOLA'"), "");
}

// Loading takes the whole SUBFAMILIA table whatever the family's code, so the orphan HUER comes
// too, and the loaded entries have no family attached. Each load appends: 3 and 3 make 6, so clear
// the list first to avoid duplicates.
TEST_F(FamiliaTest, LoadSubFamiliasAppendsEveryRowInCodeOrder) {
  TFamilia f;
  f.SetCodigo("BEB");
  EXPECT_EQ(f.LoadSubFamilias(q), 3);
  ASSERT_EQ(f.GetCount(), 3);
  EXPECT_EQ(f.GetSubFamilia(0)->SUBFAMILIA_, "CERV");
  EXPECT_EQ(f.GetItem(1)->SUBFAMILIA_, "HUER");  // not limited to this family
  EXPECT_EQ(f.GetSubFamilia(2)->CTACON_COMPRAS, "6000001");
  EXPECT_EQ(f.GetSubFamilia(0)->Familia, nullptr);
  EXPECT_FLAGS(*f.GetSubFamilia(0), true, false, false);
  EXPECT_THROW(f.GetSubFamilia(3), std::out_of_range);

  // The base reference selects which Clear runs: through it the list is emptied and the family's
  // own fields remain, while a call on f itself resets both.
  TConjuntoBaseClass& conjunto = f;
  EXPECT_EQ(conjunto.Load(q), 3);
  EXPECT_EQ(conjunto.GetCount(), 6);  // appended again
  conjunto.Clear();  // the set's Clear frees the subfamilies only
  EXPECT_EQ(f.GetCount(), 0);
  EXPECT_EQ(f.FAMILIA_, "BEB");

  f.LoadSubFamilias(q);
  f.Clear();  // the object's Clear resets the row too
  EXPECT_EQ(f.GetCount(), 0);
  EXPECT_EQ(f.FAMILIA_, "");
  EXPECT_FLAGS(f, true, false, false);
}

// Each subfamily keeps pointing at its own family object, and the fields of a's family are copied
// into b's. Assigning therefore changes fb, which any other subfamily attached to it would notice.
TEST_F(FamiliaTest, AssignDeepCopiesPropertiesAndCopiesTheFamilysFields) {
  TFamilia fa, fb;
  fa.SetCodigo("BEB");
  fa.SetNombre("Bebidas");
  TSubFamilia a, b;
  a.Familia = &fa;
  b.Familia = &fb;
  a.SetCodigo("REFR");
  a.SetNombre("Refrescos");
  a.FORMULASTOCK = "L";
  a.IncPrecio = 0.5;
  a.Propiedades->Lista.push_back(Propiedad("TALLA"));
  b.Assign(a);
  EXPECT_EQ(b.SUBFAMILIA_, "REFR");
  EXPECT_EQ(b.FORMULASTOCK, "L");
  EXPECT_EQ(b.IncPrecio, 0.5);
  EXPECT_EQ(b.Familia, &fb);
  EXPECT_EQ(fb.NOMBRE, "Bebidas");
  ASSERT_EQ(b.Propiedades->GetCount(), 1);
  EXPECT_NE(b.Propiedades->GetItem(0), a.Propiedades->GetItem(0));
  // Clearing the source frees its properties. That b still reads TALLA proves it holds a copy and
  // not the same object.
  a.Clear();
  EXPECT_EQ(b.Propiedades->GetItem(0)->PROPIEDAD_, "TALLA");
  EXPECT_EQ(fa.FAMILIA_, "");  // clearing a subfamily clears its family
  EXPECT_EQ(fb.FAMILIA_, "BEB");
}

}  // namespace
