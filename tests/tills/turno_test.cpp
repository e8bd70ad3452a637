/*
 * Checks a till shift: whether it is open or closed, whether a device may attach to it, and how it
 * is copied. A shift is found by till, number and opening day, and it counts as closed once its
 * closing date, balance and waiter are all set. EstaAbierto and EstaCerrado query that row and
 * record the answer in the marks Abierto and Cerrado. ComprobarAccesoTurno runs the till and shift
 * checks in order on one shift object, collects the refusals in fallos and fills in the till and
 * opening waiter as it goes.
 */
#include "tills/turno.h"

#include <gtest/gtest.h>

#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/acceso_turno.h"
#include "tills/caja.h"
#include "tills/conjunto_movimientos_caja.h"
#include "tills/movimiento_caja.h"
#include "tills/recuento_saldo_final.h"

using testing_support::RecordingNotifier;
using testing_support::TestDatabase;

namespace {

// Functions, not constants: the date arithmetic must not run before the platform's statics.
TDateTime Lunes() { return TDateTime::FromParts(2026, 5, 11); }
TDateTime Martes() { return TDateTime::FromParts(2026, 5, 12); }

// Two tills of a bar. Till 1 (series 5): shift 1 of Monday closed, shift 2 of Tuesday open, shift
// 3 of Tuesday half closed (no closing balance). Till 2 (series 6): shift 1 of Tuesday open, but
// the till was closed on Tuesday.
class TurnoTest : public ::testing::Test {
 protected:
  // Shift 3 has a closing date and waiter but no SALDO_CIERRE, which makes it the half-closed
  // case. Till 2 is closed by its CAJACIERRE row for Tuesday, while its shift row stays open, so
  // the two conditions can be told apart.
  void SetUp() override {
    tdb.Exec(
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, CRITERIOCAJA) VALUES (5, 'Barra', 'N');"
        "INSERT INTO SERIE (SERIE_, DESCRIPCION, CRITERIOCAJA) VALUES (6, 'Terraza', 'N');"
        "INSERT INTO CAJA (CAJA_, ALMACEN_, SERIE_, NOMBRE, ACTIVO) VALUES (1, 'BAR', 5, 'Barra', 1);"
        "INSERT INTO CAJA (CAJA_, ALMACEN_, SERIE_, NOMBRE, ACTIVO) VALUES (2, 'BAR', 6, 'Terraza', 1);"
        "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, VENDEDOR_APERTURA, FECHA_CIERRE, SALDO_CIERRE,"
        " VENDEDOR_CIERRE) VALUES (1, 1, '2026-05-11', 'ANA', '2026-05-11 23:00', 150, 'ANA');"
        "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, VENDEDOR_APERTURA) VALUES (1, 2, '2026-05-12', 'ANA');"
        "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, VENDEDOR_APERTURA, FECHA_CIERRE, VENDEDOR_CIERRE)"
        " VALUES (1, 3, '2026-05-12', 'LUIS', '2026-05-12 23:00', 'LUIS');"
        "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, VENDEDOR_APERTURA) VALUES (2, 1, '2026-05-12', 'LUIS');"
        "INSERT INTO CAJACIERRE (CAJA_, SERIE_, NUMERO, FECHA, VENDEDOR_CIERRE) VALUES (2, 6, 1, '2026-05-12', 'LUIS');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE) VALUES ('ANA', 'Ana');"
        "INSERT INTO VENDEDOR (VENDEDOR_, NOMBRE) VALUES ('LUIS', 'Luis');");
  }
  // A shift as a device names it: till, number, opening day and opening waiter.
  static std::unique_ptr<TTurno> Turno(int caja, int turno, TDateTime apertura, const char* vendedor = "ANA") {
    // Sets just what a device sends, leaving the till's name, series and warehouse to be loaded by
    // the checks. The opening day is part of the key, so a right number with another day finds
    // nothing.
    auto t = std::make_unique<TTurno>();
    t->Caja->SetCaja(caja);
    t->SetTurno(turno);
    t->SetFechaApertura(apertura);
    t->VendedorApertura.SetVendedor(vendedor);
    return t;
  }
  TestDatabase tdb;
  RecordingNotifier notes;
};

