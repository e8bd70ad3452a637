#include "platform/memory_budget.h"

#include <malloc.h>

#include <algorithm>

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
    limit_ = bytes;
  }
  room_.notify_all();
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
  return static_cast<int>(nextTurn_ - serving_);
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
  if (held_ > kSmallShare) ::malloc_trim(0);
  budget_.Release(held_);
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
  std::unique_lock lock(mutex_);
  if (limit_ > 0) bytes = std::min(bytes, limit_ - std::min(call->held_, limit_));
  const auto take = [&] {
    call->held_ += bytes;
    reserved_ += bytes;
  };
  const bool fits = reserved_ + bytes <= limit_ && nextTurn_ == serving_;
  if (limit_ == 0 || call->held_ > 0 || bytes <= kSmallShare || fits) {
    take();
    return;
  }
  const uint64_t turn = nextTurn_++;
  WaitHook hook = hook_;
  lock.unlock();
  const auto wait = [&] {
    std::unique_lock relock(mutex_);
    // With no limit left, or nothing held by anyone, the head goes in whatever it asks.
    room_.wait(relock, [&] {
      return serving_ == turn && (limit_ == 0 || reserved_ == 0 || reserved_ + bytes <= limit_);
    });
    take();
    ++serving_;
  };
  if (hook)
    hook(wait);
  else
    wait();
  room_.notify_all();
}

void MemoryBudget::Release(uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    reserved_ -= bytes;
  }
  room_.notify_all();
}
