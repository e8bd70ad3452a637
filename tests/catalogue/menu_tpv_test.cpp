// Set menus: storing and loading a menu with its courses, dishes and chosen variants, the head
// article kept in step, the cost, and the chosen menu's supplements and kitchen state.
#include "catalogue/menu_tpv.h"

#include <gtest/gtest.h>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "compuestos_fixture.h"
#include "foundation/excepciones.h"

namespace {

// Offers one sample menu of three courses and four dishes. The costs are set on the dishes in
// memory, giving 5 + 3 + 0 = 8 for the whole menu.
class MenuTest : public CompuestosTest {
 protected:
  // The menu of the day: starters (salad or soup), a main (hake) and a dessert, with courses
  // numbered 5, 7 and 9 as an editor may leave them.
  void MenuDelDia(TMenuTPV& m) {
    m.SetCodigo("MDIA");
    m.SetNombre("Menú del día");
    m.SetPrecio(12.5);
    m.SetNPlatos(3);
    // The two numbers are the least and the most dishes to choose, stored as MINPLATOS and
    // MAXPLATOS. AddGrupo and AddArticulo return references, so courses and dishes are filled in
    // place.
    TGrupo& primeros = m.AddGrupo("Primeros", 1, 1);
    primeros.SetOrden(5);
    primeros.AddArticulo("ENSAL").preciocoste = 4;
    TArticulo& sopa = primeros.AddArticulo("SOPA");
    sopa.preciocoste = 6;
    sopa.IncPrecio = 1.5;
    sopa.SetOrdArt(1);
    TGrupo& segundos = m.AddGrupo("Segundos", 1, 1);
    segundos.SetOrden(7);
    TArticulo& merluza = segundos.AddArticulo("MERLU");
    merluza.preciocoste = 3;
    merluza.SetOrdArt(2);
    TGrupo& postres = m.AddGrupo("Postres", 0, 1);
    postres.SetOrden(9);
    // The factor is what ARTMENU stores as CANTIDAD. 0.1 has no exact binary form, which makes any
    // loss of precision visible.
    postres.AddArticulo("FLAN").SetFactor(0.1);
  }
  void Guardar(TMenuTPV& m, bool actualizar = false) {
    if (actualizar)
      m.Update(s);
    else
      m.Insert(s);
  }
};

TEST_F(MenuTest, SavingRenumbersTheCoursesAndLoadingRebuildsThem) {
  TMenuTPV m;
  MenuDelDia(m);
  EXPECT_EQ(m.Insert(s), 1);
  EXPECT_FLAGS(m, false, false, false);
  // Insert renumbers the courses in the object as well as in the rows: 5, 7 and 9 become 0, 1 and
  // 2.
  EXPECT_EQ(m.GetGrupo(0)->Orden, 0);
  EXPECT_EQ(m.GetGrupo(2)->Orden, 2);
  // GORDART is the dish's position within its course, counted from 0, while MORDART is the ordart
  // value set on the dish, 1 unless changed.
  EXPECT_EQ(Ver("SELECT ORDGRUPO, GORDART, ARTICULO_, DESGLOSE_, CANTIDAD, DESCRIPCION, MINPLATOS, MAXPLATOS, "
                "INCPRECIO, MORDART FROM ARTMENU ORDER BY ORDGRUPO, GORDART"),
            "0|0|ENSAL|<null>|1|Primeros|1|1|0|1;0|1|SOPA|<null>|1|Primeros|1|1|1.5|1;"
            "1|0|MERLU|<null>|1|Segundos|1|1|0|2;2|0|FLAN|<null>|0.1|Postres|0|1|0|1;");
  // The head article: its presets, price and the cost (average 5, then 3, and a flan of no cost).
  EXPECT_EQ(Ver("SELECT NOMBRE, FAMILIA_, SUBFAMILIA_, IVA_, MAGNITUD_, TARIFA1, PRECIOCOSTE FROM ARTICULO "
                "WHERE ARTICULO_ = 'MDIA'"),
            "Menú del día|MEN|MENU|10|U|12.5|8;");

  TMenuTPV leido;
  leido.SetCodigo("MDIA");
  // The result counts dish rows, not menus: two starters, one main and one dessert.
  EXPECT_EQ(leido.Select(q), 4);
  EXPECT_FLAGS(leido, false, false, true);
  EXPECT_EQ(leido.Nombre, "Menú del día");
  EXPECT_EQ(leido.NPLATOS, 3);
  EXPECT_EQ(leido.GetPrecio(), 12.5);
  ASSERT_EQ(leido.CountGrupos(), 3);
  const TGrupo& primeros = *leido.GetGrupo(0);
  EXPECT_EQ(primeros.Descripcion, "Primeros");
  // Loading must set the links upwards too, from course to menu and from dish to course, and they
  // must point into this object.
  EXPECT_EQ(primeros.Menu, &leido);
  ASSERT_EQ(primeros.CountArticulos(), 2);
  const TArticulo& sopa = *primeros.GetArticulo(1);
  EXPECT_EQ(sopa.articulo_, "SOPA");
  EXPECT_EQ(sopa.nombre, "Sopa");
  EXPECT_EQ(sopa.IncPrecio, 1.5);
  EXPECT_EQ(sopa.preciocoste, 6);
  EXPECT_EQ(sopa.GrupoMenu, &primeros);
  EXPECT_EQ(leido.GetGrupo(1)->GetArticulo(0)->ordart, 2);
  EXPECT_EQ(leido.GetGrupo(2)->MinPlatos, 0);
  EXPECT_DOUBLE_EQ(leido.GetGrupo(2)->GetArticulo(0)->factor, 0.1);
}

TEST_F(MenuTest, RemovingACourseRenumbersTheOnesAfterIt) {
  TMenuTPV m;
  MenuDelDia(m);
  Guardar(m);
  TMenuTPV leido;
  leido.SetCodigo("MDIA");
  leido.Select(q);
  leido.Grupos.erase(leido.Grupos.begin() + 1);  // no main course any more
  leido.Update(s);
  // The dessert moves up from 2 to 1 in memory, matching the rows just written.
  EXPECT_EQ(leido.GetGrupo(1)->Orden, 1);
  // Each dish row repeats its course's description, so DISTINCT folds the two starters into one
  // line. No row of the removed course may remain.
  EXPECT_EQ(Ver("SELECT DISTINCT ORDGRUPO, DESCRIPCION FROM ARTMENU ORDER BY ORDGRUPO"), "0|Primeros;1|Postres;");
  TMenuTPV otraVez;
  otraVez.SetCodigo("MDIA");
  otraVez.Select(q);
  ASSERT_EQ(otraVez.CountGrupos(), 2);
  EXPECT_EQ(otraVez.GetGrupo(1)->Descripcion, "Postres");
  EXPECT_EQ(otraVez.GetGrupo(1)->Orden, 1);
}

TEST_F(MenuTest, TheCostIsTheSumOfEachCoursesAverage) {
  TMenuTPV m;
  TGrupo& a = m.AddGrupo("A", 1, 1);
  a.AddArticulo("ENSAL").preciocoste = 4;
  a.AddArticulo("SOPA").preciocoste = 6;
  // A course without dishes adds nothing to the cost and must not lead to a division by zero.
  m.AddGrupo("Vacío", 0, 1);
  m.AddGrupo("B", 1, 1).AddArticulo("MERLU").preciocoste = 3;
  // The starters average (4 + 6) / 2 = 5, and the single main adds 3.
  EXPECT_EQ(m.CalcPrecioCoste(), 8);
  EXPECT_EQ(m.Articulo->preciocoste, 8);
}

TEST_F(MenuTest, AnExistingHeadArticleIsRewrittenOnUpdateAndNeverInsertedTwice) {
  TMenuTPV m;
  MenuDelDia(m);
  Guardar(m);
  m.SetNombre("Menú de mediodía");
  m.SetPrecio(14);
  m.GetGrupo(2)->Articulos.clear();  // no dessert any more
  m.GetGrupo(0)->GetArticulo(0)->SetFactor(0.1);
  EXPECT_EQ(m.Update(s), 1);
  EXPECT_FLAGS(m, false, false, true);
  // The salad now counts 4 x 0.1 = 0.4, so the starters average (0.4 + 6) / 2 = 3.2; the hake's 3
  // brings the cost to 6.2.
  EXPECT_EQ(Ver("SELECT NOMBRE, TARIFA1, PRECIOCOSTE FROM ARTICULO WHERE ARTICULO_ = 'MDIA'"),
            "Menú de mediodía|14|6.2;");
  EXPECT_EQ(Ver("SELECT NOMBRE FROM MENU"), "Menú de mediodía;");
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTMENU"), "3;");
  // Units stored as given, not through single precision.
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTMENU WHERE CANTIDAD = 0.1e0"), "1;");

  TMenuTPV otro;  // a second menu over the same head article inserts no article
  MenuDelDia(otro);
  otro.SetCodigo("MDIA");
  // Delete works by code on a menu that was never loaded. It leaves the head article in place, so
  // the Insert that follows meets an existing one.
  EXPECT_EQ(otro.Delete(s), 1);
  EXPECT_EQ(otro.Insert(s), 1);
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM ARTICULO WHERE ARTICULO_ = 'MDIA'"), "1;");
}

TEST_F(MenuTest, DeleteRemovesTheDishesAndLeavesTheHeadArticle) {
  TMenuTPV m;
  MenuDelDia(m);
  Guardar(m);
  EXPECT_EQ(m.Delete(s), 1);
  // The courses are dropped from the object too, not just from the table.
  EXPECT_EQ(m.CountGrupos(), 0);
  EXPECT_FLAGS(m, false, false, true);
  EXPECT_EQ(Ver("SELECT (SELECT COUNT(*) FROM MENU), (SELECT COUNT(*) FROM ARTMENU), "
                "(SELECT COUNT(*) FROM ARTICULO WHERE ARTICULO_='MDIA') FROM RDB$DATABASE"),
            "0|0|1;");
}

TEST_F(MenuTest, WithdrawnDishesAndMenusWithoutDishes) {
  // filas is what Select should return and grupos how many courses should be rebuilt. Dropping
  // SOPA leaves 4 - 1 = 3 rows but still three courses, as the salad keeps the starters alive.
  struct Caso {
    const char* nombre;
    std::vector<std::string> retirados;
    bool sinPlatos;
    int filas;
    int grupos;
  };
  const Caso casos[] = {
      {"a menu with no dish rows loads its header", {}, true, 1, 0},
      {"a withdrawn dish is left out", {"SOPA"}, false, 3, 3},
      {"a menu whose dishes are all withdrawn is not found", {"ENSAL", "SOPA", "MERLU", "FLAN"}, false, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TMenuTPV m;
    MenuDelDia(m);
    if (c.sinPlatos) m.ClearGrupos();
    Guardar(m);
    tr.Commit();
    for (const auto& r : c.retirados) Retirar(r);
    TMenuTPV leido;
    leido.SetCodigo("MDIA");
    EXPECT_EQ(leido.Select(q), c.filas);
    EXPECT_EQ(leido.CountGrupos(), c.grupos);
    // When nothing is found the object is left as built, with an empty name.
    EXPECT_EQ(leido.Nombre, c.filas > 0 ? "Menú del día" : "");
    tr.Commit();
    // Removes the menu and its head article and clears FECHABAJA on every article, so one case's
    // withdrawals do not reach the next.
    tdb.Exec("DELETE FROM ARTMENU; DELETE FROM MENU; DELETE FROM ARTICULO WHERE ARTICULO_ = 'MDIA';"
             "UPDATE ARTICULO SET FECHABAJA = NULL;");
  }
}

TEST_F(MenuTest, ADishOfAStoredVariantComesBackWithItsValues) {
  TMenuTPV m;
  m.SetCodigo("MVINO");
  TGrupo& bebida = m.AddGrupo("Bebida", 1, 1);
  bebida.AddArticulo("VINO");
  bebida.AddArticulo("ZUMO");
  Guardar(m);
  // The dish was saved without a variant; the row is pointed at variant 3 directly, so the test
  // depends on loading alone.
  s.SetSql("UPDATE ARTMENU SET DESGLOSE_ = 3 WHERE ARTICULO_ = 'VINO'");
  s.ExecQuery();
  s.Close();

  TMenuTPV leido;
  leido.SetCodigo("MVINO");
  ASSERT_GT(leido.Select(q), 0);
  ASSERT_EQ(leido.CountGrupos(), 1);
  ASSERT_EQ(leido.GetGrupo(0)->CountArticulos(), 2);  // the two value rows make one dish
  const TArticulo& vino = *leido.GetGrupo(0)->GetArticulo(0);
  // The stored variant comes back marked as the chosen one, which is what the later Update relies
  // on to write it again.
  const TDesglose* d = vino.Desgloses->GetSeleccionado();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetCodigo(), 3);
  ASSERT_EQ(d->Valores.size(), 2u);
  // The name is the article's own followed by the descriptions of the variant's values.
  EXPECT_EQ(vino.nombre, "Vino Tinto, Botella");
  EXPECT_EQ(leido.GetGrupo(0)->GetArticulo(1)->articulo_, "ZUMO");

  // Saved again, the dish keeps its variant.
  leido.Update(s);
  EXPECT_EQ(Ver("SELECT ARTICULO_, DESGLOSE_ FROM ARTMENU ORDER BY GORDART"), "VINO|3;ZUMO|<null>;");
}

TEST_F(MenuTest, ANewChosenVariantIsStoredBeforeItsDish) {
  TMenuTPV m;
  m.SetCodigo("MVINO");
  TArticulo& vino = m.AddGrupo("Bebida", 1, 1).AddArticulo("VINO");
  auto d = std::make_unique<TDesglose>();
  d->SetCodigo(7);
  d->AddValor("TAM", "C", "Copa", "Tamaño");
  d->AddValor("COL", "R", "Rosado", "Color");
  // The mark makes this the dish's variant; its code 7 is what ends up in DESGLOSE_.
  d->Seleccionado = true;
  vino.Desgloses->Add(std::move(d));
  Guardar(m);
  // Saving the menu also creates the variant's own record, which nothing else in this test writes.
  EXPECT_EQ(Ver("SELECT COUNT(*) FROM DESGLOSE WHERE ARTICULO_ = 'VINO' AND DESGLOSE_ = 7"), "1;");
  EXPECT_EQ(Ver("SELECT DESGLOSE_ FROM ARTMENU"), "7;");
}

TEST_F(MenuTest, CopiesAreDeepAndBareCoursesCarryNoDishes) {
  TMenuTPV m;
  MenuDelDia(m);
  m.SetFijo(true);
  // A kitchen mark, set here to show that Assign copies sale state along with the catalogue data.
  m.GetGrupo(0)->GetArticulo(1)->SetOrdenEnviado(true);
  TMenuTPV copia;
  copia.Assign(m);
  EXPECT_EQ(copia.Codigo, "MDIA");
  EXPECT_EQ(copia.GetPrecio(), 12.5);
  EXPECT_TRUE(copia.FIJO);
  ASSERT_EQ(copia.CountGrupos(), 3);
  const TArticulo& sopa = *copia.GetGrupo(0)->GetArticulo(1);
  EXPECT_NE(&sopa, m.GetGrupo(0)->GetArticulo(1));
  EXPECT_EQ(sopa.IncPrecio, 1.5);
  EXPECT_TRUE(sopa.OrdenEnviado);
  // The copied dish must belong to the copy's course; a link left to the original would dangle
  // once that menu is destroyed.
  EXPECT_EQ(sopa.GrupoMenu, copia.GetGrupo(0));
  EXPECT_EQ(copia.GetGrupo(0)->Menu, &copia);

  // GetGrupos gives separate courses that keep their description but have neither dishes nor a
  // menu.
  auto grupos = m.GetGrupos();
  ASSERT_EQ(grupos.size(), 3u);
  EXPECT_EQ(grupos[1]->Descripcion, "Segundos");
  EXPECT_EQ(grupos[1]->CountArticulos(), 0);
  EXPECT_EQ(grupos[1]->Menu, nullptr);
}

TEST_F(MenuTest, ACourseLoadsItsOwnDishes) {
  TMenuTPV m;
  MenuDelDia(m);
  Guardar(m);
  TGrupo suelto;
  EXPECT_EQ(suelto.Load(q), 0);  // no menu, nothing read
  TGrupo& primeros = *m.GetGrupo(0);
  // Emptied so that finding "Primeros" again proves it was read from the table.
  primeros.Descripcion.clear();
  EXPECT_EQ(primeros.Load(q), 2);
  EXPECT_EQ(primeros.Descripcion, "Primeros");
  // Still 2: Load replaces the dishes the course already held instead of adding to them.
  ASSERT_EQ(primeros.CountArticulos(), 2);
  EXPECT_EQ(primeros.GetArticulo(1)->IncPrecio, 1.5);
  EXPECT_EQ(primeros.GetArticulo(1)->nombre, "Sopa");
}

// ---- the chosen menu on a sale line -------------------------------------------------------

TEST_F(MenuTest, SupplementOfTheChosenDishes) {
  TMenuTPV m;
  EXPECT_EQ(m.GetImporteArticulos(), 0);
  TGrupo& g = m.AddGrupo("Primeros", 1, 1);
  TArticulo& sopa = g.AddArticulo("SOPA");
  sopa.IncPrecio = 1.5;
  sopa.AddExtraComentario()->IncPrecio = 0.4;
  g.AddArticulo("ENSAL");
  // With false the dishes are not replicated; each one's quantity becomes 2.
  m.SetCantidad(2, false);
  // The extra's increment adds to its dish's and the quantity multiplies both: (1.5 + 0.4) x 2 =
  // 3.8. The salad has no supplement.
  EXPECT_DOUBLE_EQ(m.GetImporteArticulos(), 3.8);
}

TEST_F(MenuTest, KitchenMarksOfTheChosenDishes) {
  TMenuTPV m;
  EXPECT_EQ(m.CountPendientesOrden() + m.CountImpresos() + m.CountPendientesImprimir(), 0);
  TGrupo& g = m.AddGrupo("Todo", 1, 3);
  TArticulo& impreso2 = g.AddArticulo("SOPA");
  impreso2.SetOrdArt(2);
  impreso2.SetComandaImpresa(true);
  TArticulo& pendiente2 = g.AddArticulo("MERLU");
  pendiente2.SetOrdArt(2);
  TArticulo& impreso1 = g.AddArticulo("ENSAL");
  impreso1.SetOrdArt(1);
  impreso1.SetComandaImpresa(true);
  impreso1.SetActCom(true);

  EXPECT_EQ(m.CountImpresos(), 2);
  EXPECT_EQ(m.CountPendientesImprimir(), 2);  // the unprinted one and the changed one
  // These are the dishes already printed whose order has not been sent: the soup and the salad.
  // The unprinted hake does not count yet.
  EXPECT_EQ(m.CountPendientesOrden(), 2);
  // Only the printed dish with ordart 2 is sent. The hake shares that number but is still
  // unprinted, so it is skipped.
  EXPECT_EQ(m.EnviarOrden(2), 1);
  EXPECT_TRUE(impreso2.OrdenEnviado);
  EXPECT_FALSE(pendiente2.OrdenEnviado);
  EXPECT_EQ(m.CountPendientesOrden(), 1);
  // All three dishes are counted, including those printed before, and the changed mark is cleared
  // on the salad.
  EXPECT_EQ(m.MarcarImpresos(), 3);
  EXPECT_EQ(m.CountPendientesImprimir(), 0);
  EXPECT_EQ(m.CountImpresos(), 3);
  EXPECT_FALSE(impreso1.ActCom);
  EXPECT_EQ(m.CountPendientesOrden(), 2);  // the dish of course 2 now printed, course 1 waiting
}

TEST_F(MenuTest, ReplicatingTheChosenDishes) {
  TMenuTPV m;
  TGrupo& a = m.AddGrupo("A", 1, 2);
  a.AddArticulo("ENSAL").IncPrecio = 1;
  a.AddArticulo("SOPA").SetOrdArt(3);
  m.AddGrupo("B", 1, 1).AddArticulo("MERLU");
  // One of each dish is already there, so there is nothing to add.
  EXPECT_EQ(m.SetCantidad(1, true), 0);
  // The result is the number of dishes added: each of the three gets two more, 3 x 2 = 6.
  EXPECT_EQ(m.SetCantidad(3, true), 6);
  EXPECT_EQ(m.GetGrupo(0)->CountArticulos(), 6);
  EXPECT_EQ(m.GetGrupo(1)->CountArticulos(), 3);
  const TArticulo& copia = *m.GetGrupo(0)->GetArticulo(3);
  EXPECT_EQ(copia.articulo_, "SOPA");
  EXPECT_EQ(copia.ordart, 3);
  // Replicated dishes are tied to the course they sit in and keep their serving order.
  EXPECT_EQ(copia.GrupoMenu, m.GetGrupo(0));
  EXPECT_EQ(m.GetGrupo(0)->GetArticulo(2)->IncPrecio, 1);
  EXPECT_EQ(copia.Cantidad, 1);  // quantities are not changed
  // Now it counts the dishes whose quantity was set, all 6 + 3 = 9 of them.
  EXPECT_EQ(m.SetCantidad(4, false), 9);
  EXPECT_EQ(copia.Cantidad, 4);
}

TEST_F(MenuTest, KitchenLineNumbersOfACourse) {
  // posicion is the course's place in the menu and selects its block of numbers: 0 starts at 1000,
  // 1 at 2000, 2 at 3000.
  struct Caso {
    const char* nombre;
    int posicion;
    std::vector<int> numeros;  // held by the course's dishes, -1 for none yet
    int esperado;
  };
  const Caso casos[] = {
      {"course 0, one dish without a number", 0, {-1}, 1000},
      {"course 1 with 2000 and 2002 held", 1, {2000, 2002, -1}, 2001},
      {"course 2, numbers from its own block", 2, {-1, -1}, 3000},
      {"every number up to the dish count held", 0, {1000, 1001, 1002}, 1003},
      {"numbers out of order", 1, {2001, 2000, -1}, 2002},
  };
  // The lowest free number in the block wins, whatever order the dishes are in: with 2000 and 2002
  // held it is 2001, with 2001 and 2000 held it is 2002.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TGrupo g;
    for (int n : c.numeros) g.AddArticulo("SOPA").SetNumLinComanda(n);
    const int libre = g.GetNumeroLibre(c.posicion);
    EXPECT_EQ(libre, c.esperado);
    // -1 means that no dish holds the number, so the one offered cannot clash within the course.
    EXPECT_EQ(g.IndexOfNumLinComanda(libre), -1);
  }
}

TEST_F(MenuTest, ACourseNeverNumbersPastItsBlock) {
  TGrupo g;
  g.Descripcion = "Tapas";
  // Fills the whole block, 1000 to 1999. The next number, 2000, would already belong to the course
  // at position 1.
  for (int n = 0; n < 1000; ++n) g.AddArticulo("SOPA").SetNumLinComanda(1000 + n);
  EXPECT_THROW(g.GetNumeroLibre(0), EMaxCantidadException);
  // Giving up one number in the middle is enough: dish 500 held 1500, and that is the number
  // offered again.
  g.GetArticulo(500)->SetNumLinComanda(-1);
  EXPECT_EQ(g.GetNumeroLibre(0), 1500);
}

}  // namespace
