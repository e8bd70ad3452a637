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
    const Nota nota{"B", 20, 10, c.previa, {}, {}};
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
  vistas.Anotar(siete, "tab3", Nota{"B", 20, 10, "A", {}, {}});  // committed: the header stood at 20
  vistas.Anotar(siete, "tab4", Nota{"C", 15, 20, "B", {}, {}});  // never committed
  vistas.Anotar(siete, "tab5", Nota{"D", 16, 12, "A", {}, {}});  // not known
  vistas.Anotar(siete, "tab6", Fija("A"));
  vistas.Anotar(siete, "tab1", Nota{"E", 30, 20, "B", {}, {}});
  EXPECT_EQ(vistas.NotaDe(siete, "tab3")->Texto(), "B");
  EXPECT_EQ(vistas.NotaDe(siete, "tab4")->Texto(), "B");
  EXPECT_FALSE(vistas.TieneNota(siete, "tab5"));
  EXPECT_EQ(vistas.NotaDe(siete, "tab6")->Texto(), "A");
  EXPECT_EQ(vistas.NotaDe(siete, "tab1")->cambio, 30) << "its own is settled by its transaction's end";
  vistas.Olvidar(siete);
  for (const char* d : {"tab1", "tab3", "tab4", "tab6"}) EXPECT_FALSE(vistas.TieneNota(siete, d)) << d;
}

// The part that was a device's last write rides with the state of its note: the note's own part
// when its change committed, the one before when it never did, and its own when that is not known
// (its document, stored only by a committed change, tells the caller); a note written for a
// device behind the table or with nothing seen keeps that judgement, and settling by another
// device's note keeps the part as the header says.
TEST(VistaMesas, ThePartThatWasTheDevicesLastWriteRidesWithItsNote) {
  const TMesaVista siete{"casa", 7, 1};
  const struct {
    const char* como;
    Nota nota;
    int64_t confirmada;
    const char* parte;   // UltimaParte
    Juicio juicio;       // of a copy against the table's state "B"
    const char* asentada;  // the note's text once another device's note (header at `confirmada`) settles it
  } casos[] = {
      {"a part paid from the table as it stood, committed", {"B", 20, 10, "A", "T1/5", "T1/4"}, 20, "T1/5",
       Juicio::AlDia, "B@T1/5"},
      {"a part never committed: the one before", {"B", 20, 10, "A", "T1/5", "T1/4"}, 10, "T1/4", Juicio::Atrasada,
       "A@T1/4"},
      {"not known: its own, for its document to tell", {"B", 20, 10, "A", "T1/5", "T1/4"}, 30, "T1/5",
       Juicio::SinNota, "@T1/5"},
      {"a later write never committed: the part before it", {"B", 21, 20, "B", "", "F2/3"}, 20, "F2/3", Juicio::AlDia,
       "B@F2/3"},
      {"a later write committed: no part", {"B", 21, 20, "B", "", "F2/3"}, 21, "", Juicio::AlDia, "B"},
      {"a later write not known: no part", {"B", 21, 20, "B", "", "F2/3"}, 30, "", Juicio::SinNota, nullptr},
      {"a part from a device behind the table", {"A", 20, 10, "A", "T1/5", ""}, 20, "T1/5", Juicio::Atrasada,
       "A@T1/5"},
      {"a part from a device with nothing seen", {"", 20, 10, "", "T1/5", ""}, 20, "T1/5", Juicio::SinNota, "@T1/5"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const auto confirmada = [&] { return c.confirmada; };
    TRecuerdoMesas recuerdo;
    TVistaMesas vistas(recuerdo);
    vistas.Anotar(siete, "tab3", c.nota);
    EXPECT_EQ(Nota::Leer(c.nota.Texto()).Texto(), c.nota.Texto()) << "as the store keeps it";
    EXPECT_EQ(vistas.UltimaParte(siete, "tab3", confirmada), c.parte);
    EXPECT_EQ(vistas.Juzgar(siete, "tab3", "B", confirmada), c.juicio);
    vistas.Anotar(siete, "tab1", Nota{"C", 40, c.confirmada, "B", {}, {}});
    const std::optional<Nota> asentada = vistas.NotaDe(siete, "tab3");
    EXPECT_EQ(asentada ? asentada->Texto() : "(none)", c.asentada ? c.asentada : "(none)");
    if (asentada) {
      EXPECT_EQ(vistas.UltimaParte(siete, "tab3", NuncaLeida), c.parte);
    }
  }
  // A note of the form kept before parts were noted names none.
  EXPECT_EQ(Nota::Leer("20:10:A:B").Vigente(20), "B");
  EXPECT_EQ(Nota::Leer("20:10:A:B").ParteVigente(10), "");
  EXPECT_EQ(TVistaMesas::Parte(true, 2, 3), "F2/3");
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
    vistas.Anotar(siete, "tab4", Nota{"B", 20, 10, "A", {}, {}});
  }
  auto recuerdo = abrir();
  TVistaMesas otra(*recuerdo);
  EXPECT_EQ(otra.Juzgar(siete, "tab3", "A", NuncaLeida), Juicio::AlDia);
  EXPECT_EQ(otra.Juzgar(siete, "tab3", "B", NuncaLeida), Juicio::Atrasada);
  EXPECT_EQ(otra.Juzgar(siete, "tab4", "A", [] { return int64_t{10}; }), Juicio::AlDia) << "its change never committed";
}

}  // namespace
