/*
 * Both functions run malloc_trim under one mutex and then record its end time; one gives up when
 * that time is recent or the mutex is taken, the other waits its turn.
 */
#include "platform/free_memory.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// The least time between two trims.
constexpr std::chrono::milliseconds kTrimEvery{500};

std::mutex gTrimming;
std::atomic<int64_t> gLastTrimEnd{0};

}  // namespace

void ReturnFreeMemory() {
  using Clock = std::chrono::steady_clock;
  const int64_t now = Clock::now().time_since_epoch().count();
  // Read before locking, hence the atomic: 400 ms after the last trim returns here, 500 ms goes
  // on.
  if (now - gLastTrimEnd.load() < std::chrono::duration_cast<Clock::duration>(kTrimEvery).count()) return;
  std::unique_lock lock(gTrimming, std::try_to_lock);
  if (!lock.owns_lock()) return;
  ::malloc_trim(0);
  // The clock is read again because the gap counts from the trim's end, however long it took.
  gLastTrimEnd.store(Clock::now().time_since_epoch().count());
}

void ReturnAllFreeMemory() {
  const std::lock_guard lock(gTrimming);
  ::malloc_trim(0);
  gLastTrimEnd.store(std::chrono::steady_clock::now().time_since_epoch().count());
}
