// Retrying a statement that met a row another transaction holds. A failed update changes nothing
// and leaves the transaction usable, so it can run again once the other transaction has ended,
// which at a till is a matter of milliseconds.
#pragma once

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/db/database.h"
#include "platform/db/error.h"

namespace db {

// How long a statement waits, all retries together, for a row another transaction holds.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// Runs `statement` and returns its result. On a lock conflict it waits a short, varied moment and
// runs it again, for up to `wait` in all. Rethrows at once any other error and, under snapshot
// isolation (where a conflict never clears), the conflict too; rethrows the last conflict once
// `wait` has passed. REQUIRES: `statement` runs on `transaction`.
template <class F>
auto RetryIfLocked(Transaction& transaction, F&& statement, std::chrono::milliseconds wait = kLockWait)
    -> decltype(statement()) {
  const bool canRetry = transaction.options().isolation != Transaction::Isolation::Snapshot;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  thread_local std::minstd_rand jitter(
      static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  for (;;) {
    try {
      return statement();
    } catch (const Error& e) {
      if (!e.IsLockConflict() || !canRetry || std::chrono::steady_clock::now() >= deadline) throw;
    }
    // Varied, so two tills retrying at once do not meet again in step.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + jitter() % 1800));
  }
}

// Runs `update`, a relative update of one row that exists, and returns the rows it changed. It
// retries lock conflicts as RetryIfLocked does. Under several tills at once the engine may also
// pass over the row another transaction was changing and report that nothing changed: while
// `exists` still finds the row, the update runs again, for up to `wait` in all. REQUIRES:
// `update` runs on `transaction` and returns the rows it changed.
template <class F, class E>
int UpdateExistingRow(Transaction& transaction, F&& update, E&& exists, std::chrono::milliseconds wait = kLockWait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int rows = RetryIfLocked(transaction, update, wait);
    if (rows != 0 || std::chrono::steady_clock::now() >= deadline || !exists()) return rows;
    std::this_thread::yield();
  }
}

}  // namespace db
