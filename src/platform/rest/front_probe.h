// Asks the service's own HTTP front for one call, as a device would, with a deadline: whether the
// front answers now, not whether its server object runs. The service's health thread keeps the
// service manager's watchdog by it: a front whose every worker is stuck answers nothing, however
// alive its server object looks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rest {

class FrontProbe {
 public:
  // `host` and `port` are where the front listens (an address of every interface, or none, is
  // asked on the loopback); `target` the path of the call (a call that needs no login).
  FrontProbe(std::string host, uint16_t port, std::string target);

  // Sends `target` as a GET and waits for the head of its reply: true when a 200 came within
  // `deadline` of the call. The session the first reply opened is named by every later probe, so
  // that probes keep one session between them. Never throws.
  bool Answers(std::chrono::milliseconds deadline);

  // Why the last probe that failed did: the front refused the connection, no reply within the
  // deadline, or the status it answered. Empty after a probe that worked.
  const std::string& problem() const { return problem_; }

 private:
  std::string host_;
  uint16_t port_;
  std::string target_;
  std::string session_;
  std::string problem_;
};

}  // namespace rest
