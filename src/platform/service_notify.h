// How the service tells its service manager what it is doing, as a Windows service reports its
// state to its control manager: systemd's notify protocol (sd_notify). Under a unit of
// Type=notify the manager waits for Ready before it counts the service started (and ends a start
// that takes longer than the unit's TimeoutStartSec), shows the last Status in "systemctl
// status", and, when the unit sets WatchdogSec, ends and restarts a service whose Watchdog
// messages stop.
//
// Every call goes to the socket named by NOTIFY_SOCKET (a unix datagram socket). Without it (the
// service run by hand, the console, the tests that name none) every call does nothing. Calls
// never throw and never wait for the manager.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace service_notify {

// Whether a service manager listens (NOTIFY_SOCKET is set).
bool Enabled() noexcept;

// STATUS=<text>: what the service is doing now, a step of its start or its state, in one line
// (line breaks become blanks).
void Status(std::string_view text) noexcept;
// STATUS=<text> for a step of the start, with EXTEND_TIMEOUT_USEC=kStartStepBound: the manager
// waits for the start's end (Ready) at least that long from this step on, past the unit's
// TimeoutStartSec, so a start of many steps goes on while each step ends, and a start whose step
// hangs is ended kStartStepBound after that step began. The bound is above the database engine's
// connection time-out (180 s by default), so that a remote database that does not answer is
// reported by the engine, not ended as a hang.
inline constexpr std::chrono::seconds kStartStepBound{240};
void StartStep(std::string_view text) noexcept;
// READY=1 with STATUS=<text>: the start is over and the service answers. REQUIRES: the front
// listens.
void Ready(std::string_view text) noexcept;
// STOPPING=1: the service is ending by its own or the manager's wish.
void Stopping() noexcept;
// WATCHDOG=1: the service is alive. Sent only by whoever has just seen it alive.
void Watchdog() noexcept;

// How often Watchdog must be sent: half of the watchdog time the manager asked for this process
// (WATCHDOG_USEC, when WATCHDOG_PID is unset or this process), or nothing when none was asked.
std::optional<std::chrono::milliseconds> WatchdogInterval() noexcept;

}  // namespace service_notify
