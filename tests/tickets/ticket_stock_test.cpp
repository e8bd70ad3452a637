// What a collected ticket takes out of its till's warehouse, and that giving it back puts exactly
// the same back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "catalogue/articulo_propio.h"
#include "catalogue/combinado.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "customers/tarjeta_fidelizacion.h"
#include "customers/tipo_tarjeta_fidelizacion.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "support/consultas.h"
#include "support/test_database.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

using testing_support::TestDatabase;

namespace {

// Warehouse BAR with 100 of each article.
class TicketStockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* a : {"CAFE", "AGUA", "LECHE", "HIELO"})
      tdb.Exec(std::string("INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK) VALUES ('") + a +
               "', 'BAR', 100);");
    ticket.Caja().Almacen.ALMACEN_ = "BAR";
  }
  TLineaVenta& Linea(const char* articulo, double cantidad, double factor = 1) {
    ticket.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    TLineaVenta& l = *ticket.GetListaLineas().back();
    l.Articulo->SetCodigo(articulo);
    l.Articulo->SetFactor(factor);
    l.CANTIDAD = cantidad;
    return l;
  }
  std::map<std::string, double> Stock() { return testing_support::StockAlmacen(tr, "BAR"); }
  TestDatabase tdb;
  db::Transaction tr{tdb.database()};
  db::Statement st{tr};
  TTicket ticket;
};

TEST_F(TicketStockTest, ASaleTakesOutArticlesBoxesAndExtrasAndAReturnPutsTheSameBack) {
  Linea("CAFE", 2, 3);                          // 2 sold, 3 stock units each
  Linea("AGUA", 2, 6).Articulo.magnitud->PORCAJAS = true;  // sold by the box: 2 boxes
  TLineaVenta& conExtra = Linea("CAFE", 1);
  conExtra.Articulo->Extras.push_back(std::make_unique<TExtraArticulo>());
  conExtra.Articulo->Extras.back()->Articulo = std::make_unique<TArticuloPropio>();
  (*conExtra.Articulo->Extras.back()->Articulo)->SetCodigo("LECHE");
  TLineaVenta& sinStock = Linea("HIELO", 5);
  sinStock.Articulo->SetAfectaStock(false);
  ticket.GetListaLineas().push_back(nullptr);
  int avisos = 0;
  ticket.OnCambio = [&](void*) { ++avisos; };

  const auto antes = Stock();
  ticket.ActualizarStock(st);
  auto despues = Stock();
  EXPECT_EQ(despues["CAFE"], 100 - 6 - 1);
  EXPECT_EQ(despues["AGUA"], 100 - 2);
  EXPECT_EQ(despues["LECHE"], 100 - 1);
  EXPECT_EQ(despues["HIELO"], 100);

  ticket.RevertirStock(st);
  EXPECT_EQ(Stock(), antes);
  EXPECT_EQ(avisos, 2);
}

// A combination sold twice takes out twice each part; a set menu takes out each dish's whole
// units, the line's quantity of 2 giving only the direction, with the dish's extras; and all of
// it comes back.
TEST_F(TicketStockTest, KitPartsGoOutPerUnitSoldMenuDishesByTheirOwnUnitsAndAllComesBack) {
  TLineaVenta& combinado = Linea("CAFE", 2);
  auto kit = std::make_unique<TCombinado>();
  kit->AddComponente("AGUA", 1);
  kit->AddComponente("HIELO", 2);
  combinado.Kit = std::move(kit);

  TLineaVenta& menu = Linea("CAFE", 2, 0);
  auto m = std::make_unique<TMenuTPV>();
  m->Grupos.push_back(std::make_unique<TGrupo>());
  TGrupo& primero = *m->Grupos.back();
  primero.Articulos.push_back(std::make_unique<TArticuloPropio>());
  TArticulo& plato = **primero.Articulos.back();
  plato.SetCodigo("LECHE");
  plato.Cantidad = 1.5;  // one whole unit
  plato.Extras.push_back(std::make_unique<TExtraArticulo>());
  plato.Extras.back()->Articulo = std::make_unique<TArticuloPropio>();
  (*plato.Extras.back()->Articulo)->SetCodigo("HIELO");
  plato.Extras.back()->SetFactor(3);
  menu.Menu = std::move(m);

  const auto antes = Stock();
  ticket.ActualizarStock(st);
  auto despues = Stock();
  EXPECT_EQ(despues["CAFE"], 100 - 2);
  EXPECT_EQ(despues["AGUA"], 100 - 2);
  EXPECT_EQ(despues["HIELO"], 100 - 4 - 3);
  EXPECT_EQ(despues["LECHE"], 100 - 1);
  ticket.RevertirStock(st);
  EXPECT_EQ(Stock(), antes);
}

// Points are earned by base, VAT and surcharge of each line; the line that redeems points never
// earns any.
TEST_F(TicketStockTest, TheLoyaltyPointsOfATicketCountItsLinesButNotThePointsRedeemed) {
  TTarjetaFidelizacion tarjeta;
  tarjeta.Tipo = std::make_unique<TTipoTarjetaFidelizacion>();
  tarjeta.Tipo->FIDE_TT_PUNTOS_ACUM = 2;
  tarjeta.Tipo->FIDE_TT_IMPORTE_ACUM = 10;
  tarjeta.Tipo->FIDE_TT_IMP_MIN_VENTA = 5;
  struct Caso {
    const char* regla;
    const char* articulo;
    int puntos;
  };
  const Caso casos[] = {
      {"the redeeming line counts nothing", "^FIDE", 2},
      {"the code is compared exactly", "^fide", 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    TTicket t;
    for (auto [articulo, base] : {std::pair{"CAFE", 10.0}, {c.articulo, 9.0}}) {
      t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
      TLineaVenta& l = *t.GetListaLineas().back();
      l.Articulo->SetCodigo(articulo);
      l.BASE = base;
      l.CUANTIAIVA = base / 10;
      l.RECARGO = base / 100;
    }
    t.ImporteTotal = 21;
    db::Query q(tr);
    t.CalcPuntosFidelizacion(q, tarjeta);
    EXPECT_EQ(t.MovPuntos, c.puntos);
  }
}

}  // namespace
