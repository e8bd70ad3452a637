// Several tills numbering documents at the same moment, each on an attachment of its own to one
// test database: the check that no two of them ever take the same number.
//
//   const auto r = NumerarALaVez(tdb, 25, [&](int caja, db::Database& conexion, int n) {
//     db::Transaction tr(conexion);
//     ...
//     tr.Commit();
//     return std::optional<int>(numero);
//   });
//   EXPECT_EQ(r.fallos, 0) << r.primerFallo;
//   EXPECT_EQ(r.Repetidos(), std::vector<int>{});
#pragma once

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/database.h"
#include "support/test_database.h"

namespace testing_support {

// What the tills took: every number kept, of all tills, in ascending order, how many each till
// kept, and the attempts that failed with an exception.
struct NumerosDeCajas {
  std::vector<int> numeros;
  std::vector<int> guardados;  // per till
  int fallos = 0;
  std::string primerFallo;  // the first failure's message

  // The numbers taken more than once (each named once); empty when none was.
  std::vector<int> Repetidos() const {
    std::vector<int> out;
    for (size_t i = 1; i < numeros.size(); ++i)
      if (numeros[i] == numeros[i - 1] && (out.empty() || out.back() != numeros[i]))
        out.push_back(numeros[i]);
    return out;
  }
};

// Runs `cajas` tills at once: each attaches to `tdb`'s file, and once all have attached they start
// together, till `caja` calling `numerar(caja, conexion, n)` for n = 0 .. porCaja-1. A call gives
// the number it kept, or nothing when it gave its document up on purpose; an exception counts
// as a failed attempt and the till goes on with the next one.
inline NumerosDeCajas NumerarALaVez(
    TestDatabase& tdb, int porCaja,
    const std::function<std::optional<int>(int caja, db::Database& conexion, int n)>& numerar,
    int cajas = 2) {
  NumerosDeCajas r;
  r.guardados.assign(cajas, 0);
  std::mutex m;
  std::latch salida(cajas);
  auto caja = [&](int i) {
    std::unique_ptr<db::Database> conexion;
    try {
      conexion = tdb.AttachAgain();
    } catch (const std::exception& e) {
      std::lock_guard lock(m);
      r.fallos += porCaja;
      if (r.primerFallo.empty()) r.primerFallo = e.what();
    }
    salida.arrive_and_wait();
    if (!conexion) return;
    for (int n = 0; n < porCaja; ++n) {
      try {
        const std::optional<int> numero = numerar(i, *conexion, n);
        std::lock_guard lock(m);
        if (numero) {
          r.numeros.push_back(*numero);
          ++r.guardados[i];
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(m);
        ++r.fallos;
        if (r.primerFallo.empty()) r.primerFallo = e.what();
      }
    }
  };
  std::vector<std::thread> hilos;
  for (int i = 0; i < cajas; ++i) hilos.emplace_back(caja, i);
  for (auto& h : hilos) h.join();
  std::sort(r.numeros.begin(), r.numeros.end());
  return r;
}

}  // namespace testing_support
