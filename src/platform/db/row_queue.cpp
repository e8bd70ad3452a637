#include "platform/db/row_queue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/caller_watch.h"
#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/fb_internal.h"
#include "platform/waits_behind.h"

namespace db {
namespace {

// One call waiting for its turn: woken alone when the turn is its own.
struct Waiter {
  std::condition_variable turn;
};

// The queue of one row: waiting calls in arrival order and the thread at the head.
struct Queue {
  std::mutex mutex;
  std::deque<Waiter*> waiting;
  std::thread::id holder;
  int held = 0;  // the holder's places (one per transaction of that thread that queued)

  // REQUIRES: mutex held. Tells the first waiter, if any, that the row may be its turn; the others
  // sleep on, so a hand-over wakes one thread rather than every waiter.
  void WakeHead() {
    if (held == 0 && !waiting.empty()) waiting.front()->turn.notify_one();
  }
};

Queue& QueueOf(const std::string& key) {
  static std::mutex mutex;
  // Rows are few (the series of each working database) and live as long as the process.
  static std::map<std::string, std::unique_ptr<Queue>> queues;
  std::lock_guard lock(mutex);
  auto& q = queues[key];
  if (!q) q = std::make_unique<Queue>();
  return *q;
}

void Leave(Queue& q) noexcept {
  std::lock_guard lock(q.mutex);
  if (q.holder == std::this_thread::get_id()) behind::Left();
  if (--q.held == 0) {
    q.holder = {};
    q.WakeHead();
  }
}

}  // namespace

void QueueForRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait) {
  // The caller is about to write the row: its transaction becomes a writing one before the turn
  // is taken, so that the disk write of that start is not done while others wait for the row.
  fb::WritableTransactionOf(transaction);
  Queue& q = QueueOf(transaction.database().settings().database + '\n' + std::string(row));
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(q.mutex);
  if (q.held > 0 && q.holder == me) {
    ++q.held;
  } else if (q.held == 0 && q.waiting.empty()) {
    q.holder = me;
    ++q.held;
  } else {
    // A wait behind another call (its place is not counted meanwhile), which ends early when
    // the call's device goes.
    Waiter self;
    q.waiting.push_back(&self);
    lock.unlock();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool ours = false;
    behind::Wait([&] {
      std::unique_lock relock(q.mutex);
      ours = caller::WaitUntil(self.turn, relock, deadline, [&] { return q.held == 0 && q.waiting.front() == &self; });
      if (ours) {
        q.waiting.pop_front();
        q.holder = me;
        ++q.held;
        return;
      }
      std::erase(q.waiting, &self);
      // The head may have been this call: the next one must hear it is theirs now.
      q.WakeHead();
    }, behind::Kind::Row);
    if (!ours) {
      caller::StayOrLeave();
      throw Error("lock conflict: " + std::string(row) + " stayed taken for " + std::to_string(wait.count()) + " ms",
                  isc_lock_conflict);
    }
    lock.lock();
  }
  behind::Took();
  lock.unlock();
  transaction.HoldUntilEnd(std::shared_ptr<void>(&q, [](void* p) { Leave(*static_cast<Queue*>(p)); }));
}

}  // namespace db