TEST_F(TurnoTest, NewShiftOwnsItsTillCountsAndMovements) {
  TTurno t;
  EXPECT_EQ(t.TURNO, 0);
  EXPECT_TRUE(t.FECHA_APERTURA.IsZero());
  EXPECT_FALSE(t.Abierto);
  EXPECT_FALSE(t.Cerrado);
  ASSERT_NE(t.Caja, nullptr);
  EXPECT_EQ(t.Caja->CAJA_, 0);
  // The movements point back at their shift, so this must be the address of the very object that
  // owns them.
  EXPECT_EQ(t.MovimientosCaja->Turno, &t);
  EXPECT_EQ(t.Recuento1->CANT500E, 0);
  t.SetFechaHora(Martes());
  EXPECT_EQ(t.FechaHora, Martes());
}

// Closed needs all three columns; one missing value is enough for a shift to count as open. A
// shift that is not found is neither, so a false from one test does not imply a true from the
// other.
TEST_F(TurnoTest, OpenAndClosedTestsReadTheThreeClosingColumns) {
  struct Case {
    const char* caso;
    int caja, turno;
    TDateTime apertura;
    bool abierto, cerrado;
  } cases[] = {
      {"all three closing columns set", 1, 1, Lunes(), false, true},
      {"no closing column set", 1, 2, Martes(), true, false},
      {"closing balance missing", 1, 3, Martes(), true, false},
      {"no such shift", 1, 9, Martes(), false, false},
      {"right number, wrong day", 1, 1, Martes(), false, false},
  };
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  for (const Case& c : cases) {
    auto t = Turno(c.caja, c.turno, c.apertura);
    // The two tests run on the same object, in this order, because the second must also be shown
    // to correct or keep the marks left by the first.
    EXPECT_EQ(t->EstaAbierto(q), c.abierto) << c.caso;
    EXPECT_EQ(t->Abierto, c.abierto) << c.caso;
    // Still false for the closed shift as well: the open test found no match and so left the mark
    // alone. Cerrado turns true when EstaCerrado finds the row.
    EXPECT_FALSE(t->Cerrado) << c.caso;
    EXPECT_EQ(t->EstaCerrado(q), c.cerrado) << c.caso;
    EXPECT_EQ(t->Cerrado, c.cerrado) << c.caso;
    // A test that finds the row moves both marks; one that finds nothing leaves them.
    EXPECT_EQ(t->Abierto, c.abierto && !c.cerrado) << c.caso;
  }
}

TEST_F(TurnoTest, AFoundTestSetsBothMarksAMissedOneLeavesThem) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  auto cerrado = Turno(1, 1, Lunes());
  // Starts from the wrong mark on purpose, to show that a match sets one mark and clears the
  // other.
  cerrado->Abierto = true;
  EXPECT_TRUE(cerrado->EstaCerrado(q));
  EXPECT_TRUE(cerrado->Cerrado);
  EXPECT_FALSE(cerrado->Abierto);
  // This miss returns false but does not undo the closed mark set above.
  EXPECT_FALSE(cerrado->EstaAbierto(q));
  EXPECT_TRUE(cerrado->Cerrado);

  auto abierto = Turno(1, 2, Martes());
  abierto->Cerrado = true;
  EXPECT_TRUE(abierto->EstaAbierto(q));
  EXPECT_TRUE(abierto->Abierto);
  EXPECT_FALSE(abierto->Cerrado);
}

