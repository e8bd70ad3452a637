// The engine as every add-line call meets it: options read from the caller's session, the checks
// that refuse a line before it is made, the quantity a device's text stands for, and the totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/motor_prueba.h"
#include "sales/linea_venta.h"
#include "service/sesion_dispositivo.h"

namespace {

using testing_support::MotorPrueba;

// Cases put options into the session, make a call as some user, and compare either the text the
// checks produce or the totals left in the ticket.
class Motor : public MotorPrueba {
 protected:
  // What the checks made of the call: "<refusal class>: <message>", or "ok <quantity text>".
  std::string Comprobar(TTicket& ticket, std::string cantidad) {
    // The quantity is a copy that the checks may rewrite, and the rewritten text is what gets
    // reported: "-" comes back as "ok -1". An exception of another class is not caught here and
    // fails the case.
    try {
      motor->ComprobarTurnoPermisos(ticket, cantidad, "Max ", "Turno", "Localizador");
      return "ok " + cantidad;
    } catch (const ETurnoAbierto& e) {
      return std::string("ETurnoAbierto: ") + e.what();
    } catch (const EPermisos& e) {
      return std::string("EPermisos: ") + e.what();
    } catch (const ELocalizadorException& e) {
      return std::string("ELocalizadorException: ") + e.what();
    } catch (const EMaxCantidadException& e) {
      return std::string("EMaxCantidadException: ") + e.what();
    }
  }

