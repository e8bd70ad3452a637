#include "platform/waits_behind.h"

#include <atomic>
#include <utility>

namespace behind {
namespace {

std::atomic<Hook> gHook{nullptr};
// Turns the thread holds.
thread_local int tTurns = 0;
// The frame of the thread's call, when it may run again.
thread_local Rerun* tRerun = nullptr;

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

Rerun::Rerun() : previous_(tRerun) { tRerun = this; }

Rerun::~Rerun() {
  tRerun = previous_;
  if (kept_) std::exchange(kept_, nullptr)();
}

void Rerun::WaitNow() {
  if (kept_) std::exchange(kept_, nullptr)();
  if (!wait_) return;
  const FirstWait wait = std::exchange(wait_, nullptr);
  stored_ = false;
  waiting_ = true;
  struct Fin {
    bool& waiting;
    ~Fin() { waiting = false; }
  } fin{waiting_};
  kept_ = wait();
  ++runs_;
}

int ThisRun() {
  const Rerun* const r = tRerun;
  return r ? r->runs_ : 0;
}

bool CanRunAgain() {
  const Rerun* const r = tRerun;
  return r && !r->stored_ && !r->waiting_;
}

bool RunsAgain() {
  const Rerun* const r = tRerun;
  return r && r->Asked() && !r->waiting_;
}

void RunAgainAfter(FirstWait wait) {
  Rerun* const r = tRerun;
  // The first wait asked for is the one made: a later one is met again in the next run.
  if (r && !r->wait_) r->wait_ = std::move(wait);
  throw WaitFirst();
}

void BeforeCommit(bool work) {
  Rerun* const r = tRerun;
  if (!r || r->waiting_) return;
  if (r->wait_) throw WaitFirst();
  if (work) r->stored_ = true;
}

void GoesOn() {
  Rerun* const r = tRerun;
  if (!r || r->waiting_) return;
  if (r->wait_) throw WaitFirst();
  r->stored_ = true;
}

}  // namespace behind