// A refusal does not end the checks. A closed shift is refused twice, first as already closed and
// then as not open, and a missing till still has its shift looked up. Access is granted when the
// list of refusals is empty, so an open shift on a closed till has abierto true and is refused all
// the same.
TEST_F(TurnoTest, AShiftAttachesOnlyWhenItsTillExistsIsNotClosedAndTheShiftIsOpen) {
  struct Case {
    const char* caso;
    int caja, turno;
    TDateTime apertura;
    std::vector<const char*> rechazos;  // in the order the checks refused
    bool abierto;
  } cases[] = {
      {"open shift of an open till", 1, 2, Martes(), {}, true},
      {"half-closed shift counts as open", 1, 3, Martes(), {}, true},
      {"closed shift", 1, 1, Lunes(), {kTurnoYaCerrado, kTurnoNoAbierto}, false},
      {"shift that was never opened", 1, 7, Martes(), {kTurnoNoAbierto}, false},
      {"open shift of a till closed that day", 2, 1, Martes(), {kCajaCerrada}, true},
      {"till that does not exist", 8, 1, Martes(), {kCajaNoExistente, kTurnoNoAbierto}, false},
  };
  for (const Case& c : cases) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    // Each case gets a new shift object, since the checks write marks and loaded data into it.
    auto t = Turno(c.caja, c.turno, c.apertura, "LUIS");
    // The last argument stops the run at a database error, not at a refusal: with true, the closed
    // shift still collects both of its messages.
    const TAccesoTurno r = ComprobarAccesoTurno(*t, q, true);
    std::vector<std::string> textos;
    for (const auto& f : r.fallos) {
      // For a refusal the log text and the text for the device are the same; they differ when the
      // database fails.
      EXPECT_FALSE(f.errorBaseDatos) << c.caso;
      EXPECT_EQ(f.log, f.error) << c.caso;
      textos.push_back(f.error);
    }
    // Turned into strings first, as comparing the const char* values would compare addresses
    // instead of text.
    EXPECT_EQ(textos, std::vector<std::string>(c.rechazos.begin(), c.rechazos.end())) << c.caso;
    // The device is told the last refusal.
    EXPECT_EQ(r.error, c.rechazos.empty() ? "" : c.rechazos.back()) << c.caso;
    EXPECT_EQ(r.Concedido(), c.rechazos.empty()) << c.caso;
    EXPECT_EQ(r.abierto, c.abierto) << c.caso;
    EXPECT_EQ(t->Abierto, c.abierto) << c.caso;
    // An open shift loads its opening waiter, even on a closed till.
    EXPECT_EQ(r.vendedorCargado, c.abierto) << c.caso;
    if (c.abierto) {
      // The table has ANA as the opener of shift 2, yet the code stays LUIS: the waiter loaded is
      // the one the device named, not the one in the shift's row.
      EXPECT_EQ(t->VendedorApertura.GetVendedor(), "LUIS") << c.caso;
    }
  }
  // Pins the exact wording, including the line break and the space after it, so a change to the
  // message has to be made here too.
  EXPECT_EQ(std::string(kTurnoNoAbierto),
            "El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV.");
}

// Turno sets just the till number. The name, series and warehouse found afterwards were loaded by
// the checks, so a granted shift can be used without another load.
TEST_F(TurnoTest, AttachmentLoadsTheTillAndItsSeries) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  auto t = Turno(1, 2, Martes());
  ASSERT_TRUE(ComprobarAccesoTurno(*t, q, true).Concedido());
  EXPECT_EQ(t->Caja->NOMBRE, "Barra");
  EXPECT_EQ(t->Caja->Serie.GetSerie(), 5);
  EXPECT_EQ(t->Caja->Serie.DESCRIPCION, "Barra");
  EXPECT_EQ(t->Caja->Almacen.GetCodigo(), "BAR");
}

