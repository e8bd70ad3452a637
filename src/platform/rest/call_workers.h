// The threads that run the HTTP server's calls. A call may wait a long while without working (a
// kitchen print held back behind another one, a place on a database, a locked row), so a call
// never waits for a thread while others wait that way: a thread is started for it whenever none
// is free, up to `max_threads` calls running at once. Threads beyond `kept_threads` end after a
// while without a call. Only past `max_threads` do calls queue, up to `max_queued`.
//
// A call with a large body (a ticket of thousands of lines takes hundreds of megabytes while its
// call runs) runs only while fewer than `max_large` such calls run; the calls behind it go first
// meanwhile.
#pragma once

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace rest {

class CallWorkers {
 public:
  struct Settings {
    int max_threads = 256;
    int kept_threads = 32;
    int max_queued = 512;
    int max_large = 1;
    // A thread beyond the kept ones ends after this long without a call.
    std::chrono::milliseconds idle_end{30'000};
  };
  using Job = std::function<void()>;

  // Starts the kept threads.
  explicit CallWorkers(Settings settings);
  // Stops taking calls and waits for every running and queued one to end.
  ~CallWorkers();
  CallWorkers(const CallWorkers&) = delete;
  CallWorkers& operator=(const CallWorkers&) = delete;

  // Hands a call over: it runs on a free thread, on a new one, or, past max_threads, once a
  // thread is free. `job` must not throw. False, with `job` not run, when max_queued calls wait
  // already or the workers are closed.
  bool Submit(Job job, bool large);

  // Takes no call from now on; the queued ones still run.
  void Close();
  // Waits until no call runs or waits, or `deadline` passes; true when none is left.
  bool WaitIdle(std::chrono::steady_clock::time_point deadline);

  // Whether the call the calling thread runs had to wait for a thread (or for its turn among the
  // large calls) before it ran; false outside a call.
  static bool ThisCallWaited();

  // Calls handed over and not yet ended (running or queued).
  int in_flight() const;
  // Calls waiting for a thread to end its call (past max_threads). Without a lock: a glance that
  // may be a moment old.
  int waiting() const { return waiting_.load(std::memory_order_relaxed); }
  // Threads started and not ended.
  int threads() const;

 private:
  struct Queued {
    Job job;
    bool large;
    bool waited;  // no thread was free or on its way for it when it came
  };
  void Work();
  void StartThreadLocked();
  // The first queued call a thread may take now; queue_.end() when none.
  std::deque<Queued>::iterator NextLocked();
  void JoinEndedLocked();
  void CountWaitingLocked();

  const Settings settings_;
  mutable std::mutex mutex_;
  std::condition_variable work_;  // a call is queued, or the workers end
  std::condition_variable idle_;  // a call ended
  std::deque<Queued> queue_;
  std::atomic<int> waiting_{0};  // see waiting()
  std::list<std::thread> threads_;
  std::vector<std::thread::id> ended_;  // threads that have ended, to be joined
  int free_ = 0;                        // threads waiting for a call, not yet told to take one
  int signals_ = 0;                     // threads told to take a call, not yet awake
  int starting_ = 0;                    // threads started, not yet looking for a call
  int running_ = 0;                     // calls running
  int large_running_ = 0;
  int alive_ = 0;
  bool closed_ = false;
  bool ending_ = false;
};

}  // namespace rest
