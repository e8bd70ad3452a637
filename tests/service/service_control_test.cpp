/*
 * Checks service control from two sides. The systemd variant talks to a scripted runner that
 * records each command line and plays back a set exit code and output, so its tests start no
 * process. The command runner and the signal variant are tried with real processes, and the calls
 * expected to end their own process are made in a forked child, whose wait status tells the parent
 * which signal ended it.
 */
#include "platform/service_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

// Records the commands instead of running them, and answers as told.
class ScriptedRunner : public CommandRunner {
 public:
  struct Call {
    // True for a call through Run, false for one through Launch; the recorded line alone would not
    // tell the two apart.
    bool waited;
    std::string line;
  };
  int exitCode = 0;
  std::string output;
  std::vector<Call> calls;

  int Run(const std::string& program, const std::vector<std::string>& args, std::string* out,
          std::chrono::milliseconds) override {
    calls.push_back({true, Join(program, args)});
    if (out) *out = output;
    return exitCode;
  }
  bool Launch(const std::string& program, const std::vector<std::string>& args) override {
    calls.push_back({false, Join(program, args)});
    return true;
  }
  // Brackets keep argument boundaries visible: {"show", "--value"} gives "systemctl [show]
  // [--value]", while one argument "show --value" would give "systemctl [show --value]".
  static std::string Join(const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const std::string& a : args) line += " [" + a + "]";
    return line;
  }
};

}  // namespace

TEST(SystemdServiceControl, EachOperationRunsItsFixedCommand) {
  auto runner = std::make_shared<ScriptedRunner>();
  bool ended = false;
  SystemdServiceControl control("MesavantServerSvc.service", runner, [&] { ended = true; });
  control.StopService();
  control.StopServiceDetached();
  control.TerminateProcess();
  control.KillProcessDetached();
  control.EndApplication();
  EXPECT_TRUE(ended);
  // Four entries for five calls: EndApplication only runs the callback. SIGTERM goes to the main
  // process alone, while the SIGKILL command names no target and so reaches all processes of the
  // unit.
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, "systemctl [--no-block] [--no-ask-password] [restart] [MesavantServerSvc.service]"},
      {false, "systemctl [--no-block] [--no-ask-password] [restart] [MesavantServerSvc.service]"},
      {true, "systemctl [--no-ask-password] [kill] [--kill-who=main] [--signal=SIGTERM] [MesavantServerSvc.service]"},
      {false, "systemctl [--no-ask-password] [kill] [--signal=SIGKILL] [MesavantServerSvc.service]"},
  };
  // Must be an ASSERT, since the loop below indexes calls up to expected.size().
  ASSERT_EQ(runner->calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(runner->calls[i].waited, expected[i].first) << i;
    EXPECT_EQ(runner->calls[i].line, expected[i].second) << i;
  }
}

TEST(SystemdServiceControl, StopAnswersFollowTheManagersReply) {
  // A refusal is told by its text, as it comes with exit code 4 in one case and 1 in another;
  // other non-zero codes are plain failures. The -1 without output is what ProcessCommandRunner
  // gives on a timeout.
  struct Case {
    int exitCode;
    const char* output;
    ServiceControl::Result result;
  } cases[] = {
      {0, "", ServiceControl::Result::Done},
      {4, "Failed to stop MesavantServerSvc.service: Access denied\n", ServiceControl::Result::AccessDenied},
      {1, "Failed to stop x: Interactive authentication required.\n", ServiceControl::Result::AccessDenied},
      {5, "Failed to stop x: Unit x not loaded.\n", ServiceControl::Result::Failed},
      {-1, "", ServiceControl::Result::Failed},
  };
  for (const Case& c : cases) {
    auto runner = std::make_shared<ScriptedRunner>();
    runner->exitCode = c.exitCode;
    runner->output = c.output;
    SystemdServiceControl control(SystemdServiceControl::kDefaultUnit, runner);
    EXPECT_EQ(control.StopService(), c.result) << c.output;
  }
}

