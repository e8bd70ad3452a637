#include "platform/caller_watch.h"

#include <poll.h>

namespace caller {
namespace {

// The socket of the thread's call; -1 outside one.
thread_local int tSocket = -1;
// Once seen gone, a call stays gone.
thread_local bool tGone = false;

}  // namespace

CallerLeft::CallerLeft() : std::runtime_error("El dispositivo ha cerrado la conexión; la llamada se abandona.") {}

Watch::Watch(int fd) : previous_(tSocket), previous_gone_(tGone) {
  tSocket = fd;
  tGone = false;
}

Watch::~Watch() {
  tSocket = previous_;
  tGone = previous_gone_;
}

bool PeerGone(int fd) {
  if (fd < 0) return false;
  pollfd look{fd, POLLRDHUP, 0};
  return ::poll(&look, 1, 0) > 0 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

bool Gone() {
  if (!tGone && PeerGone(tSocket)) tGone = true;
  return tGone;
}

void StayOrLeave() {
  if (Gone()) throw CallerLeft();
}

}  // namespace caller
