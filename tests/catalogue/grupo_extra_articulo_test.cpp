// Extras groups: their extras stored in order with the NULL rules, read back numerically, and an
// article's link bounds taking over the group's own.
#include "catalogue/grupo_extra_articulo.h"

#include <gtest/gtest.h>

#include "compuestos_fixture.h"

namespace {

// Shares one group, SALSAS, whose four extras carry the orders 2, 10, 9 and 1 as they are added. A
// result in rising order therefore cannot come from insertion order.
class GrupoExtraTest : public CompuestosTest {
 protected:
  // Sauces: up to three; an article as an extra, a comment, and blanks that store nothing.
  static void Salsas(TGrupoExtraArticulo& g) {
    g.GRUPOEXTRA_ = "SALSAS";
    g.DESCGRUPOEXTRA = "Salsas";
    // A minimum of zero is stored as NULL, whereas the maximum of 3 goes in as a number.
    g.MINEXTRAS = 0;
    g.MAXEXTRAS = 3;
    TExtraArticulo& limon = *g.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    limon.Articulo = std::make_unique<TArticuloPropio>();
    (*limon.Articulo)->SetCodigo("LIMON");
    (*limon.Articulo)->SetNombre("Limón aparte");
    limon.SetIncremento(0.25);
    limon.SetFactor(0.5);
    limon.SetOrden(2);
    TExtraArticulo& nota = *g.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    nota.Comentario = std::make_unique<TComentario>();
    // The surrounding spaces are part of the text and survive storing; a comment that is blank
    // throughout becomes NULL instead.
    nota.Comentario->SetTexto(" sin sal ");
    nota.SetOrden(10);
    TExtraArticulo& blancos = *g.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    // A code of nothing but spaces still produces a row, with its order, factor and increment, but
    // ARTICULO_ and DESCEXTRA stay NULL.
    blancos.Articulo = std::make_unique<TArticuloPropio>();
    (*blancos.Articulo)->SetCodigo("   ");
    blancos.SetOrden(9);
    TExtraArticulo& comentarioVacio = *g.Extras.emplace_back(std::make_unique<TExtraArticulo>());
    comentarioVacio.Comentario = std::make_unique<TComentario>();
    comentarioVacio.Comentario->SetTexto("   ");
    comentarioVacio.SetOrden(1);
  }
};

TEST_F(GrupoExtraTest, ANewExtraAndANewGroup) {
  TExtraArticulo e;
  EXPECT_EQ(e.Factor, 1.0);
  EXPECT_EQ(e.IncPrecio, 0);
  EXPECT_EQ(e.Orden, 1);
  EXPECT_EQ(e.GetDescripcion(), "");
  TGrupoExtraArticulo g;
  EXPECT_EQ(g.ORDENEXTRA, 1);
  EXPECT_EQ(g.MINEXTRAS + g.MAXEXTRAS, 0);
  EXPECT_EQ(g.Tabla, "GRUPOEXTRA");
  EXPECT_EQ(g.LongitudCodigo, 8);
}

TEST_F(GrupoExtraTest, StoringWritesTheNullRulesAndTheOrderAsANumber) {
  TGrupoExtraArticulo g;
  Salsas(g);
  // Counts the group row alone: the four extras written by the same call are not in the result.
  EXPECT_EQ(g.Insert(s), 1);
  EXPECT_FLAGS(g, false, false, false);
  EXPECT_EQ(Ver("SELECT MINIMO, MAXIMO FROM GRUPOEXTRA"), "<null>|3;");
  // Sorting on ORDENEXTRA gives 1, 2, 9, 10 only if the column holds numbers; as text, 10 would
  // come before 2.
  EXPECT_EQ(Ver("SELECT ORDENEXTRA, FACTOREXTRA, INCEXTRA, ARTICULO_, DESCEXTRA, COMENTARIO FROM EXTRAART "
                "ORDER BY ORDENEXTRA"),
            "1|1|0|<null>|<null>|<null>;2|0.5|0.25|LIMON|Limón aparte|<null>;"
            "9|1|0|<null>|<null>|<null>;10|1|0|<null>|<null>| sin sal ;");
}

TEST_F(GrupoExtraTest, LoadingTakesTheExtrasInNumericOrder) {
  TGrupoExtraArticulo g;
  Salsas(g);
  g.Insert(s);
  TGrupoExtraArticulo leido;
  leido.GRUPOEXTRA_ = "SALSAS";
  EXPECT_EQ(leido.Select(q), 1);
  EXPECT_FLAGS(leido, false, false, true);
  EXPECT_EQ(leido.DESCGRUPOEXTRA, "Salsas");
  EXPECT_EQ(leido.MAXEXTRAS, 3);
  ASSERT_EQ(leido.Extras.size(), 4u);
  EXPECT_EQ(leido.GetExtra(0)->Orden, 1);
  EXPECT_FALSE(leido.GetExtra(0)->Articulo || leido.GetExtra(0)->Comentario);  // neither stored
  const TExtraArticulo& limon = *leido.GetExtra(1);
  ASSERT_TRUE(limon.Articulo);
  EXPECT_EQ(limon.GetDescripcion(), "Limón aparte");  // the group's own name for it
  // Salsas sets no cost, so 0.5 has to come from the stored LIMON article.
  EXPECT_EQ((*limon.Articulo)->preciocoste, 0.5);      // the article read whole
  EXPECT_EQ(limon.Factor, 0.5);
  EXPECT_EQ(limon.IncPrecio, 0.25);
  EXPECT_EQ(leido.GetExtra(2)->Orden, 9);  // 9 before 10
  EXPECT_EQ(leido.GetExtra(3)->GetDescripcion(), " sin sal ");
}

TEST_F(GrupoExtraTest, UpdateReplacesTheExtrasAndDeleteLeavesThem) {
  TGrupoExtraArticulo g;
  Salsas(g);
  g.Insert(s);
  // Only the LIMON extra stays. Update has to remove the old rows as well as write this one, or
  // the count below would not be 1.
  g.Extras.resize(1);
  g.DESCGRUPOEXTRA = "Salsas de la casa";
  EXPECT_EQ(g.Update(s), 1);
  // Unlike Insert, Update leaves the group marked as loaded.
  EXPECT_FLAGS(g, false, false, true);
  EXPECT_EQ(Ver("SELECT DESCGRUPOEXTRA FROM GRUPOEXTRA"), "Salsas de la casa;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM EXTRAART"), "1;");
  EXPECT_EQ(g.Delete(s), 1);
  // RDB$DATABASE is Firebird's one-row system table, so both counts come back as a single row.
  EXPECT_EQ(Ver("SELECT (SELECT COUNT(*) FROM GRUPOEXTRA), (SELECT COUNT(*) FROM EXTRAART) FROM RDB$DATABASE"),
            "0|1;");
}

