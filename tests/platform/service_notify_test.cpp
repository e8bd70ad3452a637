// What the service tells its service manager, read from a socket of the test named in
// NOTIFY_SOCKET; without one nothing is sent.
#include "platform/service_notify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/notify_socket.h"

namespace {

TEST(ServiceNotify, EachReportIsOneMessageOfTheProtocol) {
  testing_support::NotifySocket manager;
  ASSERT_TRUE(service_notify::Enabled());
  service_notify::StartStep("Borrando las copias de impresión de /srv/bd/CASA.FDB");
  EXPECT_EQ(manager.Next(),
            "STATUS=Borrando las copias de impresión de /srv/bd/CASA.FDB\nEXTEND_TIMEOUT_USEC=" +
                std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(service_notify::kStartStepBound).count()));
  service_notify::Ready("Sirviendo en http://127.0.0.1:8083");
  EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=Sirviendo en http://127.0.0.1:8083");
  // A text with a line break of its own would start another key of the message.
  service_notify::Status("Error iniciando servicio: línea uno\nREADY=1");
  EXPECT_EQ(manager.Next(), "STATUS=Error iniciando servicio: línea uno READY=1");
  service_notify::Watchdog();
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  service_notify::Stopping();
  EXPECT_EQ(manager.Next(), "STOPPING=1");
}

TEST(ServiceNotify, WithoutAManagerNothingIsSent) {
  testing_support::NotifySocket manager;
  ::unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(service_notify::Enabled());
  service_notify::Ready("sin gestor");
  service_notify::Watchdog();
  ::setenv("NOTIFY_SOCKET", manager.path().c_str(), 1);
  service_notify::Status("con gestor");
  EXPECT_EQ(manager.Next(), "STATUS=con gestor") << "the calls without a manager sent something";
}

TEST(ServiceNotify, TheWatchdogIsKeptAtHalfTheTimeAskedForThisProcess) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    const char* usec;
    std::string pid;
    std::optional<std::chrono::milliseconds> interval;
  } cases[] = {
      {nullptr, "", std::nullopt},                                // no watchdog asked
      {"60000000", self, std::chrono::milliseconds(30000)},       // WatchdogSec=60
      {"60000000", "", std::chrono::milliseconds(30000)},         // no process named: this one
      {"60000000", std::to_string(::getppid()), std::nullopt},    // asked of another process
      {"0", self, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.usec) ::setenv("WATCHDOG_USEC", c.usec, 1); else ::unsetenv("WATCHDOG_USEC");
    if (!c.pid.empty()) ::setenv("WATCHDOG_PID", c.pid.c_str(), 1); else ::unsetenv("WATCHDOG_PID");
    EXPECT_EQ(service_notify::WatchdogInterval(), c.interval) << (c.usec ? c.usec : "unset") << " " << c.pid;
  }
  ::unsetenv("WATCHDOG_USEC");
  ::unsetenv("WATCHDOG_PID");
}

}  // namespace
