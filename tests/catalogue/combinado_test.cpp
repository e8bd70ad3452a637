// Combinations: the head article and base article, the parts, and finding the combination of
// two articles for a property value.
#include "catalogue/combinado.h"

#include <gtest/gtest.h>

#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/propiedad.h"
#include "catalogue/sub_familia.h"
#include "catalogue/valor_propiedad.h"
#include "compuestos_fixture.h"
#include "support/articulo_cargado.h"

namespace {

class CombinadoTest : public CompuestosTest {
 protected:
  // A gin and tonic: its own head article, the gin and the tonic as parts.
  static void GinTonic(TCombinado& c, const std::string& codigo = "GINTON") {
    c.SetCodigo(codigo);
    c.SetNombre("Gin tonic");
    c.SetPrecio(7);
    c.AddComponente("GIN", 1).preciocoste = 2;
    c.AddComponente("TONICA", 1).preciocoste = 0.5;
  }
  // Stores a combination with one unit of each part. The property and its value go together: when
  // propiedad is given, valor must not be null, and without it both columns stay unset.
  void Combinacion(const std::string& codigo, std::initializer_list<const char*> partes,
                   const char* propiedad = nullptr, const char* valor = nullptr) {
    TCombinado c;
    c.SetCodigo(codigo);
    for (const char* p : partes) c.AddComponente(p, 1);
    if (propiedad) {
      c.Propiedad->SetCodigo(propiedad);
      c.ValorPropiedad->SetValor(valor);
    }
    c.Insert(s);
  }
};

TEST_F(CombinadoTest, StoringAndLoadingPresentTheBaseArticle) {
  TCombinado c;
  GinTonic(c);
  EXPECT_EQ(c.Insert(s), 1);
  // Insert clears Nuevo and Modificado but does not set Cargado; the Select further down does.
  EXPECT_FLAGS(c, false, false, false);
  EXPECT_EQ(Ver("SELECT ARTICULO_, NOMBRE, PROPIEDAD_, VALOR_PROP FROM COMBINADO"), "GINTON|Gin tonic|<null>|<null>;");
  EXPECT_EQ(Ver("SELECT FAMILIA_, TARIFA1, PRECIOCOSTE, SINCRONIZADO FROM ARTICULO WHERE ARTICULO_='GINTON'"),
            "COM|7|2.5|N;");

  // Insert made the combination its own base article. Pointing the row at GIN makes code and base
  // differ, so the checks below can tell which of the two each field was loaded from.
  s.SetSql("UPDATE COMBINADO SET ARTICULO_ = 'GIN'");  // the base article
  s.ExecQuery();
  s.Close();
  TCombinado leido;
  leido.SetCodigo("GINTON");
  EXPECT_TRUE(leido.Exists(q));
  EXPECT_EQ(leido.Select(q), 2);
  EXPECT_FLAGS(leido, false, false, true);
  EXPECT_EQ(leido.Codigo, "GINTON");
  EXPECT_EQ(leido.Articulo->articulo_, "GIN");
  ASSERT_EQ(leido.CountComponentes(), 2);

  // Saving it again leaves the base article's row as it is and keeps it as the base.
  leido.SetNombre("Gin tonic premium");
  leido.Update(s);
  EXPECT_EQ(Ver("SELECT NOMBRE FROM ARTICULO WHERE ARTICULO_='GIN'"), "Ginebra;");
  EXPECT_EQ(Ver("SELECT ARTICULO_, NOMBRE FROM COMBINADO"), "GIN|Gin tonic premium;");

  TCombinado partes;
  partes.SetCodigo("GINTON");
  // The result is 0 even with two parts loaded, so the parts are counted separately. The base
  // article and the name come along with them.
  EXPECT_EQ(partes.LoadComponentes(q), 0);
  EXPECT_EQ(partes.Articulo->articulo_, "GIN");
  EXPECT_EQ(partes.Nombre, "Gin tonic premium");
  ASSERT_EQ(partes.CountComponentes(), 2);
  EXPECT_EQ(partes.GetComponente(1)->articulo_, "TONICA");
  EXPECT_TRUE(partes.GetComponente(1)->AFECTA_STOCK);
}

// A combination's parts read once and given to the other lines of a document that name it: each
// copy is what its own load of the parts gives (found with a trailing blank, or not found), and
// changing a copy leaves the origin as it was read.
TEST_F(CombinadoTest, ACopyOfTheLoadedPartsIsWhatLoadingThemGives) {
  {
    TCombinado c;
    GinTonic(c);
    // A third part whose factor is not 1 and which leaves stock alone, so a copy that fell back to
    // plain values would differ from a real load.
    c.AddComponente("LIMON", 0.5).SetAfectaStock(false);
    ASSERT_EQ(c.Insert(s), 1);
  }
  s.SetSql("UPDATE COMBINADO SET ARTICULO_ = 'GIN'");  // the base article
  s.ExecQuery();
  s.Close();
  s.SetSql("UPDATE ARTICULO SET AFECTA_STOCK = 'N' WHERE ARTICULO_ = 'LIMON'");
  s.ExecQuery();
  s.Close();
  for (const char* codigo : {"GINTON", "GINTON ", "NADA"}) {
    SCOPED_TRACE(codigo);
    auto cargar = [&] {
      auto c = std::make_unique<TCombinado>();
      c->SetCodigo(codigo);
      c->LoadComponentes(q);
      return c;
    };
    const std::string esperado = testing_support::PartesCargadas(*cargar());
    // Comparing two texts proves little if both lack the same field, so the expected text is first
    // checked to hold the unusual part's values. The other two codes are only compared with their
    // own load.
    if (std::string(codigo) == "GINTON") {
      ASSERT_NE(esperado.find("ARTICULO_=LIMON;"), std::string::npos) << esperado;
      ASSERT_NE(esperado.find("FACTOR=0.5;"), std::string::npos) << esperado;
      ASSERT_NE(esperado.find("AFECTA_STOCK=False;"), std::string::npos) << esperado;
    }
    auto leido = cargar();
    // The second round copies from the same origin after the first copy was changed. If the two
    // shared an article or a part, the factor 9 or the code X would turn up here.
    for (int vez = 0; vez < 2; ++vez) {
      TCombinado copia;
      copia.SetCodigo(codigo);
      copia.CopiarComponentes(*leido);
      EXPECT_EQ(testing_support::PartesCargadas(copia), esperado);
      copia.SetNombre("otro");
      copia.Articulo->SetCodigo("X");
      for (auto& p : copia.Componentes) (*p)->SetFactor(9);
      copia.AddComponente("X", 1);
    }
    EXPECT_EQ(testing_support::PartesCargadas(*leido), esperado);
  }
}

TEST_F(CombinadoTest, BlankHeadOrPropertyAreStoredAsNull) {
  TCombinado c;
  c.SetCodigo("C1");
  // A head code of blanks counts as none: ARTICULO_ is stored as null and no article row is
  // written.
  c.Articulo->SetCodigo("  ");
  c.Propiedad->SetCodigo("TAM");
  // The property has a code but its value is blank, and that is enough for both columns to be
  // stored as null.
  c.ValorPropiedad->SetValor(" ");
  c.AddComponente("GIN", 1);
  c.Insert(s);
  EXPECT_EQ(Ver("SELECT ARTICULO_, PROPIEDAD_, VALOR_PROP FROM COMBINADO"), "<null>|<null>|<null>;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTICULO WHERE ARTICULO_ IN ('C1', '  ')"), "0;");
  c.ClearComponentes();
  c.Update(s);  // no parts left
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTCOMBINADO"), "0;");
  EXPECT_EQ(c.Delete(s), 1);
  // Cargado is true by now although no Select ran on this object, and the delete does not reset
  // it.
  EXPECT_FLAGS(c, false, false, true);
}

