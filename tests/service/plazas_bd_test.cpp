#include "service/plazas_bd.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Waits, without a time assumption, until `condition` holds.
template <class F>
void Esperar(F condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(PlazasBD, ACallWaitsForAFreePlaceAndAContainerInsideAnotherTakesNone) {
  TPlazasBD plazas(1);
  std::atomic<bool> dentro{false};
  std::thread segunda;
  {
    TPlazasBD::Plaza primera = plazas.Tomar();
    {
      TPlazasBD::Plaza anidada = plazas.Tomar();  // the same call: no second place, no wait
      EXPECT_EQ(plazas.ocupadas(), 1);
    }
    EXPECT_EQ(plazas.ocupadas(), 1);
    segunda = std::thread([&] {
      TPlazasBD::Plaza p = plazas.Tomar();
      dentro = true;
    });
    Esperar([&] { return plazas.esperando() == 1; });
    EXPECT_FALSE(dentro.load());
  }
  segunda.join();
  EXPECT_TRUE(dentro.load());
  EXPECT_EQ(plazas.ocupadas(), 0);
  EXPECT_EQ(plazas.esperando(), 0);
}

}  // namespace

namespace {

// A wait that does no database work gives the call's place to another call, and the call takes a
// place again, waiting for one, before it goes on; a thread without a place gives nothing.
TEST(PlazasBD, APauseLendsTheThreadsPlaceAndTakesOneAgainBeforeItEnds) {
  TPlazasBD plazas(1);
  {
    TPlazasBD::Pausa nada(plazas);  // no place held: nothing to lend
    EXPECT_EQ(plazas.ocupadas(), 0);
  }
  TPlazasBD::Plaza mia = plazas.Tomar();
  std::atomic<bool> otraDentro{false}, soltar{false}, pausaAcabada{false};
  std::thread otra;
  std::thread pausada;
  {
    auto pausa = std::make_unique<TPlazasBD::Pausa>(plazas);
    EXPECT_EQ(plazas.ocupadas(), 0);
    otra = std::thread([&] {
      TPlazasBD::Plaza p = plazas.Tomar();
      otraDentro = true;
      Esperar([&] { return soltar.load(); });
    });
    Esperar([&] { return otraDentro.load(); });
    // The end of the pause waits for the place the other call holds.
    pausada = std::thread([&] {
      pausa.reset();
      pausaAcabada = true;
    });
    Esperar([&] { return plazas.esperando() == 1; });
    EXPECT_FALSE(pausaAcabada.load());
    soltar = true;
    otra.join();
    pausada.join();
  }
  EXPECT_TRUE(pausaAcabada.load());
  EXPECT_EQ(plazas.ocupadas(), 1);
}

}  // namespace
