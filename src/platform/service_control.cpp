/*
 * Carries out stop, kill and status requests either by running systemctl as a child process or by
 * signalling the own process. The systemd variant goes through a CommandRunner: Run waits and
 * gives back exit code and output, while Launch returns at once and leaves the child to a
 * background thread. Exit codes and printed words are then mapped to results and states.
 * Exceptions end inside these methods and become a failure value or nothing at all.
 * MakeServiceControl picks the variant from the environment.
 */
#include "platform/service_control.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <Poco/Pipe.h>
#include <Poco/Process.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

namespace {

// Bounds the commands that are waited for, so StopService, TerminateProcess and QueryStatus may
// block their caller for about this long.
constexpr std::chrono::milliseconds kCommandTimeout{15000};

std::string Lower(std::string s) {
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

// Each pass reads what has arrived, checks whether the child has ended, then checks the deadline.
// A child found ended keeps its own exit code even past the deadline; only one still running is
// killed and gives -1. Output read before that stays in `output`.
int ProcessCommandRunner::Run(const std::string& program, const std::vector<std::string>& args,
                              std::string* output, std::chrono::milliseconds timeout) {
  try {
    Poco::Pipe pipe;
    Poco::ProcessHandle child = Poco::Process::launch(program, args, nullptr, &pipe, &pipe);
    const int fd = pipe.readHandle();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int code = -1;
    bool exited = false, eof = false;
    char buffer[4096];
    // Read while waiting, so that a chatty child never blocks on a full pipe.
    for (;;) {
      if (!eof) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          const ssize_t n = read(fd, buffer, sizeof buffer);
          // Bytes are taken from the pipe even when the caller wants no output, so the child can
          // keep writing.
          if (n > 0 && output) output->append(buffer, static_cast<size_t>(n));
          if (n <= 0) eof = true;
        }
      } else {
        // At end of stream poll would return at once, so this pause keeps the loop from spinning
        // until the child exits.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!exited) {
        // tryWait gives -1 while the child runs. Once it gives a status the child is reaped, so
        // `exited` stops any further wait for it.
        const int status = Poco::Process::tryWait(child);
        if (status != -1) {
          exited = true;
          code = status;
        }
      }
      const bool late = std::chrono::steady_clock::now() > deadline;
      if (exited) {
        if (eof || late) break;
        // A grandchild may keep the pipe open after the child ended: take what is there and go.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
      } else if (late) {
        Poco::Process::kill(child);
        // Collects the killed child, which would otherwise remain as a zombie.
        Poco::Process::wait(child);
        return -1;
      }
    }
    return code;
  } catch (...) {
    return -1;
  }
}

bool ProcessCommandRunner::Launch(const std::string& program, const std::vector<std::string>& args) {
  try {
    Poco::ProcessHandle child = Poco::Process::launch(program, args);
    std::thread([child] {
      // An exception leaving a thread's function would end the whole process.
      try {
        Poco::Process::wait(child);
      } catch (...) {
      }
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

void RequestOwnTermination() { ::kill(::getpid(), SIGINT); }

// ---- systemd ----

SystemdServiceControl::SystemdServiceControl(std::string unit, std::shared_ptr<CommandRunner> runner,
                                             EndApplicationHandler endApplication)
    : unit_(std::move(unit)),
      runner_(runner ? std::move(runner) : std::make_shared<ProcessCommandRunner>()),
      endApplication_(endApplication ? std::move(endApplication) : EndApplicationHandler(RequestOwnTermination)) {}

ServiceControl::Result SystemdServiceControl::StopService() {
  try {
    std::string output;
    const int code = runner_->Run("systemctl", {"--no-block", "--no-ask-password", "restart", unit_},
                                  &output, kCommandTimeout);
    // With --no-block, 0 means the restart job was accepted, not that it has finished.
    if (code == 0) return Result::Done;
    // The exit code does not tell a refusal from other failures, so the message decides. "Access
    // denied" in any case of letters gives AccessDenied; a run that ended with -1 and no output
    // gives Failed.
    const std::string text = Lower(output);
    if (text.find("access denied") != std::string::npos ||
        text.find("authentication required") != std::string::npos ||
        text.find("not permitted") != std::string::npos)
      return Result::AccessDenied;
    return Result::Failed;
  } catch (...) {
    return Result::Failed;
  }
}

void SystemdServiceControl::StopServiceDetached() {
  try {
    runner_->Launch("systemctl", {"--no-block", "--no-ask-password", "restart", unit_});
  } catch (...) {
  }
}

void SystemdServiceControl::TerminateProcess() {
  try {
    runner_->Run("systemctl", {"--no-ask-password", "kill", "--kill-who=main", "--signal=SIGTERM", unit_},
                 nullptr, kCommandTimeout);
  } catch (...) {
  }
}

void SystemdServiceControl::KillProcessDetached() {
  try {
    // Without --kill-who the signal goes to all processes of the unit, this one included, so there
    // is no result to wait for.
    runner_->Launch("systemctl", {"--no-ask-password", "kill", "--signal=SIGKILL", unit_});
  } catch (...) {
  }
}

void SystemdServiceControl::EndApplication() {
  try {
    // Never empty: the constructor puts RequestOwnTermination in place of a missing handler.
    endApplication_();
  } catch (...) {
  }
}

// systemctl ends its answer with a line break, which must go before the exact comparisons:
// "active\n" becomes "active" and gives Running. A failed unit counts as Stopped, and a word not
// listed here as Unknown.
ServiceControl::State SystemdServiceControl::QueryStatus() {
  try {
    std::string output;
    if (runner_->Run("systemctl", {"show", "--property=ActiveState", "--value", unit_}, &output,
                     kCommandTimeout) != 0)
      return Unknown;
    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) output.pop_back();
    if (output == "active" || output == "reloading") return Running;
    if (output == "activating") return StartPending;
    if (output == "deactivating") return StopPending;
    if (output == "inactive" || output == "failed") return Stopped;
    return Unknown;
  } catch (...) {
    return Unknown;
  }
}

// ---- signals ----

SignalServiceControl::SignalServiceControl(EndApplicationHandler endApplication)
    : endApplication_(endApplication ? std::move(endApplication) : EndApplicationHandler(RequestOwnTermination)) {}

// Done says only that the signal was sent; the process may still be running when this returns.
ServiceControl::Result SignalServiceControl::StopService() {
  return ::kill(::getpid(), SIGTERM) == 0 ? Result::Done : Result::Failed;
}

void SignalServiceControl::StopServiceDetached() { ::kill(::getpid(), SIGTERM); }

void SignalServiceControl::TerminateProcess() { ::kill(::getpid(), SIGTERM); }

// SIGKILL cannot be caught, so no destructor or handler runs.
void SignalServiceControl::KillProcessDetached() { ::kill(::getpid(), SIGKILL); }

void SignalServiceControl::EndApplication() {
  try {
    endApplication_();
  } catch (...) {
  }
}

// Whoever gets this answer is asking the process itself, so it is running.
ServiceControl::State SignalServiceControl::QueryStatus() { return Running; }

std::unique_ptr<ServiceControl> MakeServiceControl(EndApplicationHandler endApplication) {
  // A variable that is set but empty counts as not started by systemd.
  const char* invocation = std::getenv("INVOCATION_ID");
  if (invocation && *invocation)
    return std::make_unique<SystemdServiceControl>(SystemdServiceControl::kDefaultUnit, nullptr,
                                                   std::move(endApplication));
  return std::make_unique<SignalServiceControl>(std::move(endApplication));
}
