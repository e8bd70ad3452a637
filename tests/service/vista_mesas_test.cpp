// What each device last saw of each parked table: the judgement of a copy by it, the note tied to
// the transaction of its change and settled by that transaction's end, and the notes kept by the
// store the service is given.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "service/vista_mesas.h"
#include "support/test_database.h"

namespace {

using Juicio = TVistaMesas::Juicio;
using Nota = TVistaMesas::Nota;

// A settled note of state `estado`.
Nota Fija(const char* estado) {
  Nota nota;
  nota.estado = estado;
  return nota;
}

// The header's committed version, for a judgement that must not need it.
int64_t NuncaLeida() {
  ADD_FAILURE() << "a settled note needs no version";
  return 0;
}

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
    if (*c.visto) vistas.Anotar(siete, "tab3", Fija(c.visto));
    vistas.Anotar(ocho, c.dispositivo, Fija("B"));  // another table's note says nothing of this one
    vistas.Anotar(siete, "tab1", Fija("B"));         // nor another device's
    EXPECT_EQ(vistas.Juzgar(siete, c.dispositivo, "B", NuncaLeida), c.juicio);
  }
}

// A note tied to its change (transaction 20, the header committed at version 10 before it; the
// device saw "A" before) read against the header's version as last committed: the change
// committed, it never did (a kill between the note and the commit), or another writer has
// written the header since, so that which came first is not known.
TEST(VistaMesas, ANoteStandsOnlyWhenItsChangeCommitted) {
  const struct {
    const char* como;
    const char* previa;
    int64_t confirmada;
    const char* vigente;
  } casos[] = {
      {"its change committed", "A", 20, "B"},
      {"its change never committed", "A", 10, "A"},
      {"its change never committed, nothing seen before", "", 10, ""},
      {"the header written by another since", "A", 30, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const Nota nota{"B", 20, 10, c.previa};
    EXPECT_EQ(Nota::Leer(nota.Texto()).Vigente(c.confirmada), c.vigente) << "as the store keeps it";
    TRecuerdoMesas recuerdo;
    TVistaMesas vistas(recuerdo);
    const TMesaVista siete{"casa", 7, 1};
    vistas.Anotar(siete, "tab3", nota);
    const Juicio juicio = vistas.Juzgar(siete, "tab3", "A", [&] { return c.confirmada; });
    EXPECT_EQ(juicio, *c.vigente == 0 ? Juicio::SinNota : std::string(c.vigente) == "A" ? Juicio::AlDia : Juicio::Atrasada);
  }
}

// A note written settles the other devices' notes on the table by the header's version committed
// before its own change: one whose change committed keeps its state, one whose change never did
// goes back to the state before it, and one that cannot be told goes. Once the table leaves,
// nothing is kept of it for any device.
TEST(VistaMesas, ANoteSettlesTheOthersAndATableThatLeftIsForgotten) {
  const TMesaVista siete{"casa", 7, 1};
  TRecuerdoMesas recuerdo;
  TVistaMesas vistas(recuerdo);
  vistas.Anotar(siete, "tab3", Nota{"B", 20, 10, "A"});  // committed: the header stood at 20
  vistas.Anotar(siete, "tab4", Nota{"C", 15, 20, "B"});  // never committed
  vistas.Anotar(siete, "tab5", Nota{"D", 16, 12, "A"});  // not known
  vistas.Anotar(siete, "tab6", Fija("A"));
  vistas.Anotar(siete, "tab1", Nota{"E", 30, 20, "B"});
  EXPECT_EQ(vistas.NotaDe(siete, "tab3")->Texto(), "B");
  EXPECT_EQ(vistas.NotaDe(siete, "tab4")->Texto(), "B");
  EXPECT_FALSE(vistas.TieneNota(siete, "tab5"));
  EXPECT_EQ(vistas.NotaDe(siete, "tab6")->Texto(), "A");
  EXPECT_EQ(vistas.NotaDe(siete, "tab1")->cambio, 30) << "its own is settled by its transaction's end";
  vistas.Olvidar(siete);
  for (const char* d : {"tab1", "tab3", "tab4", "tab6"}) EXPECT_FALSE(vistas.TieneNota(siete, d)) << d;
}

// The judgement is the store's: a service started again over the store the last one wrote in its
// data folder judges a copy as the last one would, a note whose change never committed included.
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
    vistas.Anotar(siete, "tab3", Fija("A"));
    vistas.Anotar(siete, "tab4", Nota{"B", 20, 10, "A"});
  }
  auto recuerdo = abrir();
  TVistaMesas otra(*recuerdo);
  EXPECT_EQ(otra.Juzgar(siete, "tab3", "A", NuncaLeida), Juicio::AlDia);
  EXPECT_EQ(otra.Juzgar(siete, "tab3", "B", NuncaLeida), Juicio::Atrasada);
  EXPECT_EQ(otra.Juzgar(siete, "tab4", "A", [] { return int64_t{10}; }), Juicio::AlDia) << "its change never committed";
}

}  // namespace
