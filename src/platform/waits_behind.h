// A call of this process may wait behind another call of it. Every such wait is governed here, by
// one rule: a call waits holding no database place and no attachment, so that the attachments of
// the process are bounded by its places and its memory by the budget, whatever the devices do.
// The waits it governs:
//
// - the memory for a large document (MemoryBudget::Reserve);
// - a busy row's turn (db::QueueForRow: a series' numbering row, a new customer's; and
//   db::ComeToHeadOfRow, the same wait made before the call reads);
// - a ticket's turn (TCartovaMethods::TurnoTicket);
// - a database place (TPlazasBD::Tomar), which a call takes before its attachment and only once
//   it holds its memory share, so it is waited for with nothing else held.
//
// A call meets the first three deep inside its work, holding a place, an attachment and what it
// has read. Where it can, it gives them all up: its transactions are rolled back, its place and
// attachment go, the wait is made with nothing held (WaitFirst thrown inside the call, the call's
// frame making the wait), and the call runs again from its start, reading again what it read
// before. It keeps across the run again what the wait gave it: its memory share, which it takes
// before anything else, and the row's or ticket's turn, which its next run takes over where it
// asks for it (so a call that waited is not overtaken). A row's waiter runs again once it is at
// the head of the row's queue rather than once it holds the row, so that it reads again while the
// call before it finishes; its next run then waits for the row holding its attachment, one call
// per row (db::QueueForRow). A call can run again while nothing of it
// is stored or sent: once it has committed a write or sent a print it goes on, and the waits left
// to it are made as the host says (SetHook: the service does not count the caller's place
// meanwhile).
//
// Waits come in one order: memory, then a place, then a turn. A thread that holds a turn other
// calls may wait for never waits for the memory budget holding that turn: it runs again, giving
// the turn up, or, when it can no longer run again, takes its share at once.
#pragma once

#include <functional>

namespace behind {

// What a call waits for behind another: the call it waits for may itself need what the waiting
// call holds (a ticket's turn, the memory budget: its holder may be coming back for a database
// place), or it holds all it needs and only has to finish (a busy row's turn: its holder keeps its
// place and attachment until its transaction ends).
enum class Kind { Call, Row };

// How a call waits behind another call; `wait` is the wait itself and must be run once.
using Hook = void (*)(const std::function<void()>& wait, Kind kind);

// Sets how such waits are made, for the whole process; null runs them as they are.
void SetHook(Hook hook);

// Runs `wait` as the host's rule says.
void Wait(const std::function<void()>& wait, Kind kind = Kind::Call);

// While one lives, the thread holds a turn that other calls may wait for.
class Turn {
 public:
  Turn();
  ~Turn();
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
};

// The same, for a turn whose end comes elsewhere than a scope of the thread (a row's turn ends
// with its transaction): each Took is matched by one Left on the same thread.
void Took();
void Left();

// Whether the calling thread holds such a turn.
bool HoldsTurn();

// Thrown inside a call that gives everything up to wait: its frame (a Rerun) makes the wait and
// runs the call again. It is no std::exception, so that the work's own handling of errors (a log
// record, a text for the device) never takes it for one; a call that swallows it anyway (a
// catch of everything) is run again all the same, and commits and sends nothing meanwhile.
class WaitFirst {};

// What a wait made with nothing held gave the call, kept for its next run: `release` gives it
// back when that run has not taken it over.
using Release = std::function<void()>;
// A wait made with nothing held; returns how to give back what it took (or nothing).
using FirstWait = std::function<Release()>;

class Rerun;

// How many times the calling thread's call has been run again (0 outside a Rerun); a run counts
// from the end of the wait before it.
int ThisRun();

// Whether the calling thread's call can give everything up and run again now: it runs in a
// Rerun, has committed no write, and is not making the wait between its runs.
bool CanRunAgain();

// Whether the calling thread's call has given this run up to wait and will run again: what it
// meets until the run ends (a WaitFirst caught by a catch of everything, the errors of an
// unwinding) is no failure of the call. Every count of a call's failures asks this first (the
// service's error count, which stops the service at its third failure), so that a run that is
// run again is never counted, whatever catch it passed through.
bool RunsAgain();

// Asks the call to run again once `wait` has been made with nothing held, and throws WaitFirst.
// REQUIRES: CanRunAgain().
[[noreturn]] void RunAgainAfter(FirstWait wait);

// Told by a transaction of the thread before it commits (`work`: it has written). A call asked
// to run again commits nothing: throws WaitFirst again. A committed write makes the call one that
// goes on.
void BeforeCommit(bool work);

// Something of the calling thread's call is about to leave the process (a print sent): like a
// committed write, it makes the call one that goes on. A call asked to run again sends nothing:
// throws WaitFirst again.
void GoesOn();

// The frame of a call that may run again, on the thread that runs it:
//
//   Rerun rerun;
//   for (;;) { rerun.WaitNow(); run the call (its container made inside); if (!rerun.Asked()) break; }
//
// Between runs nothing of the call is held but its memory share (its Call scope lives outside).
class Rerun {
 public:
  Rerun();
  ~Rerun();
  Rerun(const Rerun&) = delete;
  Rerun& operator=(const Rerun&) = delete;

  // Makes the wait the last run asked for, if any, with nothing of that run held, and keeps what
  // it took for the next run; what the run before kept and did not take over is given back first.
  // Throws what the wait throws (caller::CallerLeft, a lock conflict).
  void WaitNow();
  // Whether the last run asked to be run again.
  bool Asked() const { return static_cast<bool>(wait_); }
  // How many times the call was run again.
  int runs() const { return runs_; }

 private:
  friend bool CanRunAgain();
  friend bool RunsAgain();
  friend int ThisRun();
  friend void RunAgainAfter(FirstWait wait);
  friend void BeforeCommit(bool work);
  friend void GoesOn();
  Rerun* previous_;
  FirstWait wait_;
  Release kept_;
  bool stored_ = false;   // the call has committed a write: it goes on
  bool waiting_ = false;  // in WaitNow: the wait is made as it stands
  int runs_ = 0;
};

}  // namespace behind
