/*
 * Checks barcodes against a test database: how a scanned code leads to an article and breakdown,
 * and which columns a stored barcode takes from the article it points at. Rows are inserted for
 * the fixture's article COLA33 or for a bare one, then read back in the same transaction. A
 * barcode holds plain pointers to its article and breakdown, so both must still exist when it is
 * written. A small test of copying a comment's text closes the set.
 */
#include "catalogue/codigo_barras.h"

#include "articulo_fixture.h"
#include "catalogue/comentario.h"
#include "catalogue/desglose.h"

namespace {

class CodigoBarrasTest : public ArticuloTest {
 protected:
  void SetUp() override {
    ArticuloTest::SetUp();
    Rellenar(*a);
    a->ClearCodigosBarras();
  }
  int Insertar(const std::string& codigo, TDesglose* d = nullptr) {
    TCodigoBarras cb;
    cb.SetCodigo(codigo);
    cb.Articulo = &*a;
    cb.Desglose = d;
    return cb.Insert(s);
  }
  TArticuloPropio a;
};

TEST_F(CodigoBarrasTest, AScanFindsAnArticleOnlyWhenOneRowHasTheCode) {
  TDesglose grande;
  grande.DESGLOSE_ = 3;
  grande.Articulo = &*a;
  ASSERT_EQ(Insertar("UNO"), 1);
  ASSERT_EQ(Insertar("VAR", &grande), 1);
  ASSERT_EQ(Insertar("DOS"), 1);
  ASSERT_EQ(Insertar("DOS", &grande), 1);  // the article and a breakdown share it
  ASSERT_EQ(Insertar("Q'1"), 1);
  struct Caso {
    const char* regla;
    const char* codigo;
    bool encontrado;
    const char* articulo;
    int desglose;
  };
  // UNO has one row without a breakdown, hence 0. DOS has two rows, and the search reports a miss
  // rather than picking one of them.
  const Caso casos[] = {{"one row: the article", "UNO", true, "COLA33", 0},
                        {"one row: the breakdown", "VAR", true, "COLA33", 3},
                        {"two rows: nothing", "DOS", false, "", 0},
                        {"no row: nothing", "NADA", false, "", 0},
                        {"a code with a quote", "Q'1", true, "COLA33", 0},
                        {"a quote never widens the search", "X' OR '1'='1", false, "", 0}};
  TCodigoBarras scan;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    // The same object serves every case and is seeded with leftovers, so a miss has to clear both
    // fields to an empty string and 0.
    scan.ArticuloEncontrado = "antes";
    scan.DesgloseEncontrado = 9;
    EXPECT_EQ(scan.BuscarArticulo(q, c.codigo), c.encontrado);
    EXPECT_EQ(scan.ArticuloEncontrado, c.articulo);
    EXPECT_EQ(scan.DesgloseEncontrado, c.desglose);
  }
}

TEST_F(CodigoBarrasTest, WritesTheArticlesClassificationWithItsNullRules) {
  TArticuloPropio sinNada;
  sinNada->articulo_ = "A1";
  TCodigoBarras cb;
  cb.SetCodigo("111");
  cb.Articulo = &*sinNada;
  ASSERT_EQ(cb.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT * FROM CODIGOBARRAS"), "111||A1|<null>|<null>|<null>|<null>|0;");
  EXPECT_TRUE(cb.Exists(q));

  TCodigoBarras vacio;
  vacio.Articulo = &*sinNada;
  EXPECT_EQ(vacio.Insert(s), 0);
  TCodigoBarras huerfano;
  huerfano.SetCodigo("222");
  EXPECT_EQ(huerfano.Insert(s), 0);  // no article: nothing is written

  // A breakdown barcode writes the breakdown's article and number, whatever Articulo holds,
  // and an update moves the row to the barcode's breakdown.
  TDesglose d;
  d.DESGLOSE_ = 3;
  d.Articulo = &*a;
  cb.Desglose = &d;
  // Exists takes the breakdown into account: 111 is stored for A1 without one, so with breakdown 3
  // of COLA33 set it finds no row.
  EXPECT_FALSE(cb.Exists(q));
  cb.Desglose = nullptr;
  cb.Articulo = &*a;
  ASSERT_EQ(cb.Insert(s), 1);
  cb.Desglose = &d;
  EXPECT_EQ(cb.Update(s), 1);
  // A single row comes back, so the update moved the COLA33 row to breakdown 3 and did not add
  // another.
  EXPECT_EQ(Ver("SELECT ARTICULO_, DESGLOSE_, IVA_, FAMILIA_ FROM CODIGOBARRAS WHERE ARTICULO_ = 'COLA33'"),
            "COLA33|3|2|BEB;");
}

TEST(ComentarioTest, AssignCopiesTheText) {
  TComentario a, b;
  EXPECT_EQ(a.Texto, "");
  a.SetTexto("sin cebolla");
  b.Assign(a);
  EXPECT_EQ(b.Texto, "sin cebolla");
}

}  // namespace