TEST_F(TurnoTest, ADatabaseErrorEndsTheChecksOrLetsTheNextOneRun) {
  // The till tables are still there, so the till checks pass and the closed-shift check is the
  // first to fail.
  tdb.Exec("DROP TABLE CAJATURNO;");
  for (bool parar : {true, false}) {
    db::Transaction tr(tdb.database());
    db::Query q(tr);
    auto t = Turno(1, 2, Martes());
    // With true the run ends after that first error. With false the open-shift check runs too and
    // fails on the same missing table, giving two entries.
    const TAccesoTurno r = ComprobarAccesoTurno(*t, q, parar);
    ASSERT_FALSE(r.fallos.empty());
    const auto& primero = r.fallos.front();
    EXPECT_EQ(primero.paso, TAccesoTurno::Paso::TurnoCerrado);
    EXPECT_TRUE(primero.errorBaseDatos);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix.
    EXPECT_EQ(primero.log.rfind("Error consultando turno cerrado: ", 0), 0u) << primero.log;
    // The log adds which check failed, while the error holds the database's own text.
    EXPECT_EQ(primero.log, "Error consultando turno cerrado: " + primero.error);
    if (parar) {
      EXPECT_EQ(r.fallos.size(), 1u);
    } else {
      ASSERT_EQ(r.fallos.size(), 2u);
      EXPECT_EQ(r.fallos[1].paso, TAccesoTurno::Paso::TurnoAbierto);
      EXPECT_EQ(r.fallos[1].log.rfind("Error consultando turno abierto: ", 0), 0u);
    }
    EXPECT_EQ(r.error, r.fallos.back().error);
    EXPECT_FALSE(r.abierto);
  }
}

// Works in memory alone, so till 3 needs no row. Every part owned through a pointer must be
// duplicated, and the copied movements must be tied to the new shift.
TEST_F(TurnoTest, AssignGivesTheCopyItsOwnTillCountsAndMovements) {
  auto origen = Turno(3, 4, Martes(), "ANA");
  origen->Caja->NOMBRE = "Barra";
  origen->SetFechaHora(Lunes());
  origen->VendedorCierre.SetVendedor("LUIS");
  origen->Abierto = true;
  origen->Recuento1->SetCant010E(3);
  origen->Recuento2->SetCant500E(1);
  // Add takes ownership and returns the stored movement, which is how its description can be set
  // here.
  origen->MovimientosCaja->Add(std::make_unique<TMovimientoCaja>()).DESCRIPCION = "fondo";

  auto copia = std::make_unique<TTurno>();
  copia->Assign(*origen);
  EXPECT_EQ(copia->TURNO, 4);
  EXPECT_EQ(copia->FECHA_APERTURA, Martes());
  EXPECT_EQ(copia->FechaHora, Lunes());
  EXPECT_EQ(copia->VendedorApertura.GetVendedor(), "ANA");
  EXPECT_EQ(copia->VendedorCierre.GetVendedor(), "LUIS");
  EXPECT_TRUE(copia->Abierto);
  EXPECT_FALSE(copia->Cerrado);
  EXPECT_EQ(copia->Caja->CAJA_, 3);
  // Equal numbers are not enough: with a shared till, a change to one shift's till would show up
  // in the other.
  EXPECT_NE(copia->Caja.get(), origen->Caja.get());
  EXPECT_EQ(copia->Recuento1->CANT010E, 3);
  EXPECT_EQ(copia->Recuento2->CANT500E, 1);
  ASSERT_EQ(copia->MovimientosCaja->Count(), 1);
  EXPECT_EQ(copia->MovimientosCaja->GetItem(0).DESCRIPCION, "fondo");
  // The copied movement belongs to the copy's shift.
  EXPECT_EQ(copia->MovimientosCaja->GetItem(0).GetTurno(), copia.get());

  // The source's movement must also still point to the source, which shows that Assign copied it
  // rather than taking it over.
  copia.reset();  // freeing the copy leaves the source's till alone
  EXPECT_EQ(origen->Caja->NOMBRE, "Barra");
  EXPECT_EQ(origen->MovimientosCaja->GetItem(0).GetTurno(), origen.get());
}

}  // namespace
