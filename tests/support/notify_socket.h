// The service manager's end of the notify protocol, for tests: a unix datagram socket in a
// temporary folder, named in this process's NOTIFY_SOCKET while it lives, whose messages the test
// reads one by one. Make it before any thread that may tell the manager something starts, and let
// it go after they end (the environment is the process's).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/test_database.h"

namespace testing_support {

class NotifySocket {
 public:
  NotifySocket() {
    path_ = (folder_.path() / "notify").string();
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path_.size() >= sizeof address.sun_path) throw std::runtime_error("no notify socket");
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("notify socket not bound");
    ::setenv("NOTIFY_SOCKET", path_.c_str(), 1);
  }
  ~NotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::close(fd_);
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& path() const { return path_; }

  // The next message, waited for up to `limit` (a bound that only keeps a message that never
  // comes from hanging the suite); nothing when none came.
  std::optional<std::string> Next(std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }
  // The messages until one that holds `text`, that one included; nothing when none came.
  std::optional<std::string> Until(const std::string& text, std::string* before = nullptr) {
    while (std::optional<std::string> m = Next()) {
      if (m->find(text) != std::string::npos) return m;
      if (before) *before += *m + "\n";
    }
    return std::nullopt;
  }

 private:
  TempFolder folder_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace testing_support
