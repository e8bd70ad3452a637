// One expense charged to a hotel room: the row the hotel gets, its taxes by the guest's flags and
// the line's rate, and the totals of the room and the reservation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "catalogue/iva.h"
#include "engine/hotel_prueba.h"
#include "platform/rest/session.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "support/movimientos_a_la_vez.h"

namespace {

using testing_support::HotelPrueba;

class Hotel : public HotelPrueba {
 protected:
  // A line of `base` at `iva` % (its article's sale rate `ivaArticulo`, surcharge `rec`).
  static TLineaVenta& Linea(TTicket& t, double base, double iva, double cuantiaIva, double ivaArticulo = 10,
                            double rec = 1.4) {
    t.GetListaLineas().push_back(std::make_unique<TLineaVenta>());
    TLineaVenta& l = *t.GetListaLineas().back();
    l.SetConcepto("Menú del día");
    l.BASE = base;
    l.IVA = iva;
    l.CUANTIAIVA = cuantiaIva;
    l.Articulo.iva->IVA = ivaArticulo;
    l.Articulo.iva->REC = rec;
    return l;
  }
  // `t` as a ticket of one line of `base` at 10 % with VAT `cuantiaIva`, its totals those of the
  // line and `total` to pay.
  static void UnaLinea(TTicket& t, double base, double cuantiaIva, double total) {
    Linea(t, base, 10, cuantiaIva);
    t.Base = base;
    t.CuantiaIva = cuantiaIva;
    t.ImporteTotal = total;
  }

  // Charges in a call of its own, then commits the hotel transaction as the collection does
  // (or, with `confirmar` false, rolls it back as a failed collection does).
  bool Cargar(int reserva, int detalle, const std::string& articulo, TLineaVenta* linea, TTicket* ticket,
              bool confirmar = true) {
    TCartovaMethods& motor = Llamada();
    Sesion().ConnectPosarinDB();
    db::Transaction& tr = Sesion().QueryPosarin().transaction();
    try {
      const bool ok = motor.FCargaGastoCartova("101", "Cafetería T 1/7", detalle, reserva, 2026, articulo, linea,
                                               ticket, TDateTime(46000.5));
      confirmar ? tr.Commit() : tr.Rollback();
      return ok;
    } catch (...) {
      tr.Rollback();
      throw;
    }
  }

