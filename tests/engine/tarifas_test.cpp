/*
 * Checks how a line gets its price: which tariff applies, which of its columns, and what happens
 * with a breakdown. EnHorarioEspecial, the test of the special-price hours, is tried alone on
 * fixed times without a database. The rest go through GetTarifaEspecial on the demo data plus a
 * VIP tariff, with the options put in the session that all calls of a test share. An option
 * therefore stays in force from one loop case to the next until it is put again.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/conjunto_desgloses.h"
#include "engine/motor_prueba.h"
#include "engine/tarifas.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"

namespace {

using testing_support::MotorPrueba;

// 30 December 1899 is day zero of a TDateTime, so the value holds a time of day and no date.
TDateTime Hora(int h, int m, int s = 0) { return TDateTime::FromParts(1899, 12, 30, h, m, s); }
TDateTime Hoy(int h, int m, int s = 0) {
  const TDateTime::Parts d = TDateTime::Now().Decode();
  return TDateTime::FromParts(d.year, d.month, d.day, h, m, s);
}

// When the end is earlier than the start, a time belongs to the window if it is at or after the
// start or before the end: for 22:00 to 02:00, 23:30 meets the first, 01:30 the second and 12:00
// neither. Equal ends make an empty window, not a whole day.
TEST(HorarioEspecial, TheStartBelongsToTheWindowTheEndDoesNotAndNightWindowsCrossMidnight) {
  const struct {
    TDateTime inicio, fin, ahora;
    bool aplica;
    const char* caso;
  } casos[] = {
      {Hora(13, 0), Hora(16, 0), Hoy(12, 59, 59), false, "just before the afternoon window"},
      {Hora(13, 0), Hora(16, 0), Hoy(13, 0, 0), true, "the start instant"},
      {Hora(13, 0), Hora(16, 0), Hoy(15, 59, 59), true, "the last second"},
      {Hora(13, 0), Hora(16, 0), Hoy(16, 0, 0), false, "the end instant"},
      {Hora(22, 0), Hora(2, 0), Hoy(23, 30), true, "a night window before midnight"},
      {Hora(22, 0), Hora(2, 0), Hoy(1, 30), true, "a night window after midnight"},
      {Hora(22, 0), Hora(2, 0), Hoy(12, 0), false, "midday outside a night window"},
      {Hora(22, 0), Hora(2, 0), Hoy(22, 0), true, "a night window's start"},
      {Hora(22, 0), Hora(2, 0), Hoy(2, 0), false, "a night window's end"},
      {Hora(22, 0), Hora(2, 0), Hoy(21, 59, 59), false, "just before a night window"},
      {Hora(10, 0), Hora(10, 0), Hoy(10, 0), false, "equal start and end"},
      {Hora(0, 0), Hora(0, 0), Hoy(0, 0), false, "an unset window"},
      // Only the times of day of the settings count, whatever day they carry.
      {TDateTime::FromParts(2020, 5, 1, 13, 0), TDateTime::FromParts(2031, 1, 1, 16, 0), Hoy(14, 0), true,
       "settings stored with a date"},
  };
  for (const auto& c : casos) EXPECT_EQ(EnHorarioEspecial(c.inicio, c.fin, c.ahora), c.aplica) << c.caso;
}

class Tarifas : public MotorPrueba {
 protected:
  void SetUp() override {
    MotorPrueba::SetUp();
    // A tariff for regular customers: beer and the sweatshirt's white L cheaper, a special
    // column of its own; the white M has a line without price.
    working->Exec(
        "INSERT INTO TARIFARTLIN (TARIFART_, ARTICULO_, DESGLOSE_, PTV, PTVS) VALUES ('VIP', 'CANA', NULL, 1.5, 1.8);"
        "INSERT INTO TARIFARTLIN (TARIFART_, ARTICULO_, DESGLOSE_, PTV, PTVS) VALUES ('VIP', 'SUDADERA', NULL, 14, 14.5);"
        "INSERT INTO TARIFARTLIN (TARIFART_, ARTICULO_, DESGLOSE_, PTV, PTVS) VALUES ('VIP', 'SUDADERA', 2, 13, 13.5);"
        "INSERT INTO TARIFARTLIN (TARIFART_, ARTICULO_, DESGLOSE_, PTV, PTVS) VALUES ('VIP', 'SUDADERA', 1, 0, 0);");
  }

  // The special-price window around the present moment, or one that has not begun.
  void Ventana(bool abierta) {
    // The window is built around the clock, with an hour's margin so that a slow run cannot cross
    // its edge. Only the times are stored, so near midnight it wraps: at 23:30 an open one runs
    // from 22:30 to 00:30, which relies on night windows working.
    const TDateTime ahora = TDateTime::Now();
    const double hora = 1.0 / 24;
    const TDateTime inicio(ahora.value + (abierta ? -hora : hora));
    const TDateTime fin(ahora.value + (abierta ? hora : 2 * hora));
    session.Put("HORA_INICIAL_TS", inicio.TimePart().FormatTime());
    session.Put("HORA_FINAL_TS", fin.TimePart().FormatTime());
  }

  // Returns void because ASSERT_GT requires it; a failed load leaves this helper but not the
  // calling test. A desglose of 0 means that none is chosen.
  void Articulo(TLineaVenta& linea, const std::string& codigo, int desglose = 0) {
    linea.Articulo->SetCodigo(codigo);
    ASSERT_GT(linea.Articulo->Select(Sesion().Query()), 0) << codigo;
    if (desglose) linea.Articulo->Desgloses->Seleccionar(desglose);
  }
};

// The table always names tariff 2 (beer at 2.2, special 2.42) and VIP holds 1.5 and 1.8, so the
// price alone tells which tariff and column won.
TEST_F(Tarifas, TheTableOrTheCustomerNamesTheTariffAndTheWindowItsColumn) {
  const struct {
    bool tarifaCliente;
    int cliente;
    const char* tarifaDelCliente;
    bool especiales;
    bool ventanaAbierta;
    double precio;
    const char* codTarifa;
    const char* caso;
  } casos[] = {
      {false, 3, "VIP", false, true, 2.2, "2", "the table's tariff without the customer switch"},
      {true, 1, "VIP", false, true, 2.2, "2", "the cash customer brings no tariff"},
      {true, 3, "VIP", false, true, 1.5, "VIP", "a regular's own tariff"},
      {true, 3, "", false, true, 2.0, "", "a regular without tariff: the empty one, not the table's"},
      {false, 3, "VIP", true, true, 2.42, "2", "inside the window the table's special column"},
      {true, 3, "VIP", true, true, 1.8, "VIP", "inside the window the customer's special column"},
      {false, 3, "VIP", true, false, 2.2, "2", "before the window the normal column"},
      {false, 3, "VIP", false, true, 2.2, "2", "special prices switched off"},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    // Both switches are written in each case, on or off, because the session would otherwise keep
    // the previous case's value.
    session.Put("TARIFA_CLIENTE", c.tarifaCliente ? "S" : "N");
    session.Put("TARIFAS_ESPECIALES", c.especiales ? "S" : "N");
    Ventana(c.ventanaAbierta);
    TTicket ticket;
    ticket.Localizador.SetTarifa("2");
    ticket.Cliente.SetCodigo(c.cliente);
    ticket.Cliente.TARIFA = c.tarifaDelCliente;
    TLineaVenta linea;
    Articulo(linea, "CANA");
    EXPECT_NEAR(motor.GetTarifaEspecial(ticket, linea), c.precio, 1e-9) << c.caso;
    // Pricing also writes the tariff's code on the line, so this has to be read after the call
    // above.
    EXPECT_EQ(linea.GetCodTarifa(), c.codTarifa) << c.caso;
  }
}

// VIP has 14 for the sweatshirt itself, 13 for breakdown 2 and 0 for breakdown 1. So 13 shows the
// breakdown's line going before the article's, and 14 shows a zero price being passed over instead
// of charged.
TEST_F(Tarifas, ABreakdownIsPricedFromItsStoredPricesAndFallsBackToItsArticle) {
  const struct {
    const char* tarifa;
    int desglose;
    double precio;
    const char* caso;
  } casos[] = {
      {"1", 2, 16, "the breakdown's own built-in price"},
      {"VIP", 2, 13, "the breakdown's line in the tariff"},
      {"VIP", 1, 14, "a breakdown line without price: the article's in the same tariff"},
      {"1", 0, 15, "no breakdown chosen"},
  };
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    TTicket ticket;
    ticket.Localizador.SetTarifa(c.tarifa);
    TLineaVenta linea;
    Articulo(linea, "SUDADERA", c.desglose);
    // What the device sent is not trusted: the breakdown's prices are read again.
    if (c.desglose) linea.Articulo->Desgloses->GetSeleccionado()->TARIFA1 = 99;
    EXPECT_NEAR(motor.GetTarifaEspecial(ticket, linea), c.precio, 1e-9) << c.caso;
  }
}

TEST_F(Tarifas, AnOptionThatDoesNotConvertFailsThePricing) {
  // CLIENTE_CONTADO has to stay last: Ventana rewrites both hours on each turn, but nothing
  // restores this option, and an earlier place would make the later cases throw because of it.
  const struct {
    const char* clave;
    const char* valor;
  } casos[] = {{"HORA_INICIAL_TS", "abc"}, {"HORA_FINAL_TS", ""}, {"CLIENTE_CONTADO", "uno"}};
  for (const auto& c : casos) {
    TCartovaMethods& motor = Llamada();
    session.Put("TARIFA_CLIENTE", "S");
    Ventana(true);
    // Put after Ventana, which would otherwise overwrite the bad hour with a good one.
    session.Put(c.clave, c.valor);
    TTicket ticket;
    TLineaVenta linea;
    Articulo(linea, "CANA");
    // The exception must reach the caller here, whereas RecalcularTicket is expected to end
    // quietly with the same CLIENTE_CONTADO value.
    EXPECT_THROW(motor.GetTarifaEspecial(ticket, linea), std::invalid_argument) << c.clave;
  }
}

}  // namespace
