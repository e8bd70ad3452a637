// Retrying a single statement that met a row another till's transaction holds. A failed update
// changes nothing and leaves the transaction usable, so it can run again once the other
// transaction has ended, which at a till is a matter of milliseconds.
#pragma once

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/db/database.h"
#include "platform/db/error.h"

// Runs `sentencia` and returns its result; on a lock conflict it waits a moment and runs it
// again, for up to `espera`. Under snapshot isolation a conflict never clears, so it is rethrown
// at once, as is any other error and the last conflict once `espera` has passed.
template <class F>
auto ReintentarSiBloqueado(db::Transaction& tr, std::chrono::milliseconds espera, F&& sentencia)
    -> decltype(sentencia()) {
  const bool puedeReintentar = tr.options().isolation != db::Transaction::Isolation::Snapshot;
  const auto limite = std::chrono::steady_clock::now() + espera;
  thread_local std::minstd_rand azar(
      static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  for (;;) {
    try {
      return sentencia();
    } catch (const db::Error& e) {
      if (!e.IsLockConflict() || !puedeReintentar || std::chrono::steady_clock::now() >= limite)
        throw;
    }
    // A short, varied pause, so two tills retrying at once do not meet again in step.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + azar() % 1800));
  }
}
