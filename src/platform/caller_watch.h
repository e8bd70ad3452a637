// Whether the device that made the calling thread's call still waits for its reply. A device that
// gives up (its own time-out, a user who goes back) closes its connection; its call would otherwise
// run to its end for no one, holding a database place, memory and a worker. The server watches
// each call's connection; the places where a call waits for another (a database place, the memory
// budget, a ticket's or a row's turn) and the points where a call may stop cheaply ask here, and
// end the call with CallerLeft once its device has closed.
//
// A peer that has closed its sending side is taken as gone: devices close their connection
// whole, and only a peer that has gone can no longer be told anything. The server watches only
// calls whose request was read before such a close: a request that arrives already half-closed
// waits for its reply, and is answered whatever it waits for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace caller {

// Thrown where a call stops because its device has gone.
class CallerLeft : public std::runtime_error {
 public:
  CallerLeft();
};

// While one lives, the thread's call is that of the peer of socket `fd`.
class Watch {
 public:
  explicit Watch(int fd);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  int previous_;
  bool previous_gone_;
};

// Whether the thread's call has lost its device (never outside a watched call). A look at the
// socket, without reading it: cheap enough for every wait and every few thousand rows.
bool Gone();

// Whether the peer of socket `fd` has closed its side, or the socket is shut (a look, nothing read).
bool PeerGone(int fd);

// Throws CallerLeft when Gone().
void StayOrLeave();

// How often a wait looks whether its device is still there.
inline constexpr std::chrono::milliseconds kLookEvery{200};

// Waits on `cv` like wait_until(lock, deadline, ready), and also ends once the thread's call has
// lost its device. Returns ready(): false when the deadline passed or the device went first
// (tell them apart with Gone()). REQUIRES: `lock` holds the mutex `ready` reads under.
template <class Ready>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
               std::chrono::steady_clock::time_point deadline, Ready ready) {
  for (;;) {
    if (ready()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || Gone()) return false;
    cv.wait_until(lock, std::min(deadline, now + kLookEvery));
  }
}

}  // namespace caller
