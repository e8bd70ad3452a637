// The demo restaurant's composite articles load through their own classes.
#include <gtest/gtest.h>

#include "catalogue/bono.h"
#include "catalogue/combinado.h"
#include "catalogue/grupo_extra_articulo.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/pack.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

namespace {

TEST(CompuestosDemoTest, TheMenuOfTheDayCombinationPackBonoAndExtrasLoad) {
  testing_support::RecordingNotifier notes;
  testing_support::TestDatabase tdb;
  // The scripts run before the transaction is created, so the loads below read rows that are
  // already in place.
  for (const char* f : {"demo/working.sql", "demo/working_articulos.sql", "demo/working_compuestos.sql"})
    tdb.Exec(testing_support::SchemaFile(f));
  db::Transaction tr(tdb.database());
  db::Query q(tr);

  TMenuTPV menu;
  menu.SetCodigo("MENUDIA");
  ASSERT_GT(menu.Select(q), 0);
  ASSERT_EQ(menu.CountGrupos(), 3);
  EXPECT_EQ(menu.GetGrupo(1)->Descripcion, "Segundos");
  EXPECT_EQ(menu.GetGrupo(1)->CountArticulos(), 3);
  // The price is held without tax: 12.7273 plus the 10 per cent checked on the next line gives
  // 14.00.
  EXPECT_EQ(menu.GetPrecio(), 12.7273);
  EXPECT_EQ(menu.Articulo.articulo->Iva->IVA, 10);

  TCombinado combinado;
  combinado.SetCodigo("TINTOVER");
  ASSERT_EQ(combinado.Select(q), 2);
  EXPECT_EQ(combinado.Articulo->articulo_, "VINOTINTO");
  // The object just loaded also does the search. The parts are named in either order, and the
  // answer is the combination's code, not its base article VINOTINTO.
  EXPECT_EQ(combinado.BuscarCombinado(q, "LIMON", "VINOTINTO", nullptr), "TINTOVER");

  TPack pack;
  pack.SetCodigo("DESAYUNO");
  EXPECT_EQ(pack.Select(q), 3);

  TBono bono;
  bono.SetCodigo("BONOCAFE");
  EXPECT_EQ(bono.Select(q), 1);
  EXPECT_EQ(bono.diascaducidad, 90);
  EXPECT_EQ(bono.GetComponente(0)->factor, 10);

  TGrupoExtraArticulo guarnicion;
  guarnicion.GRUPOEXTRA_ = "GUARN";
  // Here Select answers 1 for the group itself, not the number of extras, unlike the pack and the
  // combination, whose results match their parts. The size is therefore checked before the extras
  // are indexed.
  EXPECT_EQ(guarnicion.Select(q), 1);
  ASSERT_EQ(guarnicion.Extras.size(), 3u);
  EXPECT_EQ(guarnicion.GetExtra(0)->GetDescripcion(), "Patatas fritas");
  EXPECT_EQ(guarnicion.GetExtra(2)->GetDescripcion(), "Sin guarnición");
  // None of the loads may have sent a notice to the user along the way.
  EXPECT_TRUE(notes.texts().empty());
}

}  // namespace