TEST(SystemdServiceControl, StateComesFromTheUnitsActiveState) {
  // The exit code outranks the text: "active" with exit code 1 is still Unknown, as is an empty
  // state with exit code 0.
  struct Case {
    int exitCode;
    const char* output;
    ServiceControl::State state;
  } cases[] = {
      {0, "active\n", ServiceControl::Running},        {0, "reloading\n", ServiceControl::Running},
      {0, "inactive\n", ServiceControl::Stopped},      {0, "failed\n", ServiceControl::Stopped},
      {0, "activating\n", ServiceControl::StartPending}, {0, "deactivating\n", ServiceControl::StopPending},
      {0, "\n", ServiceControl::Unknown},              {1, "active\n", ServiceControl::Unknown},
  };
  for (const Case& c : cases) {
    // A fresh runner for each case, so that calls[0] belongs to this query.
    auto runner = std::make_shared<ScriptedRunner>();
    runner->exitCode = c.exitCode;
    runner->output = c.output;
    SystemdServiceControl control(SystemdServiceControl::kDefaultUnit, runner);
    EXPECT_EQ(control.QueryStatus(), c.state) << c.output;
    ASSERT_EQ(runner->calls.size(), 1u);
    EXPECT_EQ(runner->calls[0].line,
              "systemctl [show] [--property=ActiveState] [--value] [MesavantServerSvc.service]");
  }
}

TEST(ProcessCommandRunner, RunsWithoutAShellAndHonoursTheTimeout) {
  ProcessCommandRunner runner;
  std::string out;
  // An argument with blanks and a semicolon reaches the program as one argument, untouched.
  EXPECT_EQ(runner.Run("echo", {"a b; rm -rf nothing"}, &out, std::chrono::seconds(10)), 0);
  EXPECT_EQ(out, "a b; rm -rf nothing\n");
  EXPECT_EQ(runner.Run("false", {}, nullptr, std::chrono::seconds(10)), 1);
  out.clear();
  EXPECT_NE(runner.Run("ls", {"/no/such/folder/here"}, &out, std::chrono::seconds(10)), 0);
  EXPECT_NE(out.find("/no/such/folder/here"), std::string::npos);  // standard error is kept too
  EXPECT_NE(runner.Run("no-such-program-of-ours", {}, nullptr, std::chrono::seconds(10)), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runner.Run("sleep", {"30"}, nullptr, std::chrono::milliseconds(200)), -1);
  // Far below the 30 seconds of the sleep, so Run cannot have waited for it to finish, yet with
  // slack for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(runner.Launch("true", {}));
}

namespace {

// Runs `act` in a child process and returns the signal that ended the child (0 if it exited).
int SignalThatEnds(const std::function<void(ServiceControl&)>& act) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Signal dispositions survive a fork, so an inherited handler or ignored SIGTERM could keep
    // the child alive.
    signal(SIGTERM, SIG_DFL);
    SignalServiceControl control([] {});
    act(control);
    // Leaves time for a signal to arrive. Without one the child exits normally and the result is
    // 0, so the test fails instead of hanging.
    sleep(5);
    // Ends the child here, without the exit handlers and buffered output copied from the parent,
    // and keeps it from running on into the remaining tests.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

TEST(SignalServiceControl, StopsAndKillsTheOwnProcess) {
  EXPECT_EQ(SignalThatEnds([](ServiceControl& c) { c.StopService(); }), SIGTERM);
  EXPECT_EQ(SignalThatEnds([](ServiceControl& c) { c.StopServiceDetached(); }), SIGTERM);
  EXPECT_EQ(SignalThatEnds([](ServiceControl& c) { c.TerminateProcess(); }), SIGTERM);
  EXPECT_EQ(SignalThatEnds([](ServiceControl& c) { c.KillProcessDetached(); }), SIGKILL);

  std::atomic<int> ended{0};
  // Used in the test process itself: EndApplication must only call the callback, as a signal would
  // end the whole test run.
  SignalServiceControl control([&] { ++ended; });
  control.EndApplication();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(control.QueryStatus(), ServiceControl::Running);
}
