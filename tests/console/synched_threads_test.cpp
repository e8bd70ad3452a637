// The two waits for a worker: without handling input, and with the caller's event loop running.
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "console/synched_threads.h"
#include "consola_fixture.h"

TEST(SynchedThreads, BothWaitsReturnWhenTheJobEndsAndSwallowItsErrors) {
  consola_pruebas::Aplicacion();
  // The job writes this flag from the worker thread while the test owns it, hence the atomic.
  std::atomic<bool> hilos_distintos{false};
  const auto principal = std::this_thread::get_id();
  RunInWaitThread([&] { hilos_distintos = std::this_thread::get_id() != principal; });
  EXPECT_TRUE(hilos_distintos);
  // An exception that got out of the wait would fail the test here, so reaching the next line is
  // the check.
  RunInWaitThread([] { throw std::runtime_error("falla"); });

  QThread* ranura = nullptr;
  RunInWaitThreadPumping(ranura, [] {});
  EXPECT_EQ(ranura, nullptr);
  RunInWaitThreadPumping(ranura, [] { throw std::runtime_error("falla"); });
  EXPECT_EQ(ranura, nullptr);
}

TEST(SynchedThreads, OnlyThePumpingWaitLetsTimersFire) {
  consola_pruebas::Aplicacion();
  int disparos = 0;
  QTimer t;
  t.setInterval(20);
  QObject::connect(&t, &QTimer::timeout, [&] { ++disparos; });
  t.start();
  auto trabajo = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };

  // A 300 ms job spans about fifteen ticks of 20 ms, yet the count stays at zero because this
  // thread handles no events while it waits.
  RunInWaitThread(trabajo);
  EXPECT_EQ(disparos, 0);

  QThread* ranura = nullptr;
  bool ranuraDuranteLaEspera = false;
  // Fires 50 ms into the 300 ms job, so it reads the slot while the worker is still running.
  QTimer::singleShot(50, [&] { ranuraDuranteLaEspera = ranura != nullptr; });
  RunInWaitThreadPumping(ranura, trabajo);
  EXPECT_GT(disparos, 3);
  EXPECT_TRUE(ranuraDuranteLaEspera);
  EXPECT_EQ(ranura, nullptr);
}
