// What each device last saw of each parked table: the judgement of a copy by it, the note taken
// back when its change is not committed, and the notes kept by the store the service is given.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "service/vista_mesas.h"
#include "support/test_database.h"

namespace {

using Juicio = TVistaMesas::Juicio;

// Each row: the notes put on table 7, and how a copy from "tab3" is judged against the table's
// state "B".
TEST(VistaMesas, ACopyIsJudgedByTheStateItsDeviceLastSaw) {
  const TMesaVista siete{"casa", 7, 1}, ocho{"casa", 8, 1};
  const struct {
    const char* como;
    const char* dispositivo;
    const char* visto;  // noted for "tab3" on table 7 ("" none)
    Juicio juicio;
  } casos[] = {
      {"never handed the table: the rules without a record", "tab3", "", Juicio::SinNota},
      {"saw the table as it stands", "tab3", "B", Juicio::AlDia},
      {"saw an earlier state", "tab3", "A", Juicio::Atrasada},
      {"a device the service cannot tell apart", "", "B", Juicio::SinNota},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    TRecuerdoMesas recuerdo;
    TVistaMesas vistas(recuerdo);
    if (*c.visto) vistas.Anotar(siete, "tab3", c.visto).Confirmar();
    vistas.Anotar(ocho, c.dispositivo, "B").Confirmar();  // another table's note says nothing of this one
    vistas.Anotar(siete, "tab1", "B").Confirmar();         // nor another device's
    EXPECT_EQ(vistas.Juzgar(siete, c.dispositivo, "B"), c.juicio);
  }
}

// A note whose change is not committed goes, and the one it replaced comes back; once the table
// leaves, nothing is kept of it for any device.
TEST(VistaMesas, ANoteNotCommittedGoesAndATableThatLeftIsForgotten) {
  const TMesaVista siete{"casa", 7, 1};
  TRecuerdoMesas recuerdo;
  TVistaMesas vistas(recuerdo);
  vistas.Anotar(siete, "tab3", "A").Confirmar();
  {
    TNotaPrevia nota = vistas.Anotar(siete, "tab3", "B");
    EXPECT_EQ(vistas.Juzgar(siete, "tab3", "B"), Juicio::AlDia);
  }
  EXPECT_EQ(vistas.Juzgar(siete, "tab3", "A"), Juicio::AlDia);
  { TNotaPrevia nota = vistas.Anotar(siete, "tab4", "A"); }
  EXPECT_FALSE(vistas.TieneNota(siete, "tab4"));
  vistas.Anotar(siete, "tab4", "A").Confirmar();
  vistas.Olvidar(siete);
  EXPECT_FALSE(vistas.TieneNota(siete, "tab3"));
  EXPECT_FALSE(vistas.TieneNota(siete, "tab4"));
}

// The judgement is the store's: a service started again over the store the last one wrote in its
// data folder judges a copy as the last one would, and a note whose change was never committed
// is not there after the restart.
TEST(VistaMesas, AServiceStartedAgainOverTheSameStoreJudgesTheSame) {
  const TMesaVista siete{"casa", 7, 1};
  testing_support::TempFolder carpeta;
  const auto abrir = [&] {
    auto r = std::make_unique<TRecuerdoMesas>();
    r->Abrir(carpeta.path().string(), [](const std::string&) {});
    return r;
  };
  {
    auto recuerdo = abrir();
    TVistaMesas vistas(*recuerdo);
    vistas.Anotar(siete, "tab3", "A").Confirmar();
    TNotaPrevia sinConfirmar = vistas.Anotar(siete, "tab4", "A");
    sinConfirmar.Retirar();
  }
  auto recuerdo = abrir();
  TVistaMesas otra(*recuerdo);
  EXPECT_EQ(otra.Juzgar(siete, "tab3", "A"), Juicio::AlDia);
  EXPECT_EQ(otra.Juzgar(siete, "tab3", "B"), Juicio::Atrasada);
  EXPECT_FALSE(otra.TieneNota(siete, "tab4"));
}

}  // namespace