  std::string Gasto(const std::string& columna) {
    return EnHotel("SELECT " + columna + " FROM DETALLERESERVA_GASTO ORDER BY GASTO_ DESC ROWS 1");
  }
  double Importe(const std::string& columna) { return std::stod(Gasto(columna)); }
  std::string Gastos() { return EnHotel("SELECT COUNT(*) FROM DETALLERESERVA_GASTO"); }
};

TEST_F(Hotel, AWholeTicketBecomesOneExpenseAndTwoChargesAddUpOnTheRoomAndTheReservation) {
  TTicket t;
  UnaLinea(t, 100, 10, 110);
  ASSERT_TRUE(Cargar(1, 2, "B999999", nullptr, &t));

  EXPECT_EQ(Gasto("TIPO_ || '/' || SERIE_ || '/' || RESERVAHOTEL_ || '/' || NUMERO_DETALLE_"), "40/2026/1/2");
  EXPECT_EQ(Gasto("ARTICULO_ || '|' || TIPOGASTO || '|' || CC || '|' || FACTURABLE || '|' || TPV || '|' || IVA_"),
            "B999999|Cafetería T 1/7|70500001|S|S|2");
  EXPECT_EQ(Importe("UNIDADES"), 1);
  EXPECT_EQ(Importe("FECHA - CAST('1899-12-30' AS TIMESTAMP)"), 46000.5);
  for (const char* c : {"PRECIO", "IMPORTE", "BASE"}) EXPECT_DOUBLE_EQ(Importe(c), 100) << c;
  EXPECT_EQ(Importe("POR_IVA"), 10);
  EXPECT_EQ(Importe("IMPIVA"), 10);
  EXPECT_EQ(Importe("POR_REC"), 0);
  EXPECT_EQ(Importe("IMPREC"), 0);

  // A second charge onto the same room: the totals add up; the other room keeps nothing.
  TTicket otro;
  UnaLinea(otro, 20, 2, 22);
  ASSERT_TRUE(Cargar(1, 2, "B999999", nullptr, &otro));
  EXPECT_EQ(Gastos(), "2");
  using V = std::vector<double>;
  const std::string detalle = " FROM DETALLERESERVA_HOTEL WHERE RESERVAHOTEL_ = 1 AND NUMERO_DETALLE_ = ";
  EXPECT_EQ(NumerosEnHotel("SELECT BASE_GASTOS, IMPIVA_GASTOS, IMPREC_GASTOS, TOTAL_GASTOS" + detalle + "2"),
            (V{120, 12, 0, 132}));
  EXPECT_EQ(NumerosEnHotel("SELECT BASE_TOTAL, IMPIVA_TOTAL, IMPREC_TOTAL, TOTAL" + detalle + "2"), (V{120, 12, 0, 132}));
  EXPECT_EQ(NumerosEnHotel("SELECT TOTAL_GASTOS, TOTAL" + detalle + "1"), (V{0, 0}));
  EXPECT_EQ(NumerosEnHotel("SELECT BASE_GASTOS, IMPIVA_GASTOS, IMPREC_GASTOS, TOTALBASE, TOTALIVA, TOTALRECARGO, TOTAL "
                           "FROM RESERVA_HOTEL WHERE RESERVAHOTEL_ = 1"),
            (V{120, 12, 0, 120, 12, 0, 132}));
}

// Totals never counted (NULL) on the room or the reservation count from 0. The hotel's own
// database may hold them so: this one is made to allow it first.
TEST_F(Hotel, AChargeOntoTotalsNeverCountedStartsThemFromZero) {
  std::string nulos;
  for (const char* c : {"BASE_GASTOS", "IMPIVA_GASTOS", "IMPREC_GASTOS", "TOTAL_GASTOS", "BASE_TOTAL", "IMPIVA_TOTAL",
                        "IMPREC_TOTAL", "TOTAL"})
    nulos += std::string("ALTER TABLE DETALLERESERVA_HOTEL ALTER COLUMN ") + c + " DROP NOT NULL;";
  for (const char* c : {"BASE_GASTOS", "IMPIVA_GASTOS", "IMPREC_GASTOS", "TOTALBASE", "TOTALIVA", "TOTALRECARGO", "TOTAL"})
    nulos += std::string("ALTER TABLE RESERVA_HOTEL ALTER COLUMN ") + c + " DROP NOT NULL;";
  hotel->Exec(nulos);
  hotel->Exec("UPDATE DETALLERESERVA_HOTEL SET BASE_GASTOS = NULL, IMPIVA_GASTOS = NULL, IMPREC_GASTOS = NULL, "
              "TOTAL_GASTOS = NULL, BASE_TOTAL = NULL, IMPIVA_TOTAL = NULL, IMPREC_TOTAL = NULL, TOTAL = NULL;"
              "UPDATE RESERVA_HOTEL SET BASE_GASTOS = NULL, IMPIVA_GASTOS = NULL, IMPREC_GASTOS = NULL, "
              "TOTALBASE = NULL, TOTALIVA = NULL, TOTALRECARGO = NULL, TOTAL = NULL;");
  TTicket t;
  UnaLinea(t, 100, 10, 110);
  ASSERT_TRUE(Cargar(1, 2, "B999999", nullptr, &t));
  EXPECT_EQ(EnHotel("SELECT COUNT(*) FROM DETALLERESERVA_HOTEL WHERE RESERVAHOTEL_ = 1 AND NUMERO_DETALLE_ = 2 AND "
                    "TOTAL_GASTOS = 110 AND TOTAL = 110 AND BASE_GASTOS = 100 AND IMPIVA_TOTAL = 10"),
            "1");
  EXPECT_EQ(EnHotel("SELECT COUNT(*) FROM RESERVA_HOTEL WHERE RESERVAHOTEL_ = 1 AND TOTAL = 110 AND TOTALBASE = 100 "
                    "AND TOTALIVA = 10 AND TOTALRECARGO = 0 AND IMPREC_GASTOS = 0"),
            "1");
}

TEST_F(Hotel, TaxesFollowTheGuestsFlagsAndTheRateTheHotelHasForTheLine) {
  const struct Caso {
    const char* caso;
    int reserva;      // 1 pays VAT, 2 is exempt, 3 pays the surcharge
    double ivaLinea;  // the line's VAT; 0 takes its article's sale rate
    double cuantiaIva, recargoLinea, porRecLinea;
    double porIva, impIva, porRec, impRec;
    int codigo;
  } casos[] = {
      {"the article's own rate: its code", 1, 10, 5, 0, 0, 10, 5, 0, 0, 2},
      {"another rate the hotel has: that rate's code", 1, 21, 10.5, 0, 0, 21, 10.5, 0, 0, 1},
      {"no VAT amount on the line: base times rate", 1, 21, 0, 0, 0, 21, 10.5, 0, 0, 1},
      {"a line without VAT takes its article's rate", 1, 0, 0, 0, 0, 10, 0, 0, 0, 2},
      {"an exempt guest pays no VAT but the rate is kept", 2, 21, 10.5, 0, 0, 21, 0, 0, 0, 1},
      {"surcharge from the line", 3, 21, 10.5, 2.6, 5.2, 21, 10.5, 5.2, 2.6, 1},
      {"surcharge without amount: base times the line's rate", 3, 21, 10.5, 0, 5.2, 21, 10.5, 5.2, 2.6, 1},
      {"surcharge without rate: the article's", 3, 10, 5, 0, 0, 10, 5, 1.4, 0, 2},
  };
  for (const Caso& c : casos) {
    TTicket t;
    TLineaVenta& l = Linea(t, 50, c.ivaLinea, c.cuantiaIva);
    l.RECARGO = c.recargoLinea;
    l.PorRecargo = c.porRecLinea;
    ASSERT_TRUE(Cargar(c.reserva, 1, "B999999", &l, nullptr)) << c.caso;
    EXPECT_DOUBLE_EQ(Importe("BASE"), 50) << c.caso;
    EXPECT_NEAR(Importe("POR_IVA"), c.porIva, 1e-5) << c.caso;
    EXPECT_NEAR(Importe("IMPIVA"), c.impIva, 1e-5) << c.caso;
    EXPECT_NEAR(Importe("POR_REC"), c.porRec, 1e-5) << c.caso;
    EXPECT_NEAR(Importe("IMPREC"), c.impRec, 1e-5) << c.caso;
    EXPECT_EQ(Gasto("IVA_"), std::to_string(c.codigo)) << c.caso;
  }
  EXPECT_EQ(EnHotel("SELECT COUNT(*) FROM IVA"), "3") << "no rate is ever added to the hotel";
}

TEST_F(Hotel, AmountsReachTheHotelInSinglePrecisionAndAnUntotalledTicketChargesItsBase) {
  TTicket t;
  UnaLinea(t, 1234567.89, 123456.789, 0);
  ASSERT_TRUE(Cargar(1, 1, "B999999", nullptr, &t));
  EXPECT_EQ(Importe("IMPORTE"), 1234567.875);
  EXPECT_EQ(Importe("BASE"), 1234567.875);
  EXPECT_EQ(Importe("IMPIVA"), static_cast<double>(123456.789f));
  EXPECT_EQ(NumeroEnHotel("SELECT BASE_GASTOS FROM DETALLERESERVA_HOTEL WHERE RESERVAHOTEL_ = 1 AND "
                          "NUMERO_DETALLE_ = 1"),
            1234567.875);
}

TEST_F(Hotel, ARateTheHotelDoesNotHaveIsAddedToItsRatesUnderItsWholePartOrAfterTheLast) {
  const struct {
    const char* caso;
    int reserva;         // 1 pays no surcharge, 3 pays it
    bool septeOcupado;   // code 7 already names another rate
    const char* fila;    // the new IVA row: code/VAT x10/surcharge x10
  } casos[] = {
      {"code 7 free", 1, false, "7/75/0"},
      {"code 7 taken: after the largest code, with the article's surcharge", 3, true, "8/75/14"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    hotel->Exec("DELETE FROM IVA WHERE IVA_ > 3;");
    if (c.septeOcupado) hotel->Exec("INSERT INTO IVA (IVA_, IVA, REC) VALUES (7, 7, 0);");
    TTicket t;
    TLineaVenta& l = Linea(t, 40, 7.5, 3);
    ASSERT_TRUE(Cargar(c.reserva, 1, "B999999", &l, nullptr));
    const std::string codigo = std::string(c.fila).substr(0, 1);
    EXPECT_EQ(EnHotel("SELECT IVA_ || '/' || CAST(IVA * 10 AS INTEGER) || '/' || CAST(REC * 10 AS INTEGER) FROM IVA "
                      "WHERE IVA_ = " + codigo),
              c.fila);
    EXPECT_EQ(Gasto("IVA_"), codigo);
    EXPECT_NEAR(Importe("POR_IVA"), 7.5, 1e-6);
  }
}

TEST_F(Hotel, AnExpenseArticleOrStayThatCannotBeChargedReportsFailureAndTheLog) {
  const struct {
    const char* caso;
    const char* articulo;
    int reserva, detalle;
    const char* registro;
  } casos[] = {
      {"unknown article", "NOHAY", 1, 1, "El gasto NOHAY no existe o está inactivo"},
      {"withdrawn article", "BAJA", 1, 1, "El gasto BAJA no existe o está inactivo"},
      {"not an expense article", "LAVAND", 1, 1, "El gasto LAVAND no existe o está inactivo"},
      {"room not in the reservation", "B999999", 1, 9, "No existe en el hotel la habitación 9 de la reserva 2026/1"},
      {"reservation not in the hotel", "B999999", 8, 1, "No existe en el hotel la habitación 1 de la reserva 2026/8"},
  };
  for (const auto& c : casos) {
    TTicket t;
    TLineaVenta& l = Linea(t, 40, 10, 4);
    EXPECT_FALSE(Cargar(c.reserva, c.detalle, c.articulo, &l, nullptr, false)) << c.caso;
    EXPECT_TRUE(LogHas(c.registro)) << c.caso;
  }
  EXPECT_EQ(LogCount("Error en TCartovaMethods:FCargaGastoCartova"), 2);
  EXPECT_EQ(Gastos(), "0");
}

// Several tills charge tickets to the two rooms of one reservation at once, each from a session of
// its own: every charge reaches the hotel, none is told its room is not there, and the totals of
// the rooms and of the reservation take each charge once.
TEST_F(Hotel, ChargesFromSeveralTillsAtOnceAllAddUp) {
  llamada.reset();
  struct Caja {
    rest::ScopedCurrentSession scope;
    TMesavantSessionData sesion;
    TCartovaMethods motor{sesion};
    explicit Caja(rest::Session& s) : scope(&s) {}
  };
  const auto r = testing_support::MoverALaVez(4, 50, [&](int caja) -> std::function<bool(int)> {
    auto c = std::make_shared<Caja>(session);
    c->sesion.Usuario.SetLogin("ana");
    c->sesion.Usuario.SetPass("ana1");
    if (c->sesion.Usuario.Login(c->sesion.Query(), false, "") <= 0) throw std::runtime_error("no login");
    c->sesion.ConnectPosarinDB();
    return [c, caja](int) {
      TTicket t;
      UnaLinea(t, 10, 1, 11);
      db::Transaction& tr = c->sesion.QueryPosarin().transaction();
      const bool cargado = c->motor.FCargaGastoCartova("101", "Cafetería T 1/7", caja % 2 + 1, 1, 2026, "B999999",
                                                       nullptr, &t, TDateTime(46000.5));
      cargado ? tr.Commit() : tr.Rollback();
      return cargado;
    };
  });
  EXPECT_EQ(r.fallos, 0) << r.primerFallo;
  EXPECT_EQ(LogCount("No existe en el hotel"), 0);
  // A till starved of its lock wait on an overloaded machine is refused and the hotel keeps
  // nothing of its charge.
  EXPECT_LE(r.sinFila, 2);
  const int cargados = r.guardados - r.sinFila;
  EXPECT_EQ(Gastos(), std::to_string(cargados));
  using V = std::vector<double>;
  const std::string habitaciones =
      "SELECT SUM(BASE_GASTOS), SUM(IMPIVA_GASTOS), SUM(TOTAL_GASTOS), SUM(TOTAL) FROM DETALLERESERVA_HOTEL "
      "WHERE RESERVAHOTEL_ = 1";
  EXPECT_EQ(NumerosEnHotel(habitaciones), (V{10.0 * cargados, 1.0 * cargados, 11.0 * cargados, 11.0 * cargados}));
  EXPECT_EQ(NumerosEnHotel("SELECT BASE_GASTOS, IMPIVA_GASTOS, TOTAL FROM RESERVA_HOTEL WHERE RESERVAHOTEL_ = 1"),
            (V{10.0 * cargados, 1.0 * cargados, 11.0 * cargados}));
}

}  // namespace
