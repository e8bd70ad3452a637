/*
 * Adds set menus to a table's ticket through AddLineaMenu and checks the lines that come out.
 * Menu() builds the order from the stored menu and its flags, Anadir() passes it to the engine,
 * and the tests read the ticket back, in the first test through the short text Forma() makes of
 * it. They cover how a menu splits into lines, where its price comes from, what each line carries,
 * and that refusals and failures leave no lines behind. The session is shared by the cases of a
 * table, so a case that depends on an option has to set it again.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "engine/motor_prueba.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"

namespace {

using testing_support::MotorPrueba;

constexpr double kTarifaMenu = 12.7273;  // the menu of the day in tariff 1
// Croquettes (+1.5), steak (+3) and flan chosen: 4.5 of supplements per set of dishes.
constexpr double kSuplementos = 4.5;

class LineasMenu : public MotorPrueba {
 protected:
  // The tariff CERO does have a row for the menu, but a price of 0 in it counts as no price. That
  // lets the pricing test reach the menu's own price and the request for one.
  void SetUp() override {
    MotorPrueba::SetUp();
    // A tariff without a price for the menu.
    working->Exec("INSERT INTO TARIFARTLIN (TARIFART_, ARTICULO_, DESGLOSE_, PTV, PTVS) VALUES ('CERO', 'MENUDIA', NULL, 0, 0);");
  }

  // The menu of the day as a device orders it: its stored courses with one dish chosen in each,
  // one unit of each dish, no price of its own.
  std::unique_ptr<TMenuTPV> Menu(bool fijo, bool individual, bool porUnidad) {
    auto menu = std::make_unique<TMenuTPV>();
    // The stored menu is loaded into a temporary and copied, so trimming the dishes below touches
    // neither it nor the database.
    TMenuTPV guardado;
    guardado.SetCodigo("MENUDIA");
    EXPECT_GT(guardado.Select(Sesion().Query()), 0);
    menu->Assign(guardado);
    const std::vector<std::string> elegidos = {"CROQUETAS", "ENTRECOT", "FLAN"};
    for (auto& g : menu->Grupos) {
      // Drops the dishes that were not chosen, leaving one in each course. Articulos holds
      // pointers to pointers, hence the double dereference.
      std::erase_if(g->Articulos, [&](const auto& a) {
        return std::find(elegidos.begin(), elegidos.end(), (*a)->articulo_) == elegidos.end();
      });
      for (auto& a : g->Articulos) (*a)->Cantidad = 1;
    }
    // With an own price of 0 the tariff decides. A test that wants an own price sets it after this
    // call.
    menu->SetPrecio(0);
    menu->SetFijo(fijo);
    menu->SetArtIndividual(individual);
    if (porUnidad) menu->Dividir = 2;
    return menu;
  }

  struct Resultado {
    // Starts at -1 so that an index of 0 can only have come from the engine.
    int indice = -1;
    std::string error;
    bool pedirPrecio = false;
  };
  Resultado Anadir(TCartovaMethods& motor, TTicket& ticket, TMenuTPV& menu, const std::string& cantidad,
                   bool impreso = false) {
    Resultado r;
    r.indice = motor.AddLineaMenu(ticket, menu, cantidad, r.error, r.pedirPrecio, impreso, "PDA-7");
    return r;
  }
};

// What a line of the ticket is, in a few letters: "M" a set-menu line, "L" a plain line of the
// menu's article (broken down), "d" a dish; then its quantity and price.
std::string Forma(const TTicket& ticket) {
  std::string out;
  for (const auto& l : const_cast<TTicket&>(ticket).GetListaLineas()) {
    if (!out.empty()) out += " ";
    const bool plato = l->Articulo->articulo_ != "MENUDIA";
    out += l->EsMenu ? "M" : plato ? "d" : "L";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g@%.4f", l->CANTIDAD, l->PRECIO);
    out += buf;
  }
  return out;
}

TEST_F(LineasMenu, TheMenuFlagsDecideWhetherItStaysWholeGoesPerUnitOrBreaksIntoDishes) {
  char conSuplementos2[32], conSuplementos27[32], conSuplementos1[32], menos2[32];
  // The supplements are shared out over the quantity ordered, sign included. For 2 menus each unit
  // costs 12.7273 + 4.5 / 2 = 14.9773, for 2.7 it costs 14.3940, and for -2 it is 12.7273 - 2.25 =
  // 10.4773.
  std::snprintf(menos2, sizeof menos2, "%.4f", kTarifaMenu + kSuplementos / -2);
  std::snprintf(conSuplementos2, sizeof conSuplementos2, "%.4f", kTarifaMenu + kSuplementos / 2);
  std::snprintf(conSuplementos27, sizeof conSuplementos27, "%.4f", kTarifaMenu + kSuplementos / 2.7);
  std::snprintf(conSuplementos1, sizeof conSuplementos1, "%.4f", kTarifaMenu + kSuplementos);
  const std::string t = "12.7273", s2 = conSuplementos2, s27 = conSuplementos27, s1 = conSuplementos1, sm2 = menos2;
  const struct {
    bool fijo, individual, porUnidad;
    const char* cantidad;
    std::string forma;
    int unidadesPlato;  // of the dishes on a set-menu line; -1 when none stays
    const char* caso;
  } casos[] = {
      {false, false, false, "2", "M2@" + s2, 1, "a free menu stays one line"},
      {false, false, true, "2", "M2@" + s2, 1, "a free menu ignores the per-unit mark"},
      {true, false, false, "2.7", "M2.7@" + s27, 2, "a fixed menu: its dishes take the whole units"},
      {true, true, false, "3", "L3@" + t + " d3@0.0000 d3@0.0000 d3@0.0000", -1,
       "fixed and by articles: broken down once, the dishes taking the menu's units"},
      {true, true, true, "3",
       "L1@" + t + " d1@0.0000 d1@0.0000 d1@0.0000 L1@" + t + " d1@0.0000 d1@0.0000 d1@0.0000 L1@" + t +
           " d1@0.0000 d1@0.0000 d1@0.0000",
       -1, "fixed, by articles, per unit: each unit broken down"},
      {true, false, true, "2", "M1@" + s2 + " M1@" + s2, 1, "fixed per unit: one menu line per unit"},
      {true, false, true, "-2", "M-1@" + sm2 + " M-1@" + sm2, 1, "fixed per unit, taken back: each unit cancelled"},
      {false, true, false, "1", "L1@" + s1 + " d1@0.0000 d1@0.0000 d1@0.0000", -1,
       "free but by articles: broken down, supplements kept on the menu's line"},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    auto ticket = TicketMesa();
    auto menu = Menu(c.fijo, c.individual, c.porUnidad);
    const Resultado r = Anadir(motor, *ticket, *menu, c.cantidad);
    EXPECT_EQ(r.error, "") << c.caso;
    // The index is that of the first line made, even when the order made twelve.
    EXPECT_EQ(r.indice, 0) << c.caso;
    EXPECT_EQ(Forma(*ticket), c.forma) << c.caso;
    for (const auto& l : ticket->GetListaLineas()) {
      EXPECT_EQ(l->Documento, ticket.get()) << c.caso;
      // Lines broken down from a menu are not set-menu lines, so they have no dishes to count
      // here.
      if (!l->EsMenu) continue;
      ASSERT_TRUE(l->Menu) << c.caso;
      // The line must hold a copy: the caller's menu is a separate object that goes away at the
      // end of the case.
      EXPECT_NE(l->Menu.get(), menu.get()) << "every line owns its menu";
      for (const auto& g : l->Menu->Grupos)
        for (const auto& a : g->Articulos) EXPECT_EQ((*a)->Cantidad, c.unidadesPlato) << c.caso;
    }
  }
}

// Split per unit and broken down, every unit holds the dishes as the device sent them: two
// croquettes in each.
TEST_F(LineasMenu, EachUnitOfAFixedMenuBrokenDownKeepsTheDishesQuantities) {
  TCartovaMethods& motor = Llamada();
  auto ticket = TicketMesa();
  auto menu = Menu(true, true, true);
  // Menu() leaves one unit of each dish, so the croquettes are raised to two afterwards.
  for (auto& g : menu->Grupos)
    for (auto& a : g->Articulos)
      if ((*a)->articulo_ == "CROQUETAS") (*a)->Cantidad = 2;
  const Resultado r = Anadir(motor, *ticket, *menu, "3");
  EXPECT_EQ(r.error, "");
  // Joining the quantities checks the number of lines and their values at once. Three units of two
  // croquettes must give "2 2 2 ", not one line of 6 nor lines multiplied by the 3 menus.
  std::string croquetas;
  for (const auto& l : ticket->GetListaLineas())
    if (l->Articulo->articulo_ == "CROQUETAS") croquetas += FormatNumber(l->CANTIDAD) + " ";
  EXPECT_EQ(croquetas, "2 2 2 ");
}

TEST_F(LineasMenu, TheMenusOwnPriceStandsInForAMissingTariffAndAMissingTariffPriceIsAskedFor) {
  const struct {
    const char* tarifa;
    double precioPropio;
    bool suplementos;
    bool pedirTarifa;
    double precio;
    bool pide;
    const char* caso;
  } casos[] = {
      {"1", 0, true, true, kTarifaMenu + kSuplementos, false, "the tariff prices it"},
      {"1", 10, true, true, 10 + kSuplementos, false, "the menu's own price goes before the tariff"},
      {"CERO", 12.5, true, false, 12.5 + kSuplementos, false, "own price and supplements when no tariff price"},
      {"CERO", 12.5, true, true, 0, true, "no tariff price and asking on: the device asks, own price or not"},
      {"CERO", 0, true, true, 0, true, "supplements do not stop the request"},
      {"CERO", 0, false, false, 0, false, "nothing to ask when asking is off"},
  };
  // The own price comes first, then the tariff, with the supplements on top: 10 + 4.5 = 14.5. If
  // the tariff has no price and asking is on, the line stays at 0 and the device is asked, even
  // with an own price of 12.5.
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    // Written for both values, since the session still holds what the previous case left.
    session.Put("PEDIR_TARIFA", c.pedirTarifa ? "S" : "N");
    auto ticket = TicketMesa();
    ticket->Localizador.SetTarifa(c.tarifa);
    auto menu = Menu(false, false, false);
    menu->SetPrecio(c.precioPropio);
    if (!c.suplementos)
      for (auto& g : menu->Grupos)
        for (auto& a : g->Articulos) (*a)->IncPrecio = 0;
    // A blank quantity is one menu, so the whole 4.5 falls on its unit price.
    const Resultado r = Anadir(motor, *ticket, *menu, "");
    ASSERT_EQ(r.error, "") << c.caso;
    const TLineaVenta& l = *ticket->GetLinea(0);
    EXPECT_NEAR(l.PRECIO, c.precio, 1e-9) << c.caso;
    EXPECT_EQ(r.pedirPrecio, c.pide) << c.caso;
    // The line keeps the table's tariff even when its price came from the menu itself.
    EXPECT_EQ(l.GetCodTarifa(), c.tarifa) << c.caso;
  }
}

TEST_F(LineasMenu, TheLineCarriesTheMenusTextDinerKitchenStateAndDevice) {
  TCartovaMethods& motor = Llamada();
  session.Put("GENERAR_NUM_COMANDA", "S");
  // The number the series will give next, which the ticket must end up with although this one call
  // makes two lines.
  working->Exec("UPDATE SERIE SET SIGNUMCOMANDA = 41 WHERE SERIE_ = 1;");
  auto ticket = TicketMesa();
  // Marks the bill as already printed, which is why the new lines must come out as not included in
  // it.
  ticket->SetImpresoBorrador(true);
  auto menu = Menu(true, false, true);
  menu->PosComensal = 3;
  // Two fixed menus ordered per unit make two lines of one unit, so each must report 1 unit sent
  // and not the 2 ordered.
  const Resultado r = Anadir(motor, *ticket, *menu, "2", true);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(ticket->GetListaLineas().size(), 2u);
  for (const auto& l : ticket->GetListaLineas()) {
    EXPECT_EQ(l->CONCEPTO, "Menú del día");
    EXPECT_EQ(l->Articulo->PosComensal, 3);
    EXPECT_TRUE(l->COMANDAIMPRESA) << "already sent from the device";
    EXPECT_DOUBLE_EQ(l->UDS_COMANDA, 1) << "a line of one unit has one unit sent";
    EXPECT_FALSE(l->IncluidaEnCuenta) << "added after the bill was printed";
    EXPECT_EQ(l->GetIdTerminalLin(), "PDA-7");
    EXPECT_FALSE(l->INVITACION);
  }
  EXPECT_EQ(ticket->NumComanda, 41) << "the first line of the ticket draws its kitchen-order number";
  EXPECT_GT(ticket->ImporteTotal, 0);
}

TEST_F(LineasMenu, RefusalsLeaveTheTicketAsItWas) {
  const struct {
    const char* caso;
    const char* cantidad;
    const char* error;
    // A plain function pointer, so the lambdas can't capture anything and get the ticket and the
    // session as arguments.
    void (*preparar)(TTicket&, rest::Session&);
  } casos[] = {
      {"a closed shift", "1", "El turno no esta abierto", [](TTicket& t, rest::Session&) { t.Turno.Cerrado = true; }},
      {"no table", "1", "Seleccione un Localizador",
       [](TTicket& t, rest::Session&) { t.Localizador.SetLocalizador(""); }},
      {"above the limit", "6",
       "Ha superado la cantidad maxima permitida por linea!\r\rLa cantidad maxima establecida es 5",
       [](TTicket&, rest::Session& s) { s.Put("MAX_CANTIDAD", "5"); }},
      {"no menus at all", "0", "La cantidad de un menú no puede ser 0", [](TTicket&, rest::Session&) {}},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    // Clears the limit before each case, so that the 5 set by one doesn't carry over to the next.
    // It has to come before preparar, which may set its own.
    session.Put("MAX_CANTIDAD", "0");
    auto ticket = TicketMesa();
    c.preparar(*ticket, session);
    auto menu = Menu(false, false, false);
    const Resultado r = Anadir(motor, *ticket, *menu, c.cantidad);
    // Texts are compared exactly. The closed-shift message for menus has no exclamation mark,
    // unlike the one for combinations.
    EXPECT_EQ(r.error, c.error) << c.caso;
    EXPECT_EQ(r.indice, 0) << c.caso;
    EXPECT_TRUE(ticket->GetListaLineas().empty()) << c.caso;
  }
}

// A fixed menu ordered per unit makes a line per menu (and per dish when broken down): the
// quantity is bounded so that one request makes a bounded number of lines, and a fixed menu kept
// as one line counts its dishes' units within an int. Refused before any line is made.
TEST_F(LineasMenu, AFixedMenuQuantityIsBoundedBeforeAnyLineIsMade) {
  const std::string maximo = "Ha superado la cantidad maxima permitida por linea!\r\rLa cantidad maxima establecida es ";
  const struct {
    const char* caso;
    bool individual, porUnidad;
    const char* cantidad;
    std::string error;
    size_t lineas;
  } casos[] = {
      {"per unit: a line per menu, a thousand at most", false, true, "100000000", maximo + "1000", 0},
      {"taken back per unit: the same bound", false, true, "-100000000", maximo + "1000", 0},
      {"a thousand menus per unit pass", false, true, "1000", "", 1000},
      {"per unit and by articles: a menu and its three dishes a unit", true, true, "251", maximo + "250", 0},
      {"kept as one line: the dishes' units within an int", false, false, "1e10", maximo + "2147483647", 0},
      {"kept as one line, a large order passes", false, false, "5000", "", 1},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    auto ticket = TicketMesa();
    auto menu = Menu(true, c.individual, c.porUnidad);
    const Resultado r = Anadir(motor, *ticket, *menu, c.cantidad);
    EXPECT_EQ(r.error, c.error) << c.caso;
    // Index 0 is returned both for a refusal and for a first line, so the error and the line count
    // are what separate the cases.
    EXPECT_EQ(r.indice, 0) << c.caso;
    EXPECT_EQ(ticket->GetListaLineas().size(), c.lineas) << c.caso;
  }
}

TEST_F(LineasMenu, AFailureTakesBackEveryLineTheMenuMade) {
  TCartovaMethods& motor = Llamada();
  auto ticket = TicketMesa();
  auto primero = Menu(false, false, false);
  ASSERT_EQ(Anadir(motor, *ticket, *primero, "1").error, "");
  // Set only after the first menu is in, so that just the second one fails. Its 3 units would make
  // 3 x 4 = 12 lines, and the single line left at the end is the first menu's.
  session.Put("HORA_FINAL_TS", "no es una hora");
  auto menu = Menu(true, true, true);
  Resultado r;
  // Calls the engine directly because an exception would discard the result held inside Anadir,
  // and the error text, filled in before the throw, is checked next.
  EXPECT_THROW(motor.AddLineaMenu(*ticket, *menu, "3", r.error, r.pedirPrecio, false, ""), std::runtime_error);
  EXPECT_EQ(r.error, "'no es una hora' is not a valid date and time");
  EXPECT_EQ(ticket->GetListaLineas().size(), 1u);
}

}  // namespace