  // Does not own the engine. A case has to set it before using Comprobar, and set it again
  // whenever a new call replaces the old one.
  TCartovaMethods* motor = nullptr;
};

TEST_F(Motor, OptionsAreReadFromTheCallersSessionAndOnlyAnUpperSTurnsASwitchOn) {
  TCartovaMethods& motor = Llamada();
  const struct {
    const char* valor;
    bool activa;
  } casos[] = {{"S", true}, {"s", false}, {"Y", false}, {"true", false}, {"", false}, {"SI", false}};
  for (const auto& c : casos) {
    session.Put("USAR_OFERTAS", c.valor);
    EXPECT_EQ(motor.OpcionActiva("USAR_OFERTAS"), c.activa) << c.valor;
  }
  // An option that the session does not hold reads as an empty text and raises no error.
  EXPECT_EQ(motor.GetOpcion("NO_EXISTE"), "");
}

// Blanks around a number are accepted, but a decimal comma is not. Texts such as "nan" and "inf"
// are refused too, although common number parsers accept them, and so is an empty option.
TEST_F(Motor, NumericOptionsReadAsNumbersOrFail) {
  TCartovaMethods& motor = Llamada();
  session.Put("MAX_CANTIDAD", "12.5");
  session.Put("STOCK_PROP_DIN", " 2 ");
  EXPECT_EQ(motor.OpcionDecimal("MAX_CANTIDAD"), 12.5);
  EXPECT_EQ(motor.OpcionEntera("STOCK_PROP_DIN"), 2);
  for (const char* malo : {"", "abc", "1,5", "nan", "inf"}) {
    session.Put("CLIENTE_CONTADO", malo);
    EXPECT_THROW(motor.OpcionDecimal("CLIENTE_CONTADO"), std::invalid_argument) << malo;
    EXPECT_THROW(motor.OpcionEntera("CLIENTE_CONTADO"), std::invalid_argument) << malo;
  }
}

// An empty text stands for one unit and a lone minus for one unit taken back. A text that is no
// finite number counts as 1, and that includes "2,5", which is not cut down to 2.
TEST_F(Motor, TheQuantityTextGivesTheLinesQuantity) {
  const struct {
    const char* texto;
    double cantidad;
  } casos[] = {{"", 1}, {"-", -1}, {"2.5", 2.5}, {"x", 1}, {"-3", -3}, {" 2 ", 2},
               {"1e1", 10}, {"nan", 1}, {"inf", 1}, {"2,5", 1}};
  for (const auto& c : casos) EXPECT_EQ(TCartovaMethods::CantidadDeTexto(c.texto), c.cantidad) << c.texto;
}

// The shift is checked first, so a closed shift hides a missing table. The limit holds only for
// positive quantities and 0 switches it off: with a limit of 5, "5" passes, "5.5" is refused and
// "-6" passes. Without a usable limit a negative quantity becomes -1 whatever its size, so "-3"
// gives "-1", whereas a limit of 0 keeps it at -3.
TEST_F(Motor, AddingALineIsRefusedForAClosedShiftAPrintedBillANoTableAQuantityOverTheLimit) {
  const std::string borrador = "EPermisos: No tiene permisos para modificar ticket borrador.";
  const std::string negativas = "EPermisos: No tiene permisos para añadir líneas negativas.";
  const struct {
    const char* caso;
    const char* usuario;  // "ana" is in charge (every right), "luis" serves (no draft, no cancel right)
    bool turnoCerrado, cuentaImpresa;
    const char* mesa;
    const char* maximo;  // nullptr: the option is absent
    const char* cantidad;
    std::string resultado;
  } casos[] = {
      {"a closed shift", "ana", true, false, "M01", "5", "1", "ETurnoAbierto: Turno"},
      {"the shift is checked before the table", "ana", true, false, "", "5", "1", "ETurnoAbierto: Turno"},
      {"a printed bill and a waiter without the draft right", "luis", false, true, "M01", "0", "1", borrador},
      {"a printed bill and the manager", "ana", false, true, "M01", "0", "1", "ok 1"},
      {"a bill not printed and a waiter", "luis", false, false, "M01", "0", "1", "ok 1"},
      {"no table", "ana", false, false, "", "0", "1", "ELocalizadorException: Localizador"},
      {"the limit itself passes", "ana", false, false, "M01", "5", "5", "ok 5"},
      {"over the limit", "ana", false, false, "M01", "5", "5.5", "EMaxCantidadException: Max 5"},
      {"a decimal limit is written as it is", "ana", false, false, "M01", "2.5", "3", "EMaxCantidadException: Max 2.5"},
      {"a limit of 0 limits nothing", "ana", false, false, "M01", "0", "1000", "ok 1000"},
      {"a negative quantity is never held to the limit", "ana", false, false, "M01", "5", "-6", "ok -6"},
      {"nor a large one", "ana", false, false, "M01", "5", "-1000", "ok -1000"},
      {"nor one far beyond it", "ana", false, false, "M01", "5", "-500", "ok -500"},
      {"a cancelling line within the limit", "ana", false, false, "M01", "5", "-5", "ok -5"},
      {"one unit taken back", "ana", false, false, "M01", "5", "-", "ok -1"},
      {"no limit set: a negative quantity stands for one unit", "ana", false, false, "M01", nullptr, "-3", "ok -1"},
      {"a limit that is no number: the same", "ana", false, false, "M01", "abc", "-3", "ok -1"},
      {"a limit of 0 keeps the negative quantity", "ana", false, false, "M01", "0", "-3", "ok -3"},
      {"a negative text that is no number stands for one unit", "ana", false, false, "M01", "5", "-x", "ok -1"},
      {"a text that is no number is left for the quantity rule", "ana", false, false, "M01", "5", "x", "ok x"},
      {"a waiter without the cancel right adds no negative line", "luis", false, false, "M01", "0", "-2", negativas},
      {"nor one unit taken back", "luis", false, false, "M01", "0", "-", negativas},
  };
  for (const auto& c : casos) {
    // Each row makes a new call with its own login, because the rights checked are those of the
    // caller.
    motor = &Llamada(c.usuario, std::string(c.usuario) == "ana" ? "ana1" : "luis2");
    // The session lasts through all the rows, so a row without the option has to remove what an
    // earlier one left.
    if (c.maximo)
      session.Put("MAX_CANTIDAD", c.maximo);
    else
      session.Remove("MAX_CANTIDAD");
    auto ticket = TicketMesa(c.mesa);
    ticket->Turno.Cerrado = c.turnoCerrado;
    ticket->ImpresoBorrador = c.cuentaImpresa;
    EXPECT_EQ(Comprobar(*ticket, c.cantidad), c.resultado) << c.caso;
  }
}

// Luis is the caller and the bill is printed, so naming Ana as seller must not lend him her right.
TEST_F(Motor, TheDraftRightIsTheCallersNotTheSellerNamedInTheTicket) {
  motor = &Llamada("luis", "luis2");
  auto ticket = TicketMesa();
  ticket->Vendedor.SetVendedor("0001");  // Ana, who has the right
  ticket->ImpresoBorrador = true;
  EXPECT_EQ(Comprobar(*ticket, "1"), "EPermisos: No tiene permisos para modificar ticket borrador.");
}

// A server call loads no user into its container: the rights are those of the user the HTTP
// session logged in as.
TEST_F(Motor, AServerCallChecksTheRightsOfTheSessionsUser) {
  const struct {
    const char* login;
    const char* resultado;
  } casos[] = {{"ana", "ok -2"},
               {"luis", "EPermisos: No tiene permisos para añadir líneas negativas."},
               {"zorel", "ok -2"},  // the administrator has every right
               {"nadie", "EPermisos: No tiene permisos para añadir líneas negativas."}};
  // Without a limit the "-2" would be turned into "-1", and the accepted rows could not show the
  // quantity unchanged.
  session.Put("MAX_CANTIDAD", "0");
  for (const auto& c : casos) {
    // Only the session learns the login; no password is given and no user is loaded into the call.
    // A login that matches no user, as in the last row, has no rights.
    TSesionDispositivo(&session).SetUsuario(c.login);
    // Ends the old call before the next one is built. Assignment alone would create the new object
    // while the old one was still alive.
    llamada.reset();
    llamada = std::make_unique<Paso>();
    // The pointer still refers to the engine of the destroyed call until this line.
    motor = &llamada->motor;
    auto ticket = TicketMesa();
    EXPECT_EQ(Comprobar(*ticket, "-2"), c.resultado) << c.login;
  }
}

// One line of the engine's totals tests: quantity, price, VAT and surcharge rate of its article,
// and the discount per unit.
struct LineaTotal {
  // The discount can be left out of the braces and is then 0.
  double cantidad, precio, iva, rec, dto = 0;
};

// Builds the line in memory with the rates set directly on its article, so no article has to be
// stored. The ticket takes ownership, and the line points back to it. An empty seller leaves the
// line without one.
void AnadirLinea(TTicket& t, const LineaTotal& l, const std::string& vendedor = "") {
  auto linea = std::make_unique<TLineaVenta>();
  linea->CANTIDAD = l.cantidad;
  linea->PRECIO = l.precio;
  linea->ImporteDto = l.dto;
  linea->Articulo.iva->IVA = l.iva;
  linea->Articulo.iva->REC = l.rec;
  linea->Vendedor.SetVendedor(vendedor);
  linea->Documento = &t;
  t.GetListaLineas().push_back(std::move(linea));
}

// Where prices hold both taxes, 126.2 is divided by 1.21 to give 104.30 and a VAT of 21.90, and
// that is divided by 1.052 to give a base of 99.14 and a surcharge of 5.16. An exempt customer's
// price loses its VAT even when prices are set without it: 100 at 21 % becomes 82.64, and a
// surcharge of 5.2 % on that adds 4.30, making 86.94.
TEST_F(Motor, EngineTotalsFollowTheEnginesOwnRules) {
  const struct {
    const char* caso;
    const char* ivaIncluido;
    const char* recIncluido;
    bool exento, clienteConRecargo, serieConRecargo;
    double dtoCliente, bonificacion;
    // Amounts are rounded on the ticket, not line by line. In the row with several lines the bases
    // 3.136 and 1.942 add up to 5.08, and the VAT of 0.314 and 0.408 to 0.72.
    std::vector<LineaTotal> lineas;
    double base, iva, recargo, total, aPagar;
  } casos[] = {
      {"prices without VAT", "N", "N", false, false, false, 0, 0, {{2, 5, 10, 1.4}}, 10, 1, 0, 11, 11},
      {"prices with VAT", "S", "N", false, false, false, 0, 0, {{1, 10, 10, 1.4}}, 9.09, 0.91, 0, 10, 10},
      {"only an upper S means prices with VAT", "s", "N", false, false, false, 0, 0, {{1, 10, 10, 1.4}}, 10, 1, 0, 11, 11},
      {"an exempt customer's price is divided down to its base", "S", "N", true, false, false, 0, 0, {{1, 10, 10, 1.4}}, 9.09, 0, 0, 9.09, 9.09},
      {"also when prices hold no VAT", "N", "N", true, false, false, 0, 0, {{1, 10, 10, 1.4}}, 9.09, 0, 0, 9.09, 9.09},
      {"an exempt customer with surcharge pays it on that base", "N", "N", true, true, false, 0, 0, {{1, 100, 21, 5.2}}, 82.64, 0, 4.3, 86.94, 86.94},
      {"a customer with surcharge", "N", "N", false, true, false, 0, 0, {{1, 100, 21, 5.2}}, 100, 21, 5.2, 126.2, 126.2},
      {"a series with surcharge leaves it out of the ticket's total", "N", "N", false, false, true, 0, 0, {{1, 100, 21, 5.2}}, 100, 21, 0, 121, 121},
      {"prices holding VAT and surcharge: VAT off the price, surcharge off what remains", "S", "S", false, true, false, 0, 0, {{1, 126.2, 21, 5.2}}, 99.14, 21.9, 5.16, 126.2, 126.2},
      {"the line's discount per unit comes off its price", "N", "N", false, false, false, 0, 0, {{2, 10, 10, 0, 1}}, 18, 1.8, 0, 19.8, 19.8},
      {"the customer's discount", "N", "N", false, false, false, 10, 0, {{1, 100, 21, 0}}, 90, 18.9, 0, 108.9, 108.9},
      {"the bonus stays and comes off what is paid", "N", "N", false, false, false, 0, 3, {{1, 10, 10, 0}}, 10, 1, 0, 11, 8},
      {"several lines", "S", "N", false, false, false, 0, 0, {{3, 1.15, 10, 0}, {1, 2.35, 21, 0}}, 5.08, 0.72, 0, 5.8, 5.8},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    // Both switches are written for every row, since the session would otherwise keep the values
    // of the row before.
    session.Put("IVA_INCLUIDO", c.ivaIncluido);
    session.Put("REC_INCLUIDO", c.recIncluido);
    auto ticket = TicketMesa();
    ticket->Cliente.EXENTOIVA = c.exento;
    ticket->Cliente.CONRECARGO = c.clienteConRecargo;
    ticket->Caja().Serie.CONRECARGO = c.serieConRecargo;
    ticket->Cliente.DTO = c.dtoCliente;
    // The bonus lowers only the amount to pay: a total of 11 with a bonus of 3 leaves 11 as the
    // total and 8 to pay.
    ticket->Bonificacion = c.bonificacion;
    for (const auto& l : c.lineas) AnadirLinea(*ticket, l);
    motor.CalcularTotales(*ticket);
    // The expected figures are whole cents, and the tiny tolerance only absorbs binary fractions.
    // An unrounded 82.6446 would fail against 82.64.
    EXPECT_NEAR(ticket->Base, c.base, 1e-9) << c.caso;
    EXPECT_NEAR(ticket->CuantiaIva, c.iva, 1e-9) << c.caso;
    EXPECT_NEAR(ticket->CuantiaRecargo, c.recargo, 1e-9) << c.caso;
    EXPECT_NEAR(ticket->ImporteTotal, c.total, 1e-9) << c.caso;
    EXPECT_NEAR(ticket->APagar, c.aPagar, 1e-9) << c.caso;
    EXPECT_EQ(ticket->Bonificacion, c.bonificacion) << c.caso;
  }
}

// The lines themselves: an exempt customer's lines carry no VAT, and a till series with surcharge
// puts it on every line while the ticket's total leaves it out.
TEST_F(Motor, EngineTotalsSetEachLinesVatAndSurcharge) {
  const struct {
    const char* caso;
    bool exento, serieConRecargo;
    // A line's base is not rounded, unlike the ticket's. The expected value divides by 1.21 held
    // as a float because the engine's figure carries that precision: a double divisor would differ
    // by some millionths, far more than the tolerance allows.
    double iva, cuantiaIva, base, porRecargo, recargo;
  } casos[] = {
      {"an exempt customer", true, false, 0, 0, 100.0 / static_cast<float>(1.21), 0, 0},
      {"a series with surcharge", false, true, 21, 21, 100, 5.2, 5.2},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    session.Put("IVA_INCLUIDO", "N");
    session.Put("REC_INCLUIDO", "N");
    auto ticket = TicketMesa();
    ticket->Cliente.EXENTOIVA = c.exento;
    ticket->Caja().Serie.CONRECARGO = c.serieConRecargo;
    AnadirLinea(*ticket, {1, 100, 21, 5.2});
    motor.CalcularTotales(*ticket);
    const TLineaVenta& l = *ticket->GetLinea(0);
    EXPECT_EQ(l.IVA, c.iva) << c.caso;
    EXPECT_NEAR(l.CUANTIAIVA, c.cuantiaIva, 1e-9) << c.caso;
    EXPECT_NEAR(l.BASE, c.base, 1e-9) << c.caso;
    // The surcharge rate lands on the line because of the series alone; the customer in this row
    // has no surcharge of his own.
    EXPECT_EQ(l.PorRecargo, c.porRecargo) << c.caso;
    EXPECT_NEAR(l.RECARGO, c.recargo, 1e-9) << c.caso;
    // Zero in both rows, even where the line itself carries 5.2, so the ticket's figure cannot be
    // taken as the sum of its lines.
    EXPECT_EQ(ticket->CuantiaRecargo, 0) << c.caso;
  }
}

TEST_F(Motor, EngineTotalsGiveTheTicketsSellerToLinesWithoutOne) {
  TCartovaMethods& motor = Llamada();
  session.Put("IVA_INCLUIDO", "N");
  auto ticket = TicketMesa();
  AnadirLinea(*ticket, {1, 2, 10, 0});
  AnadirLinea(*ticket, {1, 2, 10, 0}, "0003");
  // The loop over the lines has to test each entry before using it.
  ticket->GetListaLineas().push_back(nullptr);  // an empty entry is skipped
  motor.CalcularTotales(*ticket);
  // The ticket's own seller is 0001, and calculating the totals writes it into the line that had
  // none. The line that already names 0003 keeps it.
  EXPECT_EQ(ticket->GetLinea(0)->Vendedor.GetVendedor(), "0001");
  EXPECT_EQ(ticket->GetLinea(1)->Vendedor.GetVendedor(), "0003");
  // Two lines of 2 plus 10 % VAT make 4.4, so the empty entry adds nothing.
  EXPECT_NEAR(ticket->ImporteTotal, 4.4, 1e-9);
}

}  // namespace
