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
  int held = 0;       // the holder's places (one per transaction of that thread that queued)
  bool kept = false;  // one of them is kept for the holder's next run (behind::Rerun)

  // REQUIRES: mutex held. Tells the first waiter, if any, that the row may be its turn; the others
  // sleep on, so a hand-over wakes one thread rather than every waiter.
  void WakeHead() {
    if (held == 0 && !waiting.empty()) waiting.front()->turn.notify_one();
  }
};

std::mutex gQueuesMutex;
// Only the queues in use: a row's entry goes when no call holds its turn or waits for it, so rows
// named once (a new customer's) leave nothing behind.
std::map<std::string, std::weak_ptr<Queue>> gQueues;

std::shared_ptr<Queue> QueueOf(const std::string& key) {
  std::lock_guard lock(gQueuesMutex);
  std::weak_ptr<Queue>& entry = gQueues[key];
  if (std::shared_ptr<Queue> q = entry.lock()) return q;
  std::shared_ptr<Queue> q(new Queue, [key](Queue* gone) {
    {
      std::lock_guard relock(gQueuesMutex);
      const auto it = gQueues.find(key);
      if (it != gQueues.end() && it->second.expired()) gQueues.erase(it);
    }
    delete gone;
  });
  entry = q;
  return q;
}

void Leave(Queue& q) noexcept {
  std::lock_guard lock(q.mutex);
  if (q.holder == std::this_thread::get_id()) behind::Left();
  if (--q.held == 0) {
    q.holder = {};
    q.WakeHead();
  }
}

[[noreturn]] void TurnNotCome(std::string_view row, std::chrono::milliseconds wait) {
  caller::StayOrLeave();
  throw Error("lock conflict: " + std::string(row) + " stayed taken for " + std::to_string(wait.count()) + " ms",
              isc_lock_conflict);
}

// Waits in `q` until the calling thread is at its head, and takes the turn. Returns false when
// `wait` passed or the call's device went first, leaving the queue as it was. REQUIRES: `lock`
// holds q.mutex, and the thread does not hold the turn.
bool WaitForTurn(Queue& q, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds wait) {
  const auto me = std::this_thread::get_id();
  if (q.held == 0 && q.waiting.empty()) {
    q.holder = me;
    ++q.held;
    return true;
  }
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
  lock.lock();
  return ours;
}

}  // namespace

size_t RowQueuesInUse() {
  std::lock_guard lock(gQueuesMutex);
  return gQueues.size();
}

void QueueForRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait) {
  // The caller is about to write the row: its transaction becomes a writing one before the turn
  // is taken, so that the disk write of that start is not done while others wait for the row.
  fb::WritableTransactionOf(transaction);
  const std::shared_ptr<Queue> q = QueueOf(transaction.database().settings().database + '\n' + std::string(row));
  const auto me = std::this_thread::get_id();
  std::unique_lock lock(q->mutex);
  if (q->held > 0 && q->holder == me && q->kept) {
    // The turn this call waited for before it ran again: the transaction takes it over.
    q->kept = false;
  } else if (q->held > 0 && q->holder == me) {
    ++q->held;
    behind::Took();
  } else if ((q->held > 0 || !q->waiting.empty()) && behind::CanRunAgain()) {
    // The call gives up its place and attachment, waits for the row's turn holding nothing, and
    // runs again with the turn kept for it.
    lock.unlock();
    behind::RunAgainAfter([q, wait, name = std::string(row)]() -> behind::Release {
      std::unique_lock relock(q->mutex);
      if (!WaitForTurn(*q, relock, wait)) TurnNotCome(name, wait);
      q->kept = true;
      behind::Took();
      return [q] {
        bool mine = false;
        {
          std::lock_guard again(q->mutex);
          mine = q->kept && q->holder == std::this_thread::get_id();
          if (mine) q->kept = false;
        }
        if (mine) Leave(*q);
      };
    });
  } else {
    // A call that can no longer run again waits keeping its place and attachment: its holder
    // holds its own place, so the row is never held back by the calls waiting for it.
    if (!WaitForTurn(*q, lock, wait)) TurnNotCome(row, wait);
    behind::Took();
  }
  lock.unlock();
  transaction.HoldUntilEnd(std::shared_ptr<void>(q.get(), [q](void*) { Leave(*q); }));
}

}  // namespace db
