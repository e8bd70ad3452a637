#include "platform/memory_budget.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/waits_behind.h"

namespace {

constexpr uint64_t kMB = 1 << 20;

// Waits, without a time assumption, until `condition` holds.
template <class F>
void Esperar(F condition) {
  while (!condition()) std::this_thread::yield();
}

// A call of its own thread that reserves `bytes` and holds them until `salir`.
struct Llamada {
  Llamada(MemoryBudget& budget, uint64_t bytes, const std::atomic<bool>& salir)
      : hilo([&budget, bytes, &salir, this] {
          const MemoryBudget::Call call(budget);
          budget.Reserve(bytes);
          dentro = true;
          Esperar([&] { return salir.load(); });
        }) {}
  ~Llamada() { hilo.join(); }
  std::atomic<bool> dentro{false};
  std::thread hilo;
};

TEST(MemoryBudget, SharesThatFitGoAtOnceAndTheRestWaitForRoom) {
  MemoryBudget budget;
  budget.SetLimit(100 * kMB);
  {
    // Outside a call nothing is reserved.
    budget.Reserve(500 * kMB);
    EXPECT_EQ(budget.reserved(), 0u);
  }
  std::atomic<bool> salirPrimera{false}, salirResto{false};
  auto primera = std::make_unique<Llamada>(budget, 70 * kMB, salirPrimera);
  Esperar([&] { return primera->dentro.load(); });
  // A small share goes in though it does not fit; a large one waits.
  Llamada pequena(budget, kMB / 2, salirResto);
  Esperar([&] { return pequena.dentro.load(); });
  Llamada grande(budget, 40 * kMB, salirResto);
  Esperar([&] { return budget.waiting() == 1; });
  // A later large one waits behind it even though it would fit.
  Llamada siguiente(budget, 20 * kMB, salirResto);
  Esperar([&] { return budget.waiting() == 2; });
  EXPECT_FALSE(grande.dentro.load());
  EXPECT_FALSE(siguiente.dentro.load());
  salirPrimera = true;
  primera.reset();
  Esperar([&] { return grande.dentro.load() && siguiente.dentro.load(); });
  EXPECT_EQ(budget.reserved(), 40 * kMB + 20 * kMB + kMB / 2);
  salirResto = true;
}

TEST(MemoryBudget, ACallAloneAlwaysGoesAndACallHoldingAShareNeverWaitsForMore) {
  MemoryBudget budget;
  budget.SetLimit(100 * kMB);
  {
    const MemoryBudget::Call call(budget);
    budget.Reserve(300 * kMB);  // more than the whole budget: the call's share is the budget
    EXPECT_EQ(budget.reserved(), 100 * kMB);
  }
  EXPECT_EQ(budget.reserved(), 0u);
  std::atomic<bool> salir{false};
  Llamada otra(budget, 60 * kMB, salir);
  Esperar([&] { return otra.dentro.load(); });
  std::atomic<int> esperas{0};
  budget.SetWaitHook([&](const std::function<void()>& espera) {
    ++esperas;
    espera();
  });
  {
    const MemoryBudget::Call call(budget);
    budget.Reserve(30 * kMB);
    {
      const MemoryBudget::Call dentro(budget);  // the same call: one share
      budget.Reserve(30 * kMB);  // past the limit, but the call holds a share already
    }
    EXPECT_EQ(budget.reserved(), 120 * kMB);
  }
  EXPECT_EQ(esperas.load(), 0);
  EXPECT_EQ(budget.reserved(), 60 * kMB);
  // A call that must wait waits through the hook.
  std::atomic<bool> dentro{false};
  std::thread espera([&] {
    const MemoryBudget::Call call(budget);
    budget.Reserve(50 * kMB);
    dentro = true;
  });
  Esperar([&] { return esperas.load() == 1; });
  EXPECT_FALSE(dentro.load());
  salir = true;
  espera.join();
  EXPECT_TRUE(dentro.load());
}

// A call that can run again and holds a share already (a small one, of the request it read) does
// not take a large one past the limit: it gives its share back, waits for both together holding
// nothing, and its next run finds them its own.
TEST(MemoryBudget, ACallThatCanRunAgainWaitsForItsWholeShareHoldingNone) {
  MemoryBudget budget;
  budget.SetLimit(100 * kMB);
  std::atomic<bool> salir{false}, salirOtra{false};
  auto otra = std::make_unique<Llamada>(budget, 70 * kMB, salirOtra);
  Esperar([&] { return otra->dentro.load(); });
  std::atomic<int> corridas{0};
  std::atomic<bool> hecha{false};
  std::thread llamada([&] {
    const MemoryBudget::Call call(budget);
    behind::Rerun rerun;
    for (;;) {
      rerun.WaitNow();
      try {
        ++corridas;
        budget.Reserve(kMB / 2);
        budget.Reserve(40 * kMB);
      } catch (const behind::WaitFirst&) {
      }
      if (!rerun.Asked()) break;
    }
    hecha = true;
    Esperar([&] { return salir.load(); });
  });
  // It waits for its whole share, and holds none of it meanwhile.
  Esperar([&] { return budget.waiting() == 1 || hecha.load(); });
  EXPECT_FALSE(hecha.load()) << "it took the large share past the limit";
  EXPECT_EQ(budget.reserved(), 70 * kMB);
  // Room made, it runs again once and holds its two reservations once.
  salirOtra = true;
  otra.reset();
  Esperar([&] { return hecha.load(); });
  EXPECT_EQ(corridas.load(), 2);
  EXPECT_EQ(budget.reserved(), 40 * kMB + kMB / 2);
  salir = true;
  llamada.join();
  EXPECT_EQ(budget.reserved(), 0u);
}

}  // namespace
