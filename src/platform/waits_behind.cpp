#include "platform/waits_behind.h"

#include <atomic>

namespace behind {
namespace {

std::atomic<Hook> gHook{nullptr};
// Turns the thread holds.
thread_local int tTurns = 0;

}  // namespace

void SetHook(Hook hook) { gHook.store(hook); }

void Wait(const std::function<void()>& wait, Kind kind) {
  if (const Hook hook = gHook.load())
    hook(wait, kind);
  else
    wait();
}

Turn::Turn() { Took(); }
Turn::~Turn() { Left(); }

void Took() { ++tTurns; }
void Left() {
  if (tTurns > 0) --tTurns;
}

bool HoldsTurn() { return tTurns > 0; }

}  // namespace behind
