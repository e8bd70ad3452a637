#include "service/plazas_bd.h"

#include <atomic>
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

// A call that gives its place back for a while lets a waiting call in, and when it takes a place
// again it waits like any other call.
TEST(PlazasBD, APlaceGivenBackLetsAnotherCallInAndIsTakenAgainWhenFree) {
  TPlazasBD plazas(1);
  TPlazasBD::Plaza propia = plazas.Tomar();
  EXPECT_TRUE(propia.Sola());
  {
    TPlazasBD::Plaza anidada = plazas.Tomar();
    EXPECT_FALSE(anidada.Sola());  // it took no place
    EXPECT_FALSE(propia.Sola());   // another holder on the thread counts on it
  }
  std::atomic<bool> dentro{false}, salir{false};
  propia.Devolver();
  std::thread otra([&] {
    TPlazasBD::Plaza p = plazas.Tomar();
    dentro = true;
    Esperar([&] { return salir.load(); });
  });
  Esperar([&] { return dentro.load(); });
  std::thread vuelta([&] { propia.Retomar(); });
  Esperar([&] { return plazas.esperando() == 1; });
  salir = true;
  otra.join();
  vuelta.join();
  EXPECT_EQ(plazas.ocupadas(), 1);
  EXPECT_EQ(plazas.esperando(), 0);
}

}  // namespace
