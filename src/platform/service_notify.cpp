/*
 * Builds systemd notify messages and sends them through sd_notify, dropping every failure so that
 * reporting cannot disturb the service.
 */
#include "platform/service_notify.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace service_notify {

namespace {

// One message of "KEY=value" lines. A value never carries a line break of its own: it would
// start another key.
void Send(const std::string& message) noexcept {
  try {
    if (Enabled()) (void)::sd_notify(0, message.c_str());
  } catch (...) {
  }
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  // Keeps text from adding keys: "a\nREADY=1" becomes "a READY=1".
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

bool Enabled() noexcept {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  return socket && *socket;
}

void Status(std::string_view text) noexcept {
  // Joining the text can throw before Send's own handler is reached, and an exception leaving a
  // noexcept function ends the process.
  try {
    Send("STATUS=" + OneLine(text));
  } catch (...) {
  }
}

void StartStep(std::string_view text) noexcept {
  try {
    // The protocol counts in microseconds: 240 s is sent as 240000000.
    const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(kStartStepBound).count();
    Send("STATUS=" + OneLine(text) + "\nEXTEND_TIMEOUT_USEC=" + std::to_string(usec));
  } catch (...) {
  }
}

void Ready(std::string_view text) noexcept {
  try {
    Send("READY=1\nSTATUS=" + OneLine(text));
  } catch (...) {
  }
}

void Stopping() noexcept { Send("STOPPING=1"); }

void Watchdog() noexcept { Send("WATCHDOG=1"); }

std::optional<std::chrono::milliseconds> WatchdogInterval() noexcept {
  uint64_t usec = 0;
  if (::sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  // Dividing by 2000 halves the time and turns microseconds into milliseconds: 30,000,000 gives
  // 15,000 ms. Below 2000 the result would be 0, so it is raised to 1.
  return std::chrono::milliseconds(std::max<uint64_t>(1, usec / 2000));
}

}  // namespace service_notify
