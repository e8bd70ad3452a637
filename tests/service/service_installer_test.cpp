// Putting the service on a machine and taking it off, in a temporary root: the unit runs the
// installed program, the service's user may restart its own unit, and nothing is changed when
// the program lies where the unit could not start it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/service_control.h"
#include "service/service_health.h"
#include "service/service_installer.h"
#include "support/test_database.h"
#include "support/leer_fichero.h"

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::LeerFichero;

namespace {

// Answers every command with `exitCode` (or the code set for its program) and records it.
class Commands : public CommandRunner {
 public:
  int exitCode = 0;
  int idExitCode = 0;  // "id -u mesavant": 0 when the user exists
  std::vector<std::string> lines;

  int Run(const std::string& program, const std::vector<std::string>& args, std::string* output,
          std::chrono::milliseconds) override {
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    lines.push_back(line);
    if (output) *output = "";
    return program == "id" ? idExitCode : exitCode;
  }
  bool Launch(const std::string& program, const std::vector<std::string>& args) override {
    Run(program, args, nullptr, {});
    return true;
  }
};

// A process past its memory limit at every check.
class PastItsLimit : public MemoryReader {
 public:
  std::optional<SystemMemory> ReadSystem() override { return SystemMemory{8000000, 4000000}; }
  std::optional<uint64_t> ReadProcess() override { return 900000; }
};

class Installer : public ::testing::Test {
 protected:
  ServiceInstaller Make(const std::string& program) {
    ServiceInstaller::Options o;
    o.root = root.path();
    o.executable = program;
    o.unitText = "[Unit]\nDescription=x\n[Service]\nExecStart=/opt/mesavant/bin/MesavantServerSvc\nUser=mesavant\n";
    o.runner = &commands;
    o.say = [this](const std::string& line) { said.push_back(line); };
    return ServiceInstaller(o);
  }

  TempFolder root;
  Commands commands;
  std::vector<std::string> said;
};

TEST_F(Installer, InstallsTheUnitForTheInstalledProgramAndRemovesItAgain) {
  commands.idExitCode = 1;  // no user yet
  ServiceInstaller installer = Make("/usr/local/bin/MesavantServerSvc");
  ASSERT_EQ(installer.Install(), 0);
  const fs::path unit = root.path() / "etc/systemd/system/MesavantServerSvc.service";
  EXPECT_EQ(LeerFichero(unit),
            "[Unit]\nDescription=x\n[Service]\nExecStart=/usr/local/bin/MesavantServerSvc\nUser=mesavant\n");
  const std::string rule = LeerFichero(root.path() / "etc/polkit-1/rules.d/50-mesavant-server.rules");
  EXPECT_NE(rule.find(R"(action.lookup("unit") == "MesavantServerSvc.service")"), std::string::npos);
  EXPECT_NE(rule.find(R"(subject.user == "mesavant")"), std::string::npos);
  EXPECT_EQ(commands.lines, (std::vector<std::string>{
                                "id -u mesavant",
                                "useradd --system --user-group --no-create-home --home-dir /nonexistent --shell "
                                "/usr/sbin/nologin mesavant",
                                "systemctl daemon-reload", "systemctl enable MesavantServerSvc.service"}));

  commands.lines.clear();
  said.clear();
  ASSERT_EQ(installer.Uninstall(), 0);
  EXPECT_FALSE(fs::exists(unit));
  EXPECT_FALSE(fs::exists(root.path() / "etc/polkit-1/rules.d/50-mesavant-server.rules"));
  EXPECT_EQ(commands.lines, (std::vector<std::string>{"systemctl disable --now MesavantServerSvc.service",
                                                      "systemctl daemon-reload"}));
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[1].find("userdel mesavant"), std::string::npos);

  // Removing it twice finds nothing to stop and still succeeds.
  commands.lines.clear();
  EXPECT_EQ(installer.Uninstall(), 0);
  EXPECT_EQ(commands.lines, (std::vector<std::string>{"systemctl daemon-reload"}));
}

TEST_F(Installer, AProgramTheUnitCannotReachIsRefusedBeforeAnythingChanges) {
  for (const char* program : {"/home/ana/mesavant/build/src/programs/MesavantServerSvc", "/root/b/MesavantServerSvc",
                              "/tmp/x/MesavantServerSvc", "/var/tmp/MesavantServerSvc", "build/MesavantServerSvc"}) {
    said.clear();
    EXPECT_EQ(Make(program).Install(), 1) << program;
    ASSERT_EQ(said.size(), 1u) << program;
    EXPECT_TRUE(commands.lines.empty()) << program;
    EXPECT_FALSE(fs::exists(root.path() / "etc")) << program;
  }
  EXPECT_NE(said[0].find("by its full path"), std::string::npos);
  // A folder that only begins like a hidden one is not one.
  EXPECT_EQ(Make("/homes/mesavant/MesavantServerSvc").Install(), 0);
}

TEST_F(Installer, AFailedCommandStopsTheInstallationAndSaysWhich) {
  commands.exitCode = 1;
  EXPECT_EQ(Make("/opt/mesavant/bin/MesavantServerSvc").Install(), 1);
  // The user exists: the first command that runs is systemd's reload, and it fails.
  EXPECT_EQ(commands.lines, (std::vector<std::string>{"id -u mesavant", "systemctl daemon-reload"}));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "systemctl daemon-reload failed");
}

// What the service asks of systemd when it ends itself, checked without systemd: every command
// is one the installed polkit rule lets the service's user run (systemctl on its own unit), and a
// restart for memory is the unit's restart alone, so that the service stops as any stop does
// (its calls ended, "se ha detenido" logged) and comes back: no transient timer of systemd-run,
// which the rule refuses, and no kill right behind the restart, which made every such stop a kill.
TEST_F(Installer, TheServiceAsksSystemdOnlyForWhatItsRuleAllows) {
  ASSERT_EQ(Make("/opt/mesavant/bin/MesavantServerSvc").Install(), 0);
  const std::string rule = LeerFichero(root.path() / "etc/polkit-1/rules.d/50-mesavant-server.rules");
  const std::string unitKey = R"(action.lookup("unit") == ")";
  const size_t at = rule.find(unitKey);
  ASSERT_NE(at, std::string::npos);
  const std::string allowedUnit = rule.substr(at + unitKey.size(), rule.find('"', at + unitKey.size()) - at - unitKey.size());
  EXPECT_NE(rule.find(R"(action.id == "org.freedesktop.systemd1.manage-units")"), std::string::npos);

  auto runner = std::make_shared<Commands>();
  SystemdServiceControl control(SystemdServiceControl::kDefaultUnit, runner, [] {});
  ServiceHealth::Settings settings;
  settings.memoryLimitKB = 500000;
  ServiceHealth health(control, nullptr, settings, std::make_shared<PastItsLimit>());
  health.SetClock([] { return std::chrono::system_clock::time_point(std::chrono::hours(1000)); });
  for (int check = 0; check < ServiceHealth::kMemoryChecksToRestart; ++check) health.CheckMemory();
  EXPECT_EQ(runner->lines, (std::vector<std::string>{"systemctl --no-block --no-ask-password restart " + allowedUnit}))
      << "a restart for memory";

  // Every stop method after it, as further requests take them: the unit alone, by systemctl.
  runner->lines.clear();
  for (int method = 1; method < 5; ++method) health.StopService();
  ASSERT_EQ(runner->lines.size(), 3u) << "the last method ends the application, asking nothing";
  for (const std::string& line : runner->lines) {
    EXPECT_EQ(line.rfind("systemctl ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), allowedUnit) << line;
  }
}

}  // namespace
