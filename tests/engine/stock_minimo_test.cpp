/*
 * Checks the warning the engine gives when a ticket line would leave an article, or one of its
 * breakdowns, below its minimum stock. Each test writes the stock rows it needs, opens a call with
 * Llamada, builds a ticket of its own and compares the text that Aviso reads back for one line
 * index. The call has to come before the lines, because Linea loads articles through the session
 * of that call and Aviso uses the engine kept in motor.
 */
#include <string>

#include <gtest/gtest.h>

#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "engine/motor_prueba.h"
#include "sales/linea_venta.h"

namespace {

using testing_support::MotorPrueba;

class StockMinimo : public MotorPrueba {
 protected:
  // The article's stock row in the bar's warehouse, made when it has none.
  void Stock(const std::string& articulo, double stock, double minimo) {
    // Deleting first lets the same helper replace a demo row or the one an earlier case wrote, so
    // the article keeps a single row for this warehouse.
    working->Exec("DELETE FROM ARTALMACEN WHERE ARTICULO_ = '" + articulo + "' AND ALMACEN_ = '001';");
    working->Exec("INSERT INTO ARTALMACEN (ARTICULO_, ALMACEN_, STOCK, EXMIN) VALUES ('" + articulo + "', '001', " +
                  std::to_string(stock) + ", " + std::to_string(minimo) + ");");
  }

  // A line of `cantidad` units of the article, loaded as a device's line is.
  TLineaVenta& Linea(TTicket& ticket, const std::string& codigo, double cantidad) {
    // The ticket owns the line through a unique_ptr, so the returned reference stays good while
    // later lines are added, but not once the ticket is gone.
    TLineaVenta& l = *ticket.GetListaLineas().emplace_back(std::make_unique<TLineaVenta>());
    l.Documento = &ticket;
    l.Articulo->SetCodigo(codigo);
    // A code missing from the catalogue fails here, by name, rather than later as a warning that
    // never came.
    EXPECT_GT(l.Articulo->Select(Sesion().Query()), 0) << codigo;
    l.SetConcepto(l.Articulo->nombre);
    l.SetCantidad(cantidad);
    return l;
  }

  std::string Aviso(TTicket& ticket, int indice = 0) {
    std::string aviso;
    // The result and the text must agree: true with a text, false with an empty one. Every call
    // through this helper checks that as well.
    const bool avisado = motor->ComprobarStockMinimo(ticket, indice, aviso);
    EXPECT_EQ(avisado, !aviso.empty()) << aviso;
    return aviso;
  }

  void SetUp() override {
    // The base goes first, since it loads the demo articles that the update below changes.
    MotorPrueba::SetUp();
    // Food moves no stock in the demo: these tests need some that does.
    working->Exec("UPDATE ARTICULO SET AFECTA_STOCK = 'S' WHERE ARTICULO_ IN ('PATATAS', 'FLAN', 'ENSALADA');");
  }

