#include <string>

#include <gtest/gtest.h>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "engine/motor_prueba.h"
#include "sales/linea_venta.h"

namespace {

using testing_support::MotorPrueba;

class Recalcular : public MotorPrueba {
 protected:
  // A line as a device sends it back: the article's code, a quantity and a price.
  TLineaVenta& Linea(TTicket& ticket, const std::string& codigo, double cantidad, double precio) {
    TLineaVenta& l = *ticket.GetListaLineas().emplace_back(std::make_unique<TLineaVenta>());
    l.Documento = &ticket;
    l.Articulo->SetCodigo(codigo);
    l.Articulo->Select(Sesion().Query());
    l.SetConcepto(l.Articulo->nombre);
    l.SetCantidad(cantidad);
    l.SetPrecio(precio);
    return l;
  }
};

TEST_F(Recalcular, OnlyLinesWithoutPriceThatAreNotGivenAwayArePricedAgain) {
  TCartovaMethods& motor = Llamada();
  auto ticket = TicketMesa();
  Linea(*ticket, "CANA", 2, 1.75);                          // priced on the device
  Linea(*ticket, "CANA", 1, 0).SetInvitacion(true);         // on the house
  Linea(*ticket, "CANA", 3, 0).Articulo->SetOrdArt(4);      // no price yet, served in course 4
  Linea(*ticket, "NOEXISTE", 1, 0);                         // withdrawn from the catalogue
  ticket->GetListaLineas().emplace_back();                  // an empty entry
  Linea(*ticket, "SUDADERA", 1, 0).Articulo->Desgloses->Seleccionar(2);  // the white L

  motor.RecalcularTicket(*ticket, false);

  TListaLineas& l = ticket->GetListaLineas();
  ASSERT_EQ(l.size(), 5u) << "empty entries go";
  EXPECT_DOUBLE_EQ(l[0]->PRECIO, 1.75);
  EXPECT_DOUBLE_EQ(l[1]->PRECIO, 0);
  EXPECT_DOUBLE_EQ(l[2]->PRECIO, 2.0);
  EXPECT_EQ(l[2]->GetCodTarifa(), "1");
  EXPECT_EQ(l[2]->Articulo->ordart, 4) << "the line keeps its course";
  EXPECT_DOUBLE_EQ(l[3]->PRECIO, 0);
  ASSERT_NE(l[4]->Articulo->Desgloses->GetSeleccionado(), nullptr) << "the device's choice stays";
  EXPECT_EQ(l[4]->Articulo->Desgloses->GetSeleccionado()->DESGLOSE_, 2);
  EXPECT_DOUBLE_EQ(l[4]->PRECIO, 16);
  EXPECT_GT(ticket->ImporteTotal, 3 * 1.75) << "the totals are computed again";
}

TEST_F(Recalcular, SupplementsAndExtrasAreAddedToTheTariffPrice) {
  TCartovaMethods& motor = Llamada();
  auto ticket = TicketMesa();

  // A fixed menu sold as its articles still gets its supplements here: 12.7273 + 4.5 / 2.
  TLineaVenta& menu = Linea(*ticket, "MENUDIA", 2, 0);
  TMenuTPV guardado;
  guardado.SetCodigo("MENUDIA");
  guardado.Select(Sesion().Query());
  menu.Menu = std::make_unique<TMenuTPV>();
  menu.Menu->Assign(guardado);
  menu.Menu->SetFijo(true);
  menu.Menu->SetArtIndividual(true);
  for (auto& g : menu.Menu->Grupos) std::erase_if(g->Articulos, [](const auto& a) {
    return (*a)->articulo_ != "CROQUETAS" && (*a)->articulo_ != "ENTRECOT";
  });
  menu.EsMenu = true;

  // A steak with a priced side.
  TLineaVenta& entrecot = Linea(*ticket, "ENTRECOT", 1, 0);
  TExtraArticulo& guarnicion = *entrecot.Articulo->AddExtraArticulo();
  guarnicion.SetIncremento(1.5);

  // A combination that came without its text.
  TLineaVenta& tinto = Linea(*ticket, "TINTOVER", 1, 0);
  tinto.EsKit = true;
  tinto.SetConcepto("");

  motor.RecalcularTicket(*ticket, false);

  EXPECT_NEAR(menu.PRECIO, 12.7273 + 4.5 / 2, 1e-9);
  EXPECT_NEAR(menu.Menu->GetPrecio(), 12.7273, 1e-9) << "the menu's head article holds the tariff price";
  const double tarifaEntrecot = entrecot.Articulo->tarifa1;
  EXPECT_GT(tarifaEntrecot, 0);
  EXPECT_NEAR(entrecot.PRECIO, tarifaEntrecot + 1.5, 1e-9);
  EXPECT_EQ(tinto.CONCEPTO, "Tinto de verano");
}

class RecalcularStockDinamico : public Recalcular {
 protected:
  void SetUp() override {
    Recalcular::SetUp();
    // The sweatshirt's colour is picked from what is in stock: the black M expires first.
    working->Exec("UPDATE PROPIEDAD SET VALORESDINAMICOS = 1 WHERE PROPIEDAD_ = 'COLORES';");
    working->Exec("UPDATE DESGLOSE SET FECHACAD = '2027-01-01' WHERE ARTICULO_ = 'SUDADERA';");
    working->Exec("UPDATE DESGLOSE SET FECHACAD = '2026-06-01' WHERE ARTICULO_ = 'SUDADERA' AND DESGLOSE_ = 3;");
  }

