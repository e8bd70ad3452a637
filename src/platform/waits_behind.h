// A call of this process may wait behind another call of it: for a busy row's turn, a ticket's
// turn, or the memory for a large document. Such waits share two rules, kept here once:
//
// - How the wait is made is the host's to say, once for the process (the service does not count
//   the caller's database place while it waits, so that calls waiting behind others never hold
//   back the calls that need no such turn). The rule is a plain function that outlives any module.
// - Waits come in one order: a thread that holds a turn other calls may wait for (a row's, a
//   ticket's) never waits for the memory budget; it takes its share at once. A call that holds a
//   share may then wait for a turn, and the turn's holder never waits for that share in return.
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

}  // namespace behind