  // Belongs to the latest Llamada, which destroys the previous engine, so each test or loop turn
  // must set it again before calling Aviso.
  TCartovaMethods* motor = nullptr;
};

// The warning needs a remainder strictly below the minimum. From 10 with minimum 5, five units
// leave 5 and pass, while six leave 4 and warn; three units with factor 2 also take 6. A quantity
// of -1 on a stock of 3 gives 4, still below 5.
TEST_F(StockMinimo, ALineWarnsWhenWhatRemainsFallsBelowTheMinimum) {
  const struct {
    double stock, minimo, cantidad, factor;
    const char* aviso;
    const char* caso;
  } casos[] = {
      {10, 5, 5, 1, "", "reaching the minimum exactly"},
      {10, 5, 6, 1, "El artículo Caña de barril queda bajo mínimos.\nStock restante: 4.00", "one unit below"},
      {10, 0, 20, 1, "", "no minimum set"},
      {10, 5, 3, 2, "El artículo Caña de barril queda bajo mínimos.\nStock restante: 4.00", "units of two each"},
      {10, 5, 3, 0, "", "a factor of 0 counts one unit"},
      {1240.5, 2000, 6, 1, "El artículo Caña de barril queda bajo mínimos.\nStock restante: 1 234.50",
       "thousands apart by a blank"},
      {10, 5, -2, 1, "", "a cancelling line gives stock back"},
      {3, 5, -1, 1, "El artículo Caña de barril queda bajo mínimos.\nStock restante: 4.00",
       "a cancelling line on stock already below"},
  };
  for (const auto& c : casos) {
    Stock("CANA", c.stock, c.minimo);
    motor = &Llamada();
    auto ticket = TicketMesa();
    TLineaVenta& l = Linea(*ticket, "CANA", c.cantidad);
    // Set after Linea has loaded the article, so that the case's factor is the one that counts.
    l.Articulo->SetFactor(c.factor);
    l.SetConcepto("Caña de barril");  // the line's own text names it, not the article's name
    EXPECT_EQ(Aviso(*ticket), c.aviso) << c.caso;
  }
}

TEST_F(StockMinimo, NoRowNoStockMovingAndNoLineMeanNoWarning) {
  working->Exec("DELETE FROM ARTALMACEN WHERE ARTICULO_ = 'CANA';");
  Stock("COLA", 1, 5);
  motor = &Llamada();
  auto ticket = TicketMesa();
  Linea(*ticket, "CANA", 100);
  // One unit out of 1 leaves 0 against a minimum of 5, so only the switched-off stock flag keeps
  // this line quiet.
  TLineaVenta& cola = Linea(*ticket, "COLA", 1);
  EXPECT_EQ(Aviso(*ticket, 0), "") << "an article without a stock row has no minimum";
  cola.Articulo->SetAfectaStock(false);
  EXPECT_EQ(Aviso(*ticket, 1), "") << "an article that moves no stock";
  EXPECT_EQ(Aviso(*ticket, 2), "") << "an index past the last line (a line dropped for want of stock)";
  EXPECT_EQ(Aviso(*ticket, -1), "");
}

// Breakdown 3 has 5 in stock and a minimum of 2: four units leave 1 and warn, three leave 2 and
// pass. Breakdown 1 has its minimum set to 0 and its factor to 2, so the article's row decides: 30
// - 3 x 2 = 24 is below 25, 30 - 2 x 2 = 26 is not.
TEST_F(StockMinimo, ABreakdownWithItsOwnMinimumIsJudgedOnItsOwnRowElseOnItsArticle) {
  Stock("SUDADERA", 30, 25);
  working->Exec("UPDATE DESGLOSE SET FACTOR = 2 WHERE ARTICULO_ = 'SUDADERA' AND DESGLOSE_ = 1;");
  working->Exec("UPDATE DESG_ALMACEN SET EXMIN = 0 WHERE ARTICULO_ = 'SUDADERA' AND DESGLOSE_ = 1;");
  const struct {
    int desglose;
    double cantidad;
    const char* aviso;
  } casos[] = {
      // Black M: 5 in stock, minimum 2.
      {3, 4, "El desglose Color: Negro, Talla: Mediana del artículo Sudadera Casa Demo queda bajo mínimos.\n"
             "Stock restante: 1.00"},
      {3, 3, ""},
      // White M has no minimum of its own: the sweatshirt's row (30, minimum 25), two per unit.
      {1, 3, "El artículo Sudadera Casa Demo queda bajo mínimos.\nStock restante: 24.00"},
      {1, 2, ""},
  };
  for (const auto& c : casos) {
    motor = &Llamada();
    auto ticket = TicketMesa();
    TLineaVenta& l = Linea(*ticket, "SUDADERA", c.cantidad);
    l.Articulo->Desgloses->Seleccionar(c.desglose);
    EXPECT_EQ(Aviso(*ticket), c.aviso) << c.desglose << " x " << c.cantidad;
  }
}

TEST_F(StockMinimo, ExtrasPartsOfACombinationAndChosenDishesAreCheckedAndWarningsAddUp) {
  Stock("CANA", 10, 5);
  Stock("PATATAS", 3, 2);
  Stock("LIMON", 1, 1);
  Stock("FLAN", 4, 3);
  Stock("ENSALADA", 100, 3);
  motor = &Llamada();
  auto ticket = TicketMesa();

  // Six beers with a side of chips, half a portion each: 3 portions out of 3.
  TLineaVenta& canas = Linea(*ticket, "CANA", 6);
  TExtraArticulo& patatas = *canas.Articulo->AddExtraArticulo();
  // Six beers at half a portion take 3 of the 3 portions, leaving 0 against a minimum of 2. The
  // beers leave 4 of 10, so both texts come back, parted by a blank line.
  patatas.SetFactor(0.5);
  (*patatas.Articulo)->SetCodigo("PATATAS");
  (*patatas.Articulo)->Select(Sesion().Query());
  EXPECT_EQ(Aviso(*ticket, 0),
            "El artículo Caña queda bajo mínimos.\nStock restante: 4.00\n\n"
            "El artículo Patatas bravas queda bajo mínimos.\nStock restante: 0.00");
  EXPECT_EQ(LogCount("El artículo Caña queda bajo mínimos."), 2) << "alone, then with the second";
  EXPECT_EQ(LogCount("El artículo Patatas bravas queda bajo mínimos."), 1);

  // A summer red: wine and lemonade; the lemonade's name comes from the catalogue.
  TLineaVenta& tinto = Linea(*ticket, "TINTOVER", 1);
  auto combinado = std::make_unique<TCombinado>();
  combinado->SetCodigo("TINTOVER");
  combinado->LoadComponentes(Sesion().Query());
  // The line takes over the loaded combination, and combinado is null from here on. One lemonade
  // out of 1 leaves 0, below its minimum of 1.
  tinto.Kit = std::move(combinado);
  tinto.EsKit = true;
  EXPECT_EQ(Aviso(*ticket, 1), "El artículo Refresco de limón queda bajo mínimos.\nStock restante: 0.00");

  // Two menus of the day: two flans and two salads chosen.
  TLineaVenta& menu = Linea(*ticket, "MENUDIA", 2);
  TMenuTPV guardado;
  guardado.SetCodigo("MENUDIA");
  guardado.Select(Sesion().Query());
  menu.Menu = std::make_unique<TMenuTPV>();
  menu.Menu->Grupos = guardado.GetGrupos();
  // Naming std::pair turns both literals into const char*, which gives the list one element type
  // although the codes differ in length.
  for (const auto& [curso, codigo] : {std::pair{0, "ENSALADA"}, std::pair{2, "FLAN"}}) {
    TArticulo& plato = menu.Menu->Grupos[curso]->AddArticulo(codigo);
    plato.Select(Sesion().Query());
    // Two is the total for the line, not per menu: the flan goes from 4 to 2, below 3, and not to
    // 0. The salad keeps 98 of 100 and adds no text.
    plato.Cantidad = 2;
  }
  menu.EsMenu = true;
  EXPECT_EQ(Aviso(*ticket, 2), "El artículo Flan casero queda bajo mínimos.\nStock restante: 2.00");
}

}  // namespace