  // A call allocating stock in mode `modo`, with the sweatshirt sold out in every colour and size.
  TCartovaMethods& Agotada(const char* modo) {
    working->Exec("UPDATE DESG_ALMACEN SET STOCK = 0 WHERE ARTICULO_ = 'SUDADERA';");
    TCartovaMethods& motor = Llamada();
    session.Put("STOCK_PROP_DIN", modo);
    return motor;
  }
};

TEST_F(RecalcularStockDinamico, AnUnpricedLineTakesItsBreakdownFromStock) {
  TCartovaMethods& motor = Llamada();
  session.Put("STOCK_PROP_DIN", "1");
  auto ticket = TicketMesa();
  TLineaVenta& l = Linea(*ticket, "SUDADERA", 2, 0);
  l.SetConcepto("x");
  motor.RecalcularTicket(*ticket, false);
  ASSERT_NE(l.Articulo->Desgloses->GetSeleccionado(), nullptr);
  EXPECT_EQ(l.Articulo->Desgloses->GetSeleccionado()->DESGLOSE_, 3);
  EXPECT_DOUBLE_EQ(l.CANTIDAD, 2);
  EXPECT_EQ(l.CONCEPTO, "Sudadera Casa Demo");
  EXPECT_DOUBLE_EQ(l.PRECIO, 15);
}

TEST_F(RecalcularStockDinamico, WithoutStockTheLineGoesAndThePricingStopsThereSilently) {
  TCartovaMethods& motor = Agotada("1");
  auto ticket = TicketMesa();
  Linea(*ticket, "CANA", 1, 0);
  Linea(*ticket, "SUDADERA", 2, 0);
  Linea(*ticket, "COLA", 1, 0);
  EXPECT_NO_THROW(motor.RecalcularTicket(*ticket, false));
  TListaLineas& l = ticket->GetListaLineas();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_DOUBLE_EQ(l[0]->PRECIO, 2.0) << "lines before it were priced";
  EXPECT_EQ(l[1]->Articulo->articulo_, "COLA");
  EXPECT_DOUBLE_EQ(l[1]->PRECIO, 0) << "lines after it were not";
  EXPECT_DOUBLE_EQ(ticket->ImporteTotal, 0) << "nor the ticket's amounts recomputed";
}

// An option that does not convert fails the pricing of the first line to price: it ends there,
// without a word.
TEST_F(Recalcular, AFailureEndsThePricingSilentlyAtItsLine) {
  TCartovaMethods& motor = Llamada();
  session.Put("TARIFA_CLIENTE", "S");
  session.Put("CLIENTE_CONTADO", "uno");
  auto ticket = TicketMesa();
  Linea(*ticket, "CANA", 1, 2.5);
  Linea(*ticket, "COLA", 1, 0);
  EXPECT_NO_THROW(motor.RecalcularTicket(*ticket, false));
  ASSERT_EQ(ticket->GetListaLineas().size(), 2u);
  EXPECT_DOUBLE_EQ(ticket->GetListaLineas()[1]->PRECIO, 0);
  EXPECT_DOUBLE_EQ(ticket->ImporteTotal, 0);
}

TEST_F(RecalcularStockDinamico, ModeZeroAllocatesNothing) {
  TCartovaMethods& motor = Agotada("0");
  auto ticket = TicketMesa();
  Linea(*ticket, "SUDADERA", 2, 0);
  motor.RecalcularTicket(*ticket, false);
  ASSERT_EQ(ticket->GetListaLineas().size(), 1u);
  EXPECT_DOUBLE_EQ(ticket->GetListaLineas()[0]->PRECIO, 15);
}

}  // namespace
