// How the service stops, kills and restarts itself, and how it asks for its own state. Every
// stop or restart that a request or a timer can trigger goes through this interface, so that
// tests hand in a recording fake and never stop the process under test.
//
// Two implementations: SystemdServiceControl drives the systemd unit of the service through
// `systemctl` (the service manager of a normal installation); SignalServiceControl signals the
// own process (a service run by hand in the foreground, without a service manager).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ServiceControl {
 public:
  // What the service manager answered to a stop request.
  enum class Result { Done, AccessDenied, Failed };

  // States as the service manager reports them; Unknown when it cannot be asked.
  enum State : int {
    Unknown = 0,
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
  };

  virtual ~ServiceControl() = default;

  // Asks the service manager to stop the service and reports its answer. Does not wait for the
  // service to be down (the caller may be the service itself). Never throws.
  virtual Result StopService() = 0;
  // Starts an independent stop command and returns at once, without its result. Never throws.
  virtual void StopServiceDetached() = 0;
  // Ends the service's process now with a termination signal. Never throws.
  virtual void TerminateProcess() = 0;
  // Starts an independent command that kills every process of the service outright, and returns
  // at once. Never throws.
  virtual void KillProcessDetached() = 0;
  // Asks the application to leave its main loop; the process then exits. Never throws.
  virtual void EndApplication() = 0;
  // The service's current state. Never throws.
  virtual State QueryStatus() = 0;
};

// Runs external programs with fixed argument lists (never through a shell).
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs `program` with `args`, waits at most `timeout` (then kills it) and returns its exit
  // code, or -1 when it could not be run or was killed. Its standard output and error, joined,
  // go to `output` when given.
  virtual int Run(const std::string& program, const std::vector<std::string>& args,
                  std::string* output, std::chrono::milliseconds timeout) = 0;
  // Starts `program` with `args` and returns at once; the child is reaped in the background.
  // False when it could not be started.
  virtual bool Launch(const std::string& program, const std::vector<std::string>& args) = 0;
};

// CommandRunner on Poco::Process; programs are looked up in PATH.
class ProcessCommandRunner : public CommandRunner {
 public:
  int Run(const std::string& program, const std::vector<std::string>& args, std::string* output,
          std::chrono::milliseconds timeout) override;
  bool Launch(const std::string& program, const std::vector<std::string>& args) override;
};

// Called by EndApplication. The default asks the own process to terminate (SIGINT), which ends
// the wait of a Poco ServerApplication for a termination request.
using EndApplicationHandler = std::function<void()>;
void RequestOwnTermination();

// The service as a systemd unit. The service manager is also the service's watchdog (on the
// till product's own platform the console starts a service that stopped without being asked
// to): a stop that the service asks for itself is followed by a start, so it is a restart, by
// the restart job itself or by the unit's Restart=always. Every command names the unit alone,
// the one thing the polkit rule the installer writes lets the service's user manage: no
// transient unit (systemd-run) is ever asked for.
//   StopService          systemctl --no-block --no-ask-password restart <unit>   (waited for)
//   StopServiceDetached  the same command, started and not waited for
//   TerminateProcess     systemctl --no-ask-password kill --kill-who=main --signal=SIGTERM <unit>
//   KillProcessDetached  systemctl --no-ask-password kill --signal=SIGKILL <unit>  (not waited)
//   QueryStatus          systemctl show --property=ActiveState --value <unit>
class SystemdServiceControl : public ServiceControl {
 public:
  static constexpr const char* kDefaultUnit = "MesavantServerSvc.service";

  explicit SystemdServiceControl(std::string unit = kDefaultUnit,
                                 std::shared_ptr<CommandRunner> runner = nullptr,
                                 EndApplicationHandler endApplication = nullptr);

  Result StopService() override;
  void StopServiceDetached() override;
  void TerminateProcess() override;
  void KillProcessDetached() override;
  void EndApplication() override;
  State QueryStatus() override;

  const std::string& unit() const { return unit_; }

 private:
  std::string unit_;
  std::shared_ptr<CommandRunner> runner_;
  EndApplicationHandler endApplication_;
};

// The service as a plain process with no service manager: stops are termination requests
// (SIGTERM) to the own process, the kill is SIGKILL; there is nothing that could start the
// process again. QueryStatus is Running.
class SignalServiceControl : public ServiceControl {
 public:
  explicit SignalServiceControl(EndApplicationHandler endApplication = nullptr);

  Result StopService() override;
  void StopServiceDetached() override;
  void TerminateProcess() override;
  void KillProcessDetached() override;
  void EndApplication() override;
  State QueryStatus() override;

 private:
  EndApplicationHandler endApplication_;
};

// The implementation for this process: systemd when systemd started it (INVOCATION_ID is set),
// signals otherwise.
std::unique_ptr<ServiceControl> MakeServiceControl(EndApplicationHandler endApplication = nullptr);
