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

}  // namespace