TEST_F(GrupoExtraTest, AnArticlesLinkNarrowsTheGroupsBounds) {
  TGrupoExtraArticulo g;
  Salsas(g);
  g.Insert(s);
  s.SetSql("INSERT INTO ARTGRUPOEXTRA (GRUPOEXTRA_, ARTICULO_, ORDENEXTRA, MINEXTRAS, MAXEXTRAS) VALUES "
           "('SALSAS', 'MERLU', 4, 1, 2)");
  s.ExecQuery();
  s.Close();
  // G.* brings the group's own MINIMO of NULL and MAXIMO of 3 into the same row, beside the link's
  // 1 and 2; the loader must prefer the link's columns.
  q.SetSql("SELECT AG.ARTICULO_, AG.ORDENEXTRA, AG.MINEXTRAS, AG.MAXEXTRAS, G.* FROM ARTGRUPOEXTRA AG JOIN "
           "GRUPOEXTRA G ON G.GRUPOEXTRA_ = AG.GRUPOEXTRA_");
  q.Open();
  TGrupoExtraArticulo enlazado;
  enlazado.LoadFromDataSet(q);
  q.Close();
  EXPECT_EQ(enlazado.ORDENEXTRA, 4);
  EXPECT_EQ(enlazado.MINEXTRAS, 1);
  EXPECT_EQ(enlazado.MAXEXTRAS, 2);
  EXPECT_EQ(enlazado.ARTICULO_, "MERLU");
}

TEST_F(GrupoExtraTest, CopiesAreDeep) {
  TGrupoExtraArticulo g;
  Salsas(g);
  TGrupoExtraArticulo copia;
  copia.Assign(g);
  ASSERT_EQ(copia.Extras.size(), 4u);
  ASSERT_TRUE(copia.GetExtra(0)->Articulo);
  // The copy owns its own article, so changing or destroying one group leaves the other's extras
  // intact.
  EXPECT_NE(copia.GetExtra(0)->Articulo.get(), g.GetExtra(0)->Articulo.get());
  // Assign keeps the order of insertion, so LIMON is still first; Select would have put it second.
  EXPECT_EQ(copia.GetExtra(0)->GetDescripcion(), "Limón aparte");
  EXPECT_EQ(copia.GetExtra(0)->Factor, 0.5);
  EXPECT_EQ(copia.GetExtra(1)->GetDescripcion(), " sin sal ");
}

}  // namespace
