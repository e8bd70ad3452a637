/*
 * Checks properties, their values and the set that lists them, going through real tables and not
 * through mocks. SetUp seeds three properties with different flags, and the tests then load them
 * through `q`, save through `s` and compare the stored rows with Ver, which joins columns with "|"
 * and ends each row with ";". Values hold a raw pointer back to their property, so several tests
 * check, with the Valores helper, that copying and loading leave that pointer on the right object.
 * The set's tests at the end run on the same seeded rows.
 */
#include "catalogue/conjunto_propiedades.h"
#include "catalogue/propiedad.h"

#include "catalogo_fixture.h"
#include "platform/db/error.h"

namespace {

// Breakdowns' property values: the table belongs to the breakdowns; the tests need only the
// columns the dynamic-values look-up joins on.
void AsegurarDesgProp(testing_support::TestDatabase& tdb) {
  // The look-up has its own transaction, closed and committed before the CREATE TABLE, so no read
  // of the system table is still open when the metadata changes.
  db::Transaction t(tdb.database());
  db::Query q(t);
  // Firebird stores unquoted names in upper case, so the literal has to be upper case to match the
  // table created below.
  q.SetSql("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DESG_PROP_VAL'");
  q.Open();
  const bool existe = q.RecordCount() > 0;
  q.Close();
  t.Commit();
  // A second CREATE TABLE with the same name would fail, so the table is made only when the
  // look-up found no row.
  if (!existe)
    tdb.Exec(
        "CREATE TABLE DESG_PROP_VAL (ARTICULO_ VARCHAR(14), DESGLOSE_ INTEGER, PROPIEDAD_ "
        "VARCHAR(8), VALOR_ VARCHAR(60));");
}

// A clothes shop corner of the bar: T-shirts in sizes and colours, and a lot number typed on
// each sale.
class PropiedadTest : public CatalogoTest {
 protected:
  // The table has to exist before the last four inserts. The PROPIEDAD and VALOR_PROP inserts name
  // no columns and so depend on the tables' column order. The values of TALLA go in as L, S, M
  // with orders 3, 1, 2, so a load that ignored ORDEN would show.
  void SetUp() override {
    AsegurarDesgProp(tdb);
    tdb.Exec(
        "INSERT INTO PROPIEDAD VALUES ('TALLA', 'Talla', 'Talla de la prenda', 'talla.png', 0, 0, "
        "0, 0, 0, 7, 'T-####', 5);"
        "INSERT INTO PROPIEDAD VALUES ('COLOR', 'Color', 'Color', '', 0, 0, 1, 0, 0, 1, '', 4);"
        "INSERT INTO PROPIEDAD VALUES ('LOTE', 'Lote', 'Lote', '', 1, 2, 0, 1, 1, 1, '', 4);"
        "INSERT INTO VALOR_PROP VALUES ('TALLA', 'L', 'Grande', 3, 1);"
        "INSERT INTO VALOR_PROP VALUES ('TALLA', 'S', 'Pequena', 1, 1);"
        "INSERT INTO VALOR_PROP VALUES ('TALLA', 'M', 'Mediana', 2, 0);"
        "INSERT INTO VALOR_PROP VALUES ('COLOR', 'ROJO', 'Rojo', 1, 1);"
        "INSERT INTO VALOR_PROP VALUES ('COLOR', 'AZUL', 'Azul', 2, 1);"
        "INSERT INTO VALOR_PROP VALUES ('COLOR', 'VERDE', 'Verde', 3, 2);"
        "INSERT INTO DESG_PROP_VAL (ARTICULO_, DESGLOSE_, PROPIEDAD_, VALOR_) VALUES ('CAMI', 1, 'COLOR', 'AZUL');"
        "INSERT INTO DESG_PROP_VAL (ARTICULO_, DESGLOSE_, PROPIEDAD_, VALOR_) VALUES ('CAMI', 2, 'COLOR', 'AZUL');"
        "INSERT INTO DESG_PROP_VAL (ARTICULO_, DESGLOSE_, PROPIEDAD_, VALOR_) VALUES ('CAMI', 3, 'COLOR', 'AZUL');"
        "INSERT INTO DESG_PROP_VAL (ARTICULO_, DESGLOSE_, PROPIEDAD_, VALOR_) VALUES ('OTRA', 1, 'COLOR', 'ROJO');");
  }
  // Joins the codes of the values in list order and marks with "!" any value that does not point
  // back to `p`: "S;M!;L;" would mean that M belongs to another object. The test compares
  // addresses, so pass the property itself and not a copy.
  static std::string Valores(const TPropiedad& p) {
    std::string out;
    for (const auto& v : p.Valores) out += v->VALOR + (v->Propiedad == &p ? "" : "!") + ";";
    return out;
  }
};

TEST_F(PropiedadTest, NewPropertyDefaults) {
  TPropiedad p;
  EXPECT_EQ(p.CONTADOR_GA, 1);
  EXPECT_EQ(p.NUMDIGITCONTADOR, 4);
  EXPECT_FALSE(p.VALORESDINAMICOS);
  EXPECT_TRUE(p.Valores.empty());
  // A new object has the first flag on; further down, Select leaves only the third one on and
  // Insert leaves all three off.
  EXPECT_FLAGS(p, true, false, false);
  EXPECT_EQ(p.LongitudCodigo, 8);
  EXPECT_EQ(p.NombreEntidad, "Propiedad");
  EXPECT_EQ(p.CodigoEntidad, "PROPIE");
  TValorPropiedad v;
  EXPECT_EQ(v.ORDEN, 1);
  EXPECT_FALSE(v.VALCOMBINABLE);
  // A value starts without a property, and until it gets one its Insert writes nothing, as a later
  // test shows.
  EXPECT_EQ(v.Propiedad, nullptr);
}

TEST_F(PropiedadTest, SelectLoadsTheRowAndEveryValueInOrder) {
  TPropiedad p;
  p.SetCodigo("TALLA");
  // The result is 1 although three values are loaded as well: it does not count the values.
  ASSERT_EQ(p.Select(q), 1);
  EXPECT_FLAGS(p, false, false, true);
  EXPECT_EQ(p.NOMBRE, "Talla");
  EXPECT_EQ(p.GetDescripcion(), "Talla de la prenda");
  EXPECT_EQ(p.GetImagen(), "talla.png");
  EXPECT_EQ(p.CONTADOR_GA, 7);
  EXPECT_EQ(p.MASCARA_GA, "T-####");
  EXPECT_EQ(p.NUMDIGITCONTADOR, 5);
  EXPECT_EQ(Valores(p), "S;M;L;");
  EXPECT_EQ(p.Valores[0]->DESCRIPCION, "Pequena");
  EXPECT_TRUE(p.Valores[0]->VALCOMBINABLE);
  EXPECT_FALSE(p.Valores[1]->VALCOMBINABLE);
  EXPECT_EQ(p.Valores[2]->ORDEN, 3);

  // A code that is not stored gives 0 and leaves the fields as they were, so a caller must look at
  // the result before using them.
  TPropiedad ninguna;
  ninguna.SetCodigo("NADA");
  ninguna.SetNombre("sin tocar");
  EXPECT_EQ(ninguna.Select(q), 0);
  EXPECT_EQ(ninguna.NOMBRE, "sin tocar");
}

TEST_F(PropiedadTest, FlagsAreSetOnlyByOne) {
  TPropiedad p;
  // The LOTE row holds 1, 2, 0, 1, 1 in its five flag columns; just the three that are exactly 1
  // read as true.
  p.SetCodigo("LOTE");
  ASSERT_EQ(p.Select(q), 1);
  EXPECT_TRUE(p.VALORESVARIABLES);
  EXPECT_FALSE(p.VALORESNUMERICOS);  // stored as 2
  EXPECT_TRUE(p.VALORESFECHA);
  EXPECT_TRUE(p.VALORESFECHACAD);
  EXPECT_FALSE(p.VALORESDINAMICOS);
  EXPECT_TRUE(p.Valores.empty());
}

TEST_F(PropiedadTest, DynamicValuesFollowTheArticlesBreakdowns) {
  TPropiedad p;
  p.SetCodigo("COLOR");
  ASSERT_EQ(p.Select(q), 1);
  EXPECT_TRUE(p.VALORESDINAMICOS);
  EXPECT_EQ(Valores(p), "ROJO;AZUL;VERDE;");  // no article: every value once
  EXPECT_FALSE(p.Valores[2]->VALCOMBINABLE);  // 2 is not 1

  // CAMI has three breakdown rows with COLOR AZUL, hence three equal values. The ROJO row belongs
  // to the article OTRA and must stay out.
  EXPECT_EQ(p.SelectArticulo(q, "CAMI"), 1);
  EXPECT_EQ(Valores(p), "AZUL;AZUL;AZUL;");  // once per breakdown that uses it
  // The three values of the previous load are dropped even when the new article has none.
  EXPECT_EQ(p.LoadValores(q, "NINGUNO"), 0);
  EXPECT_TRUE(p.Valores.empty());

  TPropiedad fija;
  fija.SetCodigo("TALLA");
  EXPECT_EQ(fija.SelectArticulo(q, "CAMI"), 1);
  EXPECT_EQ(Valores(fija), "S;M;L;");  // fixed values ignore the article
}

TEST_F(PropiedadTest, ExistsLoadsTheRowButNotTheValues) {
  TPropiedad p;
  p.SetCodigo("TALLA");
  // XL is not stored; it marks the list so that the size check below shows that Exists neither
  // reloads nor empties it.
  p.Valores.push_back(std::make_unique<TValorPropiedad>());
  p.Valores.back()->SetValor("XL");
  EXPECT_TRUE(p.Exists(q));
  EXPECT_EQ(p.NOMBRE, "Talla");
  EXPECT_EQ(p.CONTADOR_GA, 7);
  EXPECT_EQ(p.Valores.size(), 1u);
  EXPECT_FLAGS(p, false, false, true);
  // After a failed look-up the object has the new code but still the name of the row read before.
  p.SetCodigo("NADA");
  EXPECT_FALSE(p.Exists(q));
  EXPECT_EQ(p.NOMBRE, "Talla");
}

TEST_F(PropiedadTest, InsertWritesTheRowAndItsValues) {
  TPropiedad p;
  p.SetCodigo("SABOR");
  p.SetNombre("Sabor");
  p.SetDescripcion("Sabor del helado");
  p.SetValoresVariables(true);
  p.VALORESDINAMICOS = true;
  p.MASCARA_GA = "S-";
  for (const char* v : {"FRESA", "LIMON"}) {
    auto valor = std::make_unique<TValorPropiedad>();
    valor->SetValor(v);
    valor->SetDescripcion(std::string("de ") + v);
    // The size is read before the push, so FRESA gets 0 + 1 = 1 and LIMON 1 + 1 = 2.
    valor->ORDEN = static_cast<int>(p.Valores.size()) + 1;
    valor->VALCOMBINABLE = true;
    // Nothing sets the back pointer on a push into Valores; it has to be set by hand, and before
    // the move that leaves `valor` null.
    valor->Propiedad = &p;
    p.Valores.push_back(std::move(valor));
  }
  EXPECT_EQ(p.Insert(s), 1);
  EXPECT_FLAGS(p, false, false, false);
  // The five flags follow the empty image column: 1|0|1|0|0 are the variable and dynamic ones set
  // above. The counter 1 and the 4 digits are the defaults of a new property.
  EXPECT_EQ(Ver("SELECT * FROM PROPIEDAD WHERE PROPIEDAD_ = 'SABOR'"),
            "SABOR|Sabor|Sabor del helado||1|0|1|0|0|1|S-|4;");
  EXPECT_EQ(Ver("SELECT * FROM VALOR_PROP WHERE PROPIEDAD_ = 'SABOR' ORDER BY ORDEN"),
            "SABOR|FRESA|de FRESA|1|1;SABOR|LIMON|de LIMON|2|1;");
}

TEST_F(PropiedadTest, UpdateReplacesTheStoredValuesAndDeleteKeepsThem) {
  TPropiedad p;
  p.SetCodigo("TALLA");
  ASSERT_EQ(p.Select(q), 1);
  // Select left the list as S, M, L, so index 1 is M. Taking a value out of the list is enough for
  // Update to remove its stored row.
  p.Valores.erase(p.Valores.begin() + 1);  // M goes
  p.SetNombre("Talla europea");
  EXPECT_EQ(p.Update(s), 1);
  EXPECT_FLAGS(p, false, false, true);
  EXPECT_EQ(Ver("SELECT NOMBRE FROM PROPIEDAD WHERE PROPIEDAD_ = 'TALLA'"), "Talla europea;");
  EXPECT_EQ(Ver("SELECT VALOR FROM VALOR_PROP WHERE PROPIEDAD_ = 'TALLA' ORDER BY ORDEN"), "S;L;");

  EXPECT_EQ(p.Delete(s), 1);
  EXPECT_FLAGS(p, false, false, false);
  EXPECT_EQ(Ver("SELECT * FROM PROPIEDAD WHERE PROPIEDAD_ = 'TALLA'"), "");
  // Delete removes the property's row alone; the values S and L stay in VALOR_PROP under a code
  // that no longer exists.
  EXPECT_EQ(Ver("SELECT VALOR FROM VALOR_PROP WHERE PROPIEDAD_ = 'TALLA' ORDER BY ORDEN"), "S;L;");
}

TEST_F(PropiedadTest, FailedValueRewriteLosesNothing) {
  TPropiedad p;
  p.SetCodigo("TALLA");
  ASSERT_EQ(p.Select(q), 1);
  p.Valores[1]->SetValor("S");  // two values S: the second cannot be stored
  p.SetNombre("Cambiada");
  EXPECT_THROW(p.Update(s), db::Error);
  // The new name and the rewritten values stand or fall together: after the exception both tables
  // read as before the Update.
  EXPECT_EQ(Ver("SELECT NOMBRE FROM PROPIEDAD WHERE PROPIEDAD_ = 'TALLA'"), "Talla;");
  EXPECT_EQ(Ver("SELECT VALOR FROM VALOR_PROP WHERE PROPIEDAD_ = 'TALLA' ORDER BY ORDEN"), "S;M;L;");
}

TEST_F(PropiedadTest, ValueWithoutPropertyWritesNothing) {
  TValorPropiedad v;
  v.SetValor("X");
  EXPECT_EQ(v.Insert(s), 0);
  EXPECT_EQ(Ver("SELECT * FROM VALOR_PROP WHERE VALOR = 'X'"), "");
}

TEST_F(PropiedadTest, JoinedValueColumnWins) {
  // RDB$DATABASE has exactly one row, which makes it a handy source for a made-up record. VALOR is
  // the column of VALOR_PROP and VALOR_ the one of DESG_PROP_VAL; a row with both gives the
  // latter.
  q.SetSql("SELECT 'A' AS VALOR, 'B' AS VALOR_, 'd' AS DESCRIPCION FROM RDB$DATABASE");
  q.Open();
  TValorPropiedad v;
  v.ORDEN = 9;
  v.LoadFromDataSet(q);
  EXPECT_EQ(v.VALOR, "B");
  EXPECT_EQ(v.DESCRIPCION, "d");
  EXPECT_EQ(v.ORDEN, 9);  // absent column: kept
}

TEST_F(PropiedadTest, ComparisonsTrimBlanksButKeepCase) {
  // Blanks, tabs and line ends are ignored at both ends but count inside, so "TAL LA" differs from
  // "TALLA", while an empty code equals one made of blanks.
  struct {
    const char* a;
    const char* b;
    bool distinto;
  } casos[] = {
      {"TALLA", "TALLA", false}, {" TALLA", "TALLA ", false}, {"\tTALLA\n", "TALLA", false},
      {"TALLA", "talla", true},  {"TAL LA", "TALLA", true},  {"", "  ", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("[") + c.a + "] [" + c.b + "]");
    TPropiedad a, b;
    a.SetCodigo(c.a);
    b.SetCodigo(c.b);
    EXPECT_EQ(a.EsDistinto(b), c.distinto);
    TValorPropiedad va, vb;
    va.SetValor(c.a);
    vb.SetValor(c.b);
    va.SetDescripcion("una");
    vb.SetDescripcion("otra");  // descriptions are not compared
    EXPECT_EQ(va.EsDistinto(vb), c.distinto);
  }
}

TEST_F(PropiedadTest, AssignCopiesFieldsAndValuesPointingToTheCopy) {
  TPropiedad a;
  a.SetCodigo("TALLA");
  ASSERT_EQ(a.Select(q), 1);
  TPropiedad b;
  // The target starts with a value of its own; the three codes expected below show that Assign
  // replaces the list and does not add to it.
  b.Valores.push_back(std::make_unique<TValorPropiedad>());
  b.Assign(a);
  EXPECT_EQ(b.PROPIEDAD_, "TALLA");
  EXPECT_EQ(b.MASCARA_GA, "T-####");
  EXPECT_EQ(b.NUMDIGITCONTADOR, 5);
  EXPECT_EQ(Valores(b), "S;M;L;");  // every value points to b
  // The flags are not copied: `a` was loaded, yet `b` still counts as a new object.
  EXPECT_FLAGS(b, true, false, false);
  // Emptying the source destroys its values; `b` keeps three because it holds copies.
  a.ClearValores();
  EXPECT_EQ(b.Valores.size(), 3u);
  b.Clear();
  EXPECT_TRUE(b.Valores.empty());
  EXPECT_EQ(b.CONTADOR_GA, 1);
}

TEST_F(PropiedadTest, ValueCanOwnItsProperty) {
  TValorPropiedad v;
  auto p = std::make_unique<TPropiedad>();
  p->SetCodigo("TALLA");
  // The value takes ownership here and `p` becomes null, so the code had to be set before.
  v.PoseerPropiedad(std::move(p));
  v.SetValor("XS");
  ASSERT_NE(v.Propiedad, nullptr);
  EXPECT_EQ(v.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT VALOR FROM VALOR_PROP WHERE VALOR = 'XS'"), "XS;");
}

using ConjuntoPropiedadesTest = PropiedadTest;

TEST_F(ConjuntoPropiedadesTest, LoadReadsEveryPropertyInCodeOrderWithoutValues) {
  TConjuntoPropiedades c;
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_FALSE(c.TieneValoresDinamicos());
  EXPECT_EQ(c.Load(q), 3);
  ASSERT_EQ(c.GetCount(), 3);
  // Code order, not the order of insertion, which was TALLA, COLOR, LOTE.
  EXPECT_EQ(c.GetItem(0)->PROPIEDAD_, "COLOR");
  EXPECT_EQ(c.GetPropiedad(1)->PROPIEDAD_, "LOTE");
  EXPECT_EQ(c.GetItem(2)->PROPIEDAD_, "TALLA");
  // TALLA has three stored values, but the set loads the property rows alone; call Select on a
  // property when its values are needed.
  EXPECT_TRUE(c.GetItem(2)->Valores.empty());
  EXPECT_TRUE(c.TieneValoresDinamicos());
  EXPECT_EQ(c.Load(q), 3);  // emptied first
  EXPECT_EQ(c.GetCount(), 3);

  tdb.Exec("DELETE FROM PROPIEDAD;");
  // A transaction begun after the DELETE, so the result does not depend on what the older one
  // behind `q` can still see.
  db::Transaction t(tdb.database());
  db::Query qq(t);
  EXPECT_EQ(c.Load(qq), 0);
  EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(ConjuntoPropiedadesTest, IndexOfTrimsButKeepsCase) {
  TConjuntoPropiedades c;
  // The blank is at the end in the list and at the front in the search, so both sides have to be
  // trimmed for position 1 to come out.
  for (const char* codigo : {"COLOR", "TALLA "}) {
    c.Lista.push_back(std::make_unique<TPropiedad>());
    c.Lista.back()->SetCodigo(codigo);
  }
  struct {
    const char* buscado;
    int posicion;
  } casos[] = {{"COLOR", 0}, {" TALLA", 1}, {"talla", -1}, {"Color", -1}, {"", -1}};
  for (const auto& k : casos) {
    TPropiedad p;
    p.SetCodigo(k.buscado);
    EXPECT_EQ(c.IndexOf(p), k.posicion) << "[" << k.buscado << "]";
  }
}

TEST_F(ConjuntoPropiedadesTest, AssignMakesIndependentCopiesWithTheirValues) {
  TConjuntoPropiedades origen;
  for (const char* codigo : {"COLOR", "TALLA", "LOTE"}) {
    origen.Lista.push_back(std::make_unique<TPropiedad>());
    origen.Lista.back()->SetCodigo(codigo);
    for (const char* valor : {"A", "B"}) {
      origen.Lista.back()->Valores.push_back(std::make_unique<TValorPropiedad>());
      origen.Lista.back()->Valores.back()->SetValor(valor);
      // The property lives on the heap behind its unique_ptr, so this address stays good when
      // Lista grows and moves its elements.
      origen.Lista.back()->Valores.back()->Propiedad = origen.Lista.back().get();
    }
  }
  TConjuntoPropiedades copia;
  copia.Lista.push_back(std::make_unique<TPropiedad>());
  copia.Assign(origen);
  ASSERT_EQ(copia.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // Different addresses, together with values that carry no "!" below, show that each copied
    // value points to the copied property and not to the original.
    EXPECT_NE(copia.GetItem(i), origen.GetItem(i));
    EXPECT_EQ(copia.GetItem(i)->PROPIEDAD_, origen.GetItem(i)->PROPIEDAD_);
    EXPECT_EQ(Valores(*copia.GetItem(i)), "A;B;");
  }
  copia.GetItem(0)->SetCodigo("OTRO");
  copia.GetItem(0)->Valores.clear();
  EXPECT_EQ(origen.GetItem(0)->PROPIEDAD_, "COLOR");
  EXPECT_EQ(origen.GetItem(0)->Valores.size(), 2u);
  origen.Clear();
  EXPECT_EQ(origen.GetCount(), 0);
  EXPECT_EQ(copia.GetItem(1)->PROPIEDAD_, "TALLA");
}

}  // namespace
