#include "platform/rest/front_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace rest {

namespace {

using ProbeClock = std::chrono::steady_clock;

// Milliseconds left until `until`, at least 0.
int ProbeLeft(ProbeClock::time_point until) {
  // The cast drops fractions: with 0.9 ms left this gives 0, and poll then checks once without
  // waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ProbeClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `until`; false when the time passed first or the wait failed.
bool ProbeWaitFor(int fd, short events, ProbeClock::time_point until) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out again on each turn, so a signal that interrupts poll does not
    // lengthen the wait.
    const int n = ::poll(&p, 1, ProbeLeft(until));
    // An error or hang-up also counts as ready, so true does not mean success: the caller's next
    // socket call reports what happened.
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// The value of header `name` in `head` (the status line and headers of a reply), empty when absent.
std::string ProbeHeader(const std::string& head, std::string_view name) {
  size_t at = 0;
  // The first line break found is the one ending the status line, so matching starts with the
  // first header.
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && text::SameText(text::Trim(line.substr(0, colon), text::Blanks::SpaceTab), name))
      return std::string(text::Trim(line.substr(colon + 1), text::Blanks::SpaceTab));
  }
  return {};
}

// Owns one descriptor and closes it on whichever path leaves the scope, early returns and
// exceptions included.
class ProbeSocket {
 public:
  explicit ProbeSocket(int fd) : fd_(fd) {}
  ~ProbeSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FrontProbe::FrontProbe(std::string host, uint16_t port, std::string target)
    : host_(std::move(host)), port_(port), target_(std::move(target)) {
  // A listener's wildcard address becomes the loopback of the same family, so "::" is asked over
  // IPv6.
  if (host_.empty() || host_ == "0.0.0.0") host_ = "127.0.0.1";
  if (host_ == "::") host_ = "::1";
}

bool FrontProbe::Answers(std::chrono::milliseconds deadline) {
  const ProbeClock::time_point until = ProbeClock::now() + deadline;
  problem_.clear();
  const auto fail = [this](std::string why) {
    problem_ = std::move(why);
    return false;
  };
  try {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric forms only: a name lookup could block for longer than the deadline, which
    // getaddrinfo knows nothing of. A host such as "localhost" therefore fails here.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 || !found)
      return fail(host_ + " no es una dirección");
    // Non-blocking, so that connect, send and recv return at once and the waiting is left to poll,
    // which does keep the deadline.
    const ProbeSocket s(::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol));
    int rc = s.fd() < 0 ? -1 : ::connect(s.fd(), found->ai_addr, found->ai_addrlen);
    // Saved before freeaddrinfo can change errno. When socket failed, connect was skipped and this
    // still holds socket's error.
    const int connectError = errno;
    ::freeaddrinfo(found);
    if (s.fd() < 0) return fail(std::strerror(connectError));
    if (rc != 0 && connectError != EINPROGRESS) return fail(std::string("conexión: ") + std::strerror(connectError));
    if (rc != 0) {
      // The end of a pending connect shows as writability whether it succeeded or not; SO_ERROR
      // then tells which.
      if (!ProbeWaitFor(s.fd(), POLLOUT, until)) return fail("sin conexión dentro del plazo");
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) return fail(std::string("conexión: ") + std::strerror(error));
    }
    const std::string request = "GET " + target_ + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                                "\r\n" + (session_.empty() ? std::string() : "Pragma: dssession=" + session_ + "\r\n") +
                                "Connection: close\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
      // SIGPIPE, which by default ends the process. A send may take only part of the request,
      // hence the offset.
      const ssize_t n = ::send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return fail(std::string("envío: ") + std::strerror(errno));
      } else if (!ProbeWaitFor(s.fd(), POLLOUT, until)) {
        return fail("sin respuesta dentro del plazo");
      }
    }
    // The head of the reply is enough: its status says the call was run.
    std::string head;
    char buffer[2048];
    // The size limit stops a peer that sends no blank line; what has come by then still goes
    // through the status check.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 32768) {
      if (!ProbeWaitFor(s.fd(), POLLIN, until)) return fail("sin respuesta dentro del plazo");
      const ssize_t n = ::recv(s.fd(), buffer, sizeof buffer, 0);
      if (n == 0) return fail("conexión cerrada sin respuesta");
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return fail(std::string("lectura: ") + std::strerror(errno));
      }
      head.append(buffer, static_cast<size_t>(n));
    }
    const std::string status = head.substr(0, head.find("\r\n"));
    // In "HTTP/1.1 200 OK" the code takes positions 9 to 11, hence at least 12 characters. The
    // length is tested first because compare throws when its start lies past the end.
    if (status.rfind("HTTP/1.", 0) != 0 || status.size() < 12 || status.compare(9, 3, "200") != 0)
      return fail("respuesta " + status);
    // "dssession=<id>,dssessionexpires=<ms>"
    const std::string pragma = ProbeHeader(head, "Pragma");
    // From "dssession=42,dssessionexpires=9" the comma at 12 gives a count of 2 and the id "42".
    // Without a comma the count is huge and substr stops at the end. A reply without this prefix
    // leaves the earlier id in place.
    if (pragma.rfind("dssession=", 0) == 0) session_ = pragma.substr(10, pragma.find(',') - 10);
    return true;
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("error");
  }
}

}  // namespace rest
