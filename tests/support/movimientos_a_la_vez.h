// Several tills moving one stored amount (a balance, a used amount, a served quantity) at the same
// moment, each on an attachment of its own to one test database: the check that every movement
// committed changed its row and counts once.
//
//   const auto r = MoverALaVez(tdb, 100, [&](int caja, db::Database& conexion, int n) {
//     db::Transaction tr(conexion);
//     ...
//     const bool conFila = objeto.Mover(s, 1) == 1;
//     tr.Commit();
//     return conFila;
//   });
//   EXPECT_EQ(r.sinFila, 0);
//   EXPECT_EQ(Guardado(), inicial + r.guardados);
#pragma once

#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/database.h"
#include "support/test_database.h"

namespace testing_support {

// What the tills did: the movements they committed, those of them whose update changed no row,
// and the movements refused with an exception (rolled back: nothing of them is stored).
struct MovimientosDeCajas {
  int guardados = 0;
  int sinFila = 0;
  int fallos = 0;
  std::string primerFallo;  // the first refusal's message
};

// Runs `cajas` tills at once, each on a thread of its own: till `caja` gets its mover from
// `abrir(caja)` (an attachment, a session) and, once all have one, they start together, each
// calling its mover for n = 0 .. porCaja-1. A call makes one movement in a transaction of its own,
// commits it and answers whether every update it ran changed its row; an exception counts as a
// refused movement and the till goes on. A till that cannot open has all its movements refused.
inline MovimientosDeCajas MoverALaVez(int cajas, int porCaja,
                                      const std::function<std::function<bool(int n)>(int caja)>& abrir) {
  MovimientosDeCajas r;
  std::mutex m;
  std::latch salida(cajas);
  auto fallo = [&](const std::exception& e, int cuantos) {
    std::lock_guard lock(m);
    r.fallos += cuantos;
    if (r.primerFallo.empty()) r.primerFallo = e.what();
  };
  auto caja = [&](int i) {
    std::function<bool(int)> mover;
    try {
      mover = abrir(i);
    } catch (const std::exception& e) {
      fallo(e, porCaja);
    }
    salida.arrive_and_wait();
    if (!mover) return;
    for (int n = 0; n < porCaja; ++n) {
      try {
        const bool conFila = mover(n);
        std::lock_guard lock(m);
        ++r.guardados;
        if (!conFila) ++r.sinFila;
      } catch (const std::exception& e) {
        fallo(e, 1);
      }
    }
  };
  std::vector<std::thread> hilos;
  for (int i = 0; i < cajas; ++i) hilos.emplace_back(caja, i);
  for (auto& h : hilos) h.join();
  return r;
}

// The same with each till on an attachment of its own to `tdb`'s file: till `caja` calls
// `mover(caja, conexion, n)`.
inline MovimientosDeCajas MoverALaVez(TestDatabase& tdb, int porCaja,
                                      const std::function<bool(int caja, db::Database& conexion, int n)>& mover,
                                      int cajas = 4) {
  return MoverALaVez(cajas, porCaja, [&](int caja) -> std::function<bool(int)> {
    std::shared_ptr<db::Database> conexion = tdb.AttachAgain();
    return [&mover, caja, conexion](int n) { return mover(caja, *conexion, n); };
  });
}

}  // namespace testing_support
