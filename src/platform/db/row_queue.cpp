#include "platform/db/row_queue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/fb_internal.h"

namespace db {
namespace {

// The queue of one row: waiting tickets in arrival order and the thread at the head.
struct Queue {
  std::mutex mutex;
  std::condition_variable turn;
  std::deque<uint64_t> waiting;
  uint64_t next = 0;
  std::thread::id holder;
  int held = 0;  // the holder's places (one per transaction of that thread that queued)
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
  if (--q.held == 0) {
    q.holder = {};
    q.turn.notify_all();
  }
}

}  // namespace

void QueueForRow(Transaction& transaction, std::string_view row, std::chrono::milliseconds wait) {
  // The caller is about to write the row: its transaction becomes a writing one before the turn
  // is taken, so that the disk write of that start is not done while others wait for the row.
  fb::WritableTransactionOf(transaction);
  Queue& q = QueueOf(transaction.database().settings().database + '\n' + std::string(row));
  const auto me = std::this_thread::get_id();
  {
    std::unique_lock lock(q.mutex);
    if (q.held == 0 || q.holder != me) {
      const uint64_t ticket = q.next++;
      q.waiting.push_back(ticket);
      const bool ours = q.turn.wait_for(lock, wait, [&] { return q.held == 0 && q.waiting.front() == ticket; });
      if (!ours) {
        std::erase(q.waiting, ticket);
        // The head may have been this ticket: the next one must hear it is theirs now.
        q.turn.notify_all();
        throw Error("lock conflict: " + std::string(row) + " stayed taken for " + std::to_string(wait.count()) +
                        " ms",
                    isc_lock_conflict);
      }
      q.waiting.pop_front();
      q.holder = me;
    }
    ++q.held;
  }
  transaction.HoldUntilEnd(std::shared_ptr<void>(&q, [](void* p) { Leave(*static_cast<Queue*>(p)); }));
}

}  // namespace db
