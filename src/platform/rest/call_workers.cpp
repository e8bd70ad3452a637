#include "platform/rest/call_workers.h"

#include <algorithm>
#include <utility>

namespace rest {
namespace {
thread_local bool tCallWaited = false;
}  // namespace

bool CallWorkers::ThisCallWaited() { return tCallWaited; }

CallWorkers::CallWorkers(Settings settings) : settings_([&] {
  settings.max_threads = std::max(1, settings.max_threads);
  settings.kept_threads = std::clamp(settings.kept_threads, 1, settings.max_threads);
  settings.max_queued = std::max(1, settings.max_queued);
  settings.max_large = std::max(1, settings.max_large);
  return settings;
}()) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < settings_.kept_threads; ++i) StartThreadLocked();
}

CallWorkers::~CallWorkers() {
  std::list<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    closed_ = ending_ = true;
    threads.swap(threads_);
  }
  work_.notify_all();
  for (std::thread& t : threads) t.join();
}

void CallWorkers::StartThreadLocked() {
  JoinEndedLocked();
  ++alive_;
  ++starting_;
  threads_.emplace_back([this] { Work(); });
}

void CallWorkers::CountWaitingLocked() {
  // The queued calls that no thread is on its way to take.
  const int unserved = static_cast<int>(queue_.size()) - signals_ - starting_;
  waiting_.store(std::max(0, unserved), std::memory_order_relaxed);
}

void CallWorkers::JoinEndedLocked() {
  for (const std::thread::id id : ended_) {
    const auto it = std::find_if(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == id; });
    if (it == threads_.end()) continue;
    it->join();  // it has let go of the lock for good: this waits only for its return
    threads_.erase(it);
  }
  ended_.clear();
}

bool CallWorkers::Submit(Job job, bool large) {
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (free_ == 0 && alive_ >= settings_.max_threads && waiting_.load() >= settings_.max_queued) return false;
    const bool immediate = (free_ > 0 || alive_ < settings_.max_threads) && (!large || large_running_ < settings_.max_large);
    queue_.push_back({std::move(job), large, !immediate});
    if (free_ > 0) {
      // A free thread is told to take it (and counted as taken, so that the next call does not
      // count on it too).
      --free_;
      ++signals_;
      tell = true;
    } else if (alive_ < settings_.max_threads) {
      StartThreadLocked();
    }
    // Otherwise the next thread to end a call takes it.
    CountWaitingLocked();
  }
  if (tell) work_.notify_one();
  return true;
}

std::deque<CallWorkers::Queued>::iterator CallWorkers::NextLocked() {
  const bool large_free = large_running_ < settings_.max_large;
  return std::find_if(queue_.begin(), queue_.end(), [&](const Queued& q) { return large_free || !q.large; });
}

void CallWorkers::Work() {
  std::unique_lock lock(mutex_);
  --starting_;
  CountWaitingLocked();
  for (;;) {
    auto next = NextLocked();
    if (next == queue_.end()) {
      if (ending_) break;
      ++free_;
      const bool told = settings_.kept_threads < alive_
                            ? work_.wait_for(lock, settings_.idle_end, [&] { return signals_ > 0 || ending_; })
                            : (work_.wait(lock, [&] { return signals_ > 0 || ending_; }), true);
      if (signals_ > 0) {
        --signals_;  // the call's submitter counted this thread as taken
        CountWaitingLocked();
      } else {
        --free_;
        if (!told && !ending_ && alive_ > settings_.kept_threads) break;  // not needed any more
      }
      continue;
    }
    Queued call = std::move(*next);
    queue_.erase(next);
    CountWaitingLocked();
    ++running_;
    if (call.large) ++large_running_;
    lock.unlock();
    tCallWaited = call.waited;
    call.job();
    tCallWaited = false;
    call.job = nullptr;  // what the call held goes before the lock is taken again
    lock.lock();
    --running_;
    if (call.large) --large_running_;
    idle_.notify_all();
  }
  --alive_;
  if (!ending_) ended_.push_back(std::this_thread::get_id());
}

void CallWorkers::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool CallWorkers::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [&] { return running_ == 0 && queue_.empty(); });
}

int CallWorkers::in_flight() const {
  std::lock_guard lock(mutex_);
  return running_ + static_cast<int>(queue_.size());
}

int CallWorkers::threads() const {
  std::lock_guard lock(mutex_);
  return alive_;
}

}  // namespace rest
