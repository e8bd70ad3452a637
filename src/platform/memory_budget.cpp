#include "platform/memory_budget.h"

#include <algorithm>
#include <utility>

#include "platform/caller_watch.h"
#include "platform/free_memory.h"
#include "platform/waits_behind.h"

namespace {
// The outermost call scope of this thread.
thread_local MemoryBudget::Call* tCall = nullptr;
}  // namespace

MemoryBudget& MemoryBudget::Process() {
  static MemoryBudget budget;
  return budget;
}

void MemoryBudget::SetLimit(uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    base_limit_ = bytes;
    ApplyLimitLocked();
  }
  room_.notify_all();
}

void MemoryBudget::ApplyLimitLocked() { limit_ = settings_.empty() ? base_limit_ : settings_.back()->limit_; }

MemoryBudget::Setting::Setting(MemoryBudget& budget, uint64_t limit) : budget_(budget), limit_(limit) {
  {
    std::lock_guard lock(budget_.mutex_);
    budget_.settings_.push_back(this);
    budget_.ApplyLimitLocked();
  }
  budget_.room_.notify_all();
}

MemoryBudget::Setting::~Setting() {
  {
    std::lock_guard lock(budget_.mutex_);
    std::erase(budget_.settings_, this);
    budget_.ApplyLimitLocked();
  }
  budget_.room_.notify_all();
}

uint64_t MemoryBudget::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

uint64_t MemoryBudget::reserved() const {
  std::lock_guard lock(mutex_);
  return reserved_;
}

int MemoryBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(nextTurn_ - serving_ - abandoned_.size());
}

void MemoryBudget::SetWaitHook(WaitHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

MemoryBudget::Call::Call(MemoryBudget& budget) : budget_(budget), outermost_(tCall == nullptr) {
  if (outermost_) tCall = this;
}

MemoryBudget::Call::~Call() {
  if (!outermost_) return;
  tCall = nullptr;
  if (held_ == 0) return;
  // What the call freed goes back to the system before its share is given to the next: left to
  // the allocator it stays in the arena of this thread, where the memory watch counts it.
  if (held_ > kSmallShare) ReturnFreeMemory();
  budget_.Release(held_);
}

MemoryBudget::Kept MemoryBudget::Call::Keep() {
  Kept kept;
  if (!outermost_ || held_ == 0) return kept;
  kept.budget_ = &budget_;
  kept.bytes_ = std::exchange(held_, 0);
  return kept;
}

MemoryBudget::Kept::Kept(Kept&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Kept& MemoryBudget::Kept::operator=(Kept&& other) noexcept {
  if (this != &other) {
    Reset();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void MemoryBudget::Kept::Reset() {
  if (budget_ && bytes_ > 0) budget_->Release(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

bool MemoryBudget::Counts() const {
  const Call* const call = tCall;
  return call && &call->budget_ == this && limit() > 0;
}

bool MemoryBudget::ThisCallIsLarge() {
  const Call* const call = tCall;
  return call && call->held_ > kSmallShare;
}

void MemoryBudget::Reserve(uint64_t bytes) {
  Call* const call = tCall;
  if (!call || &call->budget_ != this || bytes == 0) return;
  if (const int run = behind::ThisRun(); run != call->run_) {
    call->run_ = run;
    call->covers_ = call->held_;
  }
  const uint64_t covered = std::min(bytes, call->covers_);
  call->covers_ -= covered;
  bytes -= covered;
  if (bytes == 0) return;
  // A large document is about to be built: no one would read it once its device has gone.
  if (bytes > kSmallShare && call->held_ == 0) caller::StayOrLeave();
  std::unique_lock lock(mutex_);
  if (limit_ > 0) bytes = std::min(bytes, limit_ - std::min(call->held_, limit_));
  const auto take = [&] {
    call->held_ += bytes;
    reserved_ += bytes;
  };
  const bool fits = reserved_ + bytes <= limit_ && nextTurn_ == serving_ + abandoned_.size();
  if (limit_ == 0 || bytes <= kSmallShare || fits) {
    take();
    return;
  }
  // The call waits for its share holding no place, attachment, turn or share, and then runs
  // again: what it held comes back with what it asked, in one share, in its turn.
  if (behind::CanRunAgain()) {
    lock.unlock();
    behind::RunAgainAfter([this, call, bytes] {
      // The call's scope outlives its runs: the share it held goes back before the wait.
      const uint64_t held = std::exchange(call->held_, 0);
      Release(held);
      Reserve(held + bytes);
      return behind::Release();
    });
  }
  // A call holding a share or a turn goes in at once: a call waiting for room may be waiting for
  // what it holds.
  if (call->held_ > 0 || behind::HoldsTurn()) {
    take();
    return;
  }
  const uint64_t turn = nextTurn_++;
  WaitHook hook = hook_;
  lock.unlock();
  bool left = false;
  const auto wait = [&] {
    std::unique_lock relock(mutex_);
    // With no limit left, or nothing held by anyone, the head goes in whatever it asks.
    const bool ours = caller::WaitUntil(room_, relock, std::chrono::steady_clock::time_point::max(), [&] {
      return serving_ == turn && (limit_ == 0 || reserved_ == 0 || reserved_ + bytes <= limit_);
    });
    if (ours) {
      take();
    } else {
      left = true;  // its device has gone: the turn passes to the next
      if (serving_ != turn) {
        abandoned_.insert(turn);
        return;
      }
    }
    NextTurnLocked();
  };
  if (hook)
    hook(wait);
  else
    behind::Wait(wait);
  room_.notify_all();
  if (left) throw caller::CallerLeft();
}

void MemoryBudget::NextTurnLocked() {
  ++serving_;
  for (auto it = abandoned_.find(serving_); it != abandoned_.end(); it = abandoned_.find(serving_)) {
    abandoned_.erase(it);
    ++serving_;
  }
}

void MemoryBudget::Release(uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    reserved_ -= bytes;
  }
  room_.notify_all();
}
