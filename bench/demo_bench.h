// What the benchmarks on the demo restaurant share: the tests' installation made outside a test,
// and a rate measured over a stretch of time.
#pragma once

#include <chrono>
#include <functional>

#include "linea_ordenes.h"
#include "service/instalacion_prueba.h"

namespace bench_support {

class InstalacionDemo : public testing_support::InstalacionPrueba {
 public:
  void TestBody() override {}
  using InstalacionPrueba::SetUp;
  using InstalacionPrueba::TearDown;
  testing_support::TestDatabase& Trabajo() { return *working; }
};

// Runs `f` once unmeasured, then for about `segundos` (less when the benchmark is stopped); the
// runs per second.
inline double PorSegundo(double segundos, const std::function<void()>& f) {
  using Clock = std::chrono::steady_clock;
  f();
  long n = 0;
  const auto inicio = Clock::now();
  double pasado = 0;
  do {
    f();
    ++n;
    pasado = std::chrono::duration<double>(Clock::now() - inicio).count();
  } while (pasado < segundos && !Parado());
  return n / pasado;
}

}  // namespace bench_support
