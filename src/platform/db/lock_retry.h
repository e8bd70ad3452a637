// Retrying a statement that met a row another transaction holds. A failed update changes nothing
// and leaves the transaction usable, so it can run again once the other transaction has ended,
// which at a till is a matter of milliseconds.
//
// Read committed, the engine reports a row that another transaction erased or changed and
// committed while a statement waited for it in one of three ways: a lock conflict, nothing
// changed, or the statement failing with Error::IsRowPassedOver ("no current record for fetch
// operation", "cannot update erased record"). Each leaves the statement undone, and running it
// again meets what was committed. The statements that meet rows others erase go through here:
//   - RetryIfLocked: a device's
//     hold on a parked table (the take's UPDATE, the guard's SELECT ... WITH LOCK, the lock that
//     ties a device's note to its change: THuellaAparcado::Marcar), the next
//     number of a till's print copy (its SELECT ... WITH LOCK, and the delete of the lines an
//     earlier copy left under that number), a print copy's delete, the served
//     and ordered amounts of a source line, the release of each note an invoice held
//     (factura_almacen::LiberarNotas);
//   - UpdateExistingRow / ExecuteOnExistingRow: a row's hold and the guarded write of a copy
//     (db::Retener, db::EscribirSiSigue: a back-office document's version, a due date, a write
//     from a copy that names what it expects); relative updates of one row (series, customers,
//     collections, hotel charges, stock lines, orders, a version-checked store); the stock
//     settings an article's or breakdown's store writes on a stock row a till's sale holds or
//     another store removes (TAlmacen::UpdateStockArticulo, TStock::UpdateMinMax);
//   - RemoveUntilNoneLeft: deletes that must leave nothing (a print copy).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/filas_retenidas.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"

namespace db {

// How long a statement waits, all retries together, for a row another transaction holds.
inline constexpr std::chrono::milliseconds kLockWait{2000};

namespace detail {

// RetryIfLocked, with rows passed over run again only when `rowsPassedOver`.
template <class F>
auto Retry(Transaction& transaction, F&& statement, std::chrono::milliseconds wait, bool rowsPassedOver)
    -> decltype(statement()) {
  const bool canRetry = transaction.options().isolation != Transaction::Isolation::Snapshot;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Said while the statement waits for the row, with the transaction that holds it.
  std::optional<EsperandoFila> esperando;
  thread_local std::minstd_rand jitter(
      static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  for (;;) {
    bool passedOver = false;
    try {
      return statement();
    } catch (const Error& e) {
      passedOver = rowsPassedOver && e.IsRowPassedOver();
      if (!(e.IsLockConflict() || passedOver) || !canRetry || std::chrono::steady_clock::now() >= deadline) throw;
      if (!passedOver && !esperando) esperando.emplace(transaction.database(), e);
    }
    // The transaction that erased the row has committed: what it left is there to meet at once.
    if (passedOver) continue;
    // Varied, so two tills retrying at once do not meet again in step.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + jitter() % 1800));
  }
}

}  // namespace detail

// Runs `statement` and returns its result. On a lock conflict it waits a short, varied moment and
// runs it again; a statement that failed as passed over a row (Error::IsRowPassedOver) runs again
// at once over what the other transaction committed; both for up to `wait` in all. Rethrows at
// once any other error and, under snapshot isolation (where neither ever clears), these too;
// rethrows the last once `wait` has passed. REQUIRES: `statement` runs on `transaction`, and
// running it again after it failed does what one run does.
template <class F>
auto RetryIfLocked(Transaction& transaction, F&& statement, std::chrono::milliseconds wait = kLockWait)
    -> decltype(statement()) {
  return detail::Retry(transaction, std::forward<F>(statement), wait, true);
}

// Runs `update`, a relative update of one row that exists, and returns the rows it changed. It
// retries lock conflicts as RetryIfLocked does. Under several tills at once the engine may also
// pass over the row another transaction was changing, and either report that nothing changed or
// fail with Error::IsRowPassedOver: while `exists` still finds the row, the update runs again, for
// up to `wait` in all (then the 0 or the error stands). A row passed over that `exists` no longer
// finds was removed meanwhile: the update changed nothing, and answers 0 as for a row that was
// never there. REQUIRES: `update` runs on `transaction` and returns the rows it changed.
template <class F, class E>
int UpdateExistingRow(Transaction& transaction, F&& update, E&& exists, std::chrono::milliseconds wait = kLockWait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    try {
      // A row passed over is asked about here, not run again blindly: it may be gone.
      const int rows = detail::Retry(transaction, update, wait, false);
      if (rows != 0 || std::chrono::steady_clock::now() >= deadline || !exists()) return rows;
    } catch (const Error& e) {
      if (!e.IsRowPassedOver()) throw;
      if (!exists()) return 0;
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::yield();
  }
}

// Runs `remove`, statements that leave nothing of what they reach when they work (deletes), each
// retrying lock conflicts as RetryIfLocked does, until `left()`, a read on the same transaction,
// finds none of it. As with UpdateExistingRow, the engine may pass over a row another transaction
// holds, reporting it removed or failing with Error::IsRowPassedOver: while `left()` still finds
// something, `remove` runs again after a short pause, for up to `wait` in all. True when nothing
// is left, false when something still is once `wait` has passed. Rethrows any other error.
// REQUIRES: `remove` and `left` run on one transaction; `remove` retries its own lock conflicts.
template <class F, class L>
bool RemoveUntilNoneLeft(F&& remove, L&& left, std::chrono::milliseconds wait = kLockWait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    try {
      remove();
    } catch (const Error& e) {
      if (!e.IsRowPassedOver()) throw;
    }
    if (!left()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The transaction that holds it ends within milliseconds; the engine is not asked again meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

// UpdateExistingRow for `update`, a statement whose SQL and parameters are set: runs it and
// returns the rows it changed, leaving open any rows it returns. The row is there while
// `existsSql`, a select whose parameters take the values of `update`'s of the same names, returns
// a row on the same transaction. Where no row matches, the update's 0 stands.
inline int ExecuteOnExistingRow(Statement& update, std::string_view existsSql,
                                std::chrono::milliseconds wait = kLockWait) {
  return UpdateExistingRow(
      update.transaction(),
      [&] {
        update.ExecQuery();
        return update.RowsAffected();
      },
      [&] {
        Query q(update.transaction());
        q.SetSql(existsSql);
        for (int i = 0; i < q.ParamCount(); ++i) q.Params(i) = update.ParamByName(q.Params(i).name()).value();
        return AnyRow(q);
      },
      wait);
}

}  // namespace db