TEST_F(CombinadoTest, FindingTheCombinationOfTwoArticles) {
  // GTB2 is stored before GTB1, and GTB1 lists its parts the other way round, so answering GTB1
  // for value B can depend neither on insertion order nor on part order. GL exists only with value
  // C, which leaves GIN and LIMON without a combination to fall back to.
  Combinacion("GT", {"GIN", "TONICA"});
  Combinacion("GTC", {"GIN", "TONICA"}, "TAM", "C");
  Combinacion("GTB2", {"GIN", "TONICA"}, "TAM", "B");
  Combinacion("GTB1", {"TONICA", "GIN"}, "TAM", "B");
  Combinacion("GTL", {"GIN", "TONICA", "LIMON"});
  Combinacion("GL", {"GIN", "LIMON"}, "TAM", "C");
  struct Caso {
    const char* nombre;
    const char* a1;
    const char* a2;
    const char* valor;  // of the size property, or none
    const char* esperado;
    const char* valorHallado;  // the value the found combination holds
  };
  // For value X no GIN and TONICA combination exists, so the search drops the value and finds GT,
  // whose own value is empty. LIMON and TONICA meet only in GTL, which has three parts and is
  // refused. With GIN given twice, both GTC and GL hold it under value C, and GL is the lower
  // code.
  const Caso casos[] = {
      {"two articles without a property", "GIN", "TONICA", nullptr, "GT", ""},
      {"in either order", "TONICA", "GIN", nullptr, "GT", ""},
      {"with the property value", "GIN", "TONICA", "C", "GTC", "C"},
      {"several with that value: the lowest code", "GIN", "TONICA", "B", "GTB1", "B"},
      {"a value without its own falls back to none", "GIN", "TONICA", "X", "GT", ""},
      {"none without a property", "GIN", "LIMON", nullptr, "", ""},
      {"a value, and no combination without one", "GIN", "LIMON", "B", "", ""},
      {"three parts never match two", "LIMON", "TONICA", nullptr, "", ""},
      {"the same article twice", "GIN", "GIN", "C", "GL", "C"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TCombinado buscador;
    // The question mark must be gone after each search: a hit replaces it with the value of the
    // combination found, a miss with an empty string.
    buscador.ValorPropiedad->SetValor("?");
    TValorPropiedad valor;
    TPropiedad tam;
    tam.SetCodigo("TAM");
    valor.Propiedad = &tam;
    if (c.valor) valor.SetValor(c.valor);
    // A null pointer asks for a combination without any property, which is different from a value
    // that matches nothing.
    EXPECT_EQ(buscador.BuscarCombinado(q, c.a1, c.a2, c.valor ? &valor : nullptr), c.esperado);
    EXPECT_EQ(buscador.ValorPropiedad->VALOR, c.valorHallado);
  }
}

// A search that fails in the database answers "no combination" and raises nothing.
TEST_F(CombinadoTest, FindingNeverRaises) {
  TCombinado c;
  tdb.Exec("DROP TABLE ARTCOMBINADO;");
  // Starting from a text that is no valid answer shows that the empty string really came from the
  // call.
  std::string hallado = "sin tocar";
  EXPECT_NO_THROW(hallado = c.BuscarCombinado(q, "GIN", "TONICA", nullptr));
  EXPECT_EQ(hallado, "");
  TValorPropiedad valor;
  // Searching with a value is tried as well, since that case must swallow the database error too.
  EXPECT_NO_THROW(hallado = c.BuscarCombinado(q, "GIN", "TONICA", &valor));
  EXPECT_EQ(hallado, "");
}

TEST_F(CombinadoTest, ACopyIsDeep) {
  TCombinado c;
  GinTonic(c);
  c.Propiedad->SetCodigo("TAM");
  c.Propiedad->SetNombre("Tamaño");
  c.ValorPropiedad->SetValor("C");
  TCombinado copia;
  copia.Assign(c);
  EXPECT_EQ(copia.Codigo, "GINTON");
  EXPECT_EQ(copia.GetPrecio(), 7);
  ASSERT_EQ(copia.CountComponentes(), 2);
  EXPECT_NE(copia.GetComponente(0), c.GetComponente(0));
  EXPECT_EQ(copia.Propiedad->NOMBRE, "Tamaño");
  EXPECT_EQ(copia.ValorPropiedad->VALOR, "C");
  // The copied value has to point at the copy's own property. Left pointing at the origin's, it
  // would follow changes made there and dangle once the origin is gone.
  EXPECT_EQ(copia.ValorPropiedad->Propiedad, copia.Propiedad.get());
  // A copy counts as new and not loaded, whatever the origin's state.
  EXPECT_FLAGS(copia, true, false, false);
}

}  // namespace
