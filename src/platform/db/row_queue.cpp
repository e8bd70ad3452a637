#include "platform/db/row_queue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/caller_watch.h"
#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/fb_internal.h"
#include "platform/waits_behind.h"

namespace db {
namespace {

// One call waiting for its turn: woken alone when the turn is its own, or, for a call that runs
// again, when it has come to the head of the queue.
struct Waiter {
  std::condition_variable turn;
  bool forHead = false;  // waits for the head of the queue, not for the turn itself
};

// The queue of one row: waiting calls in arrival order and the thread at the head.
struct Queue {
  std::mutex mutex;
  std::deque<Waiter*> waiting;
  std::thread::id holder;
  int held = 0;  // the holder's places (one per transaction of that thread that queued)
  // The waiter at the head whose call runs again meanwhile (behind::Rerun), and its thread: no
  // one passes it, and its next run takes the turn from there.
  Waiter* ahead = nullptr;
  std::thread::id aheadOf;

  // REQUIRES: mutex held. Tells the first waiter, if any, that the row may be its turn, or that it
  // has come to the head; the others sleep on, so a hand-over wakes one thread rather than every
  // waiter.
  void WakeHead() {
    if (waiting.empty()) return;
    Waiter* first = waiting.front();
    if (held == 0 || first->forHead) first->turn.notify_one();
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

// The queue of `row` in the database of `transaction`.
std::shared_ptr<Queue> QueueOf(Transaction& transaction, std::string_view row) {
  return QueueOf(transaction.database().settings().database + '\n' + std::string(row));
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

using Deadline = std::chrono::steady_clock::time_point;

// Takes `self` out of `q`, telling the next one when the head was this call. REQUIRES: q.mutex held.
void LeaveQueue(Queue& q, Waiter* self) {
  std::erase(q.waiting, self);
  q.WakeHead();
}

// Waits until `self`, queued in `q`, is at its head. Returns false when `deadline` passed or the
// call's device went first, leaving the queue without it. REQUIRES: `lock` holds q.mutex.
bool WaitAtHead(Queue& q, std::unique_lock<std::mutex>& lock, Waiter& self, Deadline deadline) {
  if (caller::WaitUntil(self.turn, lock, deadline, [&] { return q.waiting.front() == &self; })) return true;
  LeaveQueue(q, &self);
  return false;
}

// Waits in `q` until the calling thread is at its head with the row free, and takes the turn;
// `self` is the thread's place in the queue when it has one already (at the head, kept for it
// while its call ran again), else it queues last. Returns false when `deadline` passed or the
// call's device went first, leaving the queue without it. REQUIRES: `lock` holds q.mutex, and the
// thread does not hold the turn.
bool WaitForTurn(Queue& q, std::unique_lock<std::mutex>& lock, Deadline deadline, Waiter* self = nullptr) {
  const auto me = std::this_thread::get_id();
  const auto take = [&] {
    if (self) q.waiting.pop_front();
    q.holder = me;
    ++q.held;
    // The next one may run again meanwhile from the head.
    q.WakeHead();
  };
  if (q.held == 0 && (self ? q.waiting.front() == self : q.waiting.empty())) {
    take();
    return true;
  }
  Waiter mine;
  if (!self) {
    self = &mine;
    q.waiting.push_back(self);
  }
  self->forHead = false;
  lock.unlock();
  bool ours = false;
  const auto waitTurn = [&] {
    std::unique_lock relock(q.mutex);
    ours = caller::WaitUntil(self->turn, relock, deadline, [&] { return q.held == 0 && q.waiting.front() == self; });
    if (ours)
      take();
    else
      LeaveQueue(q, self);
  };
  behind::Wait(waitTurn, behind::Kind::Row);
  lock.lock();
  return ours;
}

// The wait of a call that runs again: it queues holding nothing until it is at the head, and keeps
// that place for its next run, which waits there for the row (holding its place uncounted and its
// attachment, as one call per row may) while the call before it finishes. The run again is thus
// made while the turn before it is still held, and the row does not stand idle meanwhile.
behind::Release WaitForHead(const std::shared_ptr<Queue>& q, std::chrono::milliseconds wait, const std::string& name) {
  auto self = std::make_shared<Waiter>();
  self->forHead = true;
  {
    std::unique_lock lock(q->mutex);
    q->waiting.push_back(self.get());
    if (!WaitAtHead(*q, lock, *self, std::chrono::steady_clock::now() + wait)) {
      lock.unlock();
      TurnNotCome(name, wait);
    }
    q->ahead = self.get();
    q->aheadOf = std::this_thread::get_id();
  }
  // Others wait for this call now: it holds what a turn's holder holds to the places and memory.
  behind::Took();
  return [q, self] {
    bool mine = false;
    {
      std::lock_guard lock(q->mutex);
      if (q->ahead == self.get()) {
        mine = true;
        q->ahead = nullptr;
        LeaveQueue(*q, self.get());
      }
    }
    if (mine) behind::Left();
  };
}

// The call gives up what it holds, waits for the head of `q` holding nothing (WaitForHead), and
// runs again from there. REQUIRES: the call can run again (behind::CanRunAgain), and holds no
// lock of `q`.
[[noreturn]] void RunAgainFromHead(const std::shared_ptr<Queue>& q, std::string_view row,
                                   std::chrono::milliseconds wait) {
  behind::RunAgainAfter([q, wait, name = std::string(row)]() -> behind::Release { return WaitForHead(q, wait, name); });
}

}  // namespace

size_t RowQueuesInUse() {
  std::lock_guard lock(gQueuesMutex);
  return gQueues.size();
}

size_t WaitingForRow(Transaction& transaction, std::string_view row) {
  const std::shared_ptr<Queue> q = QueueOf(transaction, row);
  std::lock_guard lock(q->mutex);
  return q->waiting.size();
}

void ComeToHeadOfRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait) {
  if (!behind::CanRunAgain()) return;
  const std::shared_ptr<Queue> q = QueueOf(transaction, row);
  const auto me = std::this_thread::get_id();
  {
    std::lock_guard lock(q->mutex);
    const bool atHead = q->ahead && q->aheadOf == me;
    const bool holds = q->held > 0 && q->holder == me;
    const bool free = q->held == 0 && q->waiting.empty();
    if (atHead || holds || free) return;
  }
  // The same wait as QueueForRow's for a call that can run again, made before the call has read.
  RunAgainFromHead(q, row, wait);
}

void QueueForRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait) {
  const std::shared_ptr<Queue> q = QueueOf(transaction, row);
  const auto me = std::this_thread::get_id();
  // The caller is about to write the row: its transaction becomes a writing one before the turn
  // is taken, so that the disk write of that start is not done while others wait for the row; and
  // only once the call is at the head of the queue, so that the calls behind it keep no writing
  // transaction open (each holds back the engine's clean-up of old record versions) and a call
  // that runs again starts none for nothing.
  const auto writable = [&](std::unique_lock<std::mutex>& lock, Waiter* self) {
    lock.unlock();
    try {
      fb::WritableTransactionOf(transaction);
    } catch (...) {
      lock.lock();
      if (self) LeaveQueue(*q, self);
      throw;
    }
    lock.lock();
  };
  const Deadline deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(q->mutex);
  if (q->ahead && q->aheadOf == me) {
    // The head of the queue, kept for this call while it ran again: it waits there for the row.
    // It holds a turn already (behind::Took in the wait); a wait given up gives that back.
    Waiter* const self = std::exchange(q->ahead, nullptr);
    try {
      writable(lock, self);
    } catch (...) {
      lock.unlock();
      behind::Left();
      throw;
    }
    if (!WaitForTurn(*q, lock, deadline, self)) {
      behind::Left();
      TurnNotCome(row, wait);
    }
  } else if (q->held > 0 && q->holder == me) {
    ++q->held;
    behind::Took();
    writable(lock, nullptr);
  } else if ((q->held > 0 || !q->waiting.empty()) && behind::CanRunAgain()) {
    // The call gives up its place and attachment, waits for the head of the queue holding
    // nothing, and runs again from there.
    lock.unlock();
    RunAgainFromHead(q, row, wait);
  } else if (q->held == 0 && q->waiting.empty()) {
    writable(lock, nullptr);
    if (!WaitForTurn(*q, lock, deadline)) TurnNotCome(row, wait);
    behind::Took();
  } else {
    // A call that can no longer run again waits keeping its place and attachment: its holder
    // holds its own place, so the row is never held back by the calls waiting for it. One wait
    // for the head and then for the row, within `wait` in all.
    Waiter self;
    self.forHead = true;
    q->waiting.push_back(&self);
    lock.unlock();
    bool atHead = false;
    behind::Wait([&] {
      std::unique_lock relock(q->mutex);
      atHead = WaitAtHead(*q, relock, self, deadline);
    }, behind::Kind::Row);
    if (!atHead) TurnNotCome(row, wait);
    lock.lock();
    writable(lock, &self);
    if (!WaitForTurn(*q, lock, deadline, &self)) TurnNotCome(row, wait);
    behind::Took();
  }
  lock.unlock();
  transaction.HoldUntilEnd(std::shared_ptr<void>(q.get(), [q](void*) { Leave(*q); }));
}

}  // namespace db
