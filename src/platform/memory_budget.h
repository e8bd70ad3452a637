// The memory that calls take for large documents (a ticket of thousands of lines read into
// business objects, written out as its JSON document and reply text) comes out of one budget of
// the process. A call reserves its share before it builds such a document and waits while the
// shares of the calls under way leave no room for it; the share goes back when the call ends. So
// however many devices ask for large documents at once, the memory they take together stays
// within the budget, beside what the service holds of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

class MemoryBudget {
 public:
  // A share of this size or less never waits (a table's usual ticket).
  static constexpr uint64_t kSmallShare = 1 << 20;

  MemoryBudget() = default;
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // The process's budget. Without a limit (SetLimit 0, as it starts) nothing waits.
  static MemoryBudget& Process();

  void SetLimit(uint64_t bytes);
  // One owner's limit while it lives (a data module's): the budget follows the newest owner still
  // alive, and falls back to the one before, or to SetLimit's, when it goes. An owner that goes
  // never takes away the limit of one made after it (a start that retries builds a fresh module
  // before the old one goes).
  class Setting {
   public:
    Setting(MemoryBudget& budget, uint64_t limit);
    ~Setting();
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

   private:
    friend class MemoryBudget;
    MemoryBudget& budget_;
    const uint64_t limit_;
  };
  uint64_t limit() const;
  // What the calls under way hold, and how many calls wait for room.
  uint64_t reserved() const;
  int waiting() const;

  // How a call waits for room: `wait` is the wait itself. By default it is a wait behind another
  // call (behind::Wait: the service does not count the caller's database place meanwhile).
  using WaitHook = std::function<void(const std::function<void()>& wait)>;
  void SetWaitHook(WaitHook hook);

  // A call's share kept past the call's scope on its thread: its reply still on its way out to a
  // device that takes it slowly. Given back when it goes, or on Reset.
  class Kept {
   public:
    Kept() = default;
    Kept(Kept&& other) noexcept;
    Kept& operator=(Kept&& other) noexcept;
    ~Kept() { Reset(); }
    void Reset();

   private:
    friend class MemoryBudget;
    MemoryBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
  };

  // One call: what the thread reserves while it lives is its share, given back when it ends (after
  // the call has written its reply). A scope inside another on the same thread adds nothing.
  class Call {
   public:
    explicit Call(MemoryBudget& budget = Process());
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Hands the share over to be kept past this scope (the outermost scope's only; an inner
    // scope hands over nothing).
    Kept Keep();

   private:
    friend class MemoryBudget;
    MemoryBudget& budget_;
    bool outermost_;
    uint64_t held_ = 0;
    // A call that runs again (behind::Rerun) finds the share it holds covering what each run
    // reserves first: a call that waited for its share before running again has it taken already.
    uint64_t covers_ = 0;  // of held_, what the run `run_` has not reserved yet
    int run_ = 0;
  };

  // Whether a reservation of the calling thread counts: it runs in a Call of this budget, which
  // has a limit. Callers that must work out what to reserve (a count of rows) skip it otherwise.
  bool Counts() const;

  // Whether the calling thread runs in a call of the process's budget that holds more than a
  // small share: it has built a large document.
  static bool ThisCallIsLarge();

  // Adds `bytes` to the share of the calling thread's call. A call's share never passes the
  // limit, so a call always goes through alone. A call that asks for a small share takes it at
  // once. Otherwise, when there is no room, a call that can run again (behind::CanRunAgain) gives
  // up everything it holds, its share included, and waits for the share it held and the one it
  // asks together before it runs again: throws behind::WaitFirst. One that can no longer run
  // again takes it at once when it holds a share already or a turn other calls may wait for
  // (behind::HoldsTurn): a call waiting for room may be waiting for what it holds. Else it waits,
  // in arrival order behind the calls waiting before it, until what the others hold leaves room.
  // Outside a Call of this budget nothing is reserved. A call whose device has gone is not given a
  // large share: throws caller::CallerLeft instead, before or while it waits.
  void Reserve(uint64_t bytes);

 private:
  void Release(uint64_t bytes);
  // REQUIRES: mutex_ held.
  void ApplyLimitLocked();
  // The head turn is done (taken or abandoned): the next waiting one is served. REQUIRES: mutex_.
  void NextTurnLocked();

  mutable std::mutex mutex_;
  std::condition_variable room_;
  uint64_t limit_ = 0;
  uint64_t base_limit_ = 0;               // SetLimit's
  std::vector<const Setting*> settings_;  // owners' limits, oldest first
  uint64_t reserved_ = 0;
  uint64_t nextTurn_ = 0;  // turns given to waiting calls
  uint64_t serving_ = 0;   // the turn whose call is at the head
  std::set<uint64_t> abandoned_;  // turns whose calls left before their turn came
  WaitHook hook_;
};
