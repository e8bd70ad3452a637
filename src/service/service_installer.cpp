/*
 * Registers and unregisters a systemd service by writing two files below a configurable root and
 * running id, useradd and systemctl through the caller's CommandRunner. Install goes from checks
 * that change nothing to the user, then the files, then systemctl, and returns 1 at the first step
 * that fails. Nothing is rolled back, but a later run skips a user that exists and overwrites both
 * files. Uninstall goes the other way: it stops the unit while its file is still there, then
 * deletes the files and reloads systemd.
 */
#include "service/service_installer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include "platform/service_control.h"

namespace fs = std::filesystem;

namespace {

// Lets the service's user restart and stop its own unit (its stop and restart methods call
// systemctl), and nothing else.
constexpr const char* kPolkitRule = R"rule(// Written by "MesavantServerSvc --install".
polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.systemd1.manage-units" &&
        action.lookup("unit") == "MesavantServerSvc.service" &&
        subject.user == "mesavant") {
        return polkit.Result.YES;
    }
});
)rule";

// Passed with each command separately, so it is no bound on a whole Install, which runs up to four
// commands.
constexpr std::chrono::seconds kCommandTimeout{120};

// The folders the unit hides from the service (ProtectHome, PrivateTmp): a program there cannot
// be started by it.
const char* HiddenFolder(const fs::path& program) {
  for (const char* folder : {"/home", "/root", "/run/user", "/tmp", "/var/tmp"}) {
    const fs::path base(folder);
    // Compares whole path components, not characters: /home/ana/svc lies under /home, /home2/svc
    // does not. A ".." would defeat the comparison, so the path must come in normalized.
    const auto [b, p] = std::mismatch(base.begin(), base.end(), program.begin(), program.end());
    if (b == base.end()) return folder;
  }
  return nullptr;
}

}  // namespace

ServiceInstaller::ServiceInstaller(Options options) : options_(std::move(options)) {}

fs::path ServiceInstaller::UnitFile() const {
  // No leading slash on the right: joining an absolute path would discard root, and an install
  // into a test folder would write to the machine's own /etc.
  return options_.root / "etc/systemd/system" / kUnitName;
}

fs::path ServiceInstaller::PolkitRuleFile() const {
  return options_.root / "etc/polkit-1/rules.d/50-mesavant-server.rules";
}

std::string ServiceInstaller::UnitText() const {
  std::string text = options_.unitText;
  // The newline ties the match to the start of a line, so a commented "#ExecStart=" is passed
  // over.
  const std::string key = "\nExecStart=";
  const auto at = text.find(key);
  if (at != std::string::npos) {
    const auto start = at + key.size();
    const auto eol = text.find('\n', start);
    // Replaces everything up to the line's end, arguments included; when no newline follows, npos
    // as the count takes the rest of the text.
    text.replace(start, eol == std::string::npos ? std::string::npos : eol - start, options_.executable.string());
  }
  return text;
}

void ServiceInstaller::Say(const std::string& line) const {
  if (options_.say) options_.say(line);
}

bool ServiceInstaller::Run(const std::string& program, const std::vector<std::string>& args) {
  std::string output;
  const int status = options_.runner->Run(program, args, &output, kCommandTimeout);
  if (status == 0) return true;
  std::string line = program;
  for (const std::string& a : args) line += " " + a;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  Say(line + " failed" + (output.empty() ? std::string() : ": " + output));
  return false;
}

bool ServiceInstaller::Write(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test below, because buffered text may fail to reach the disk only at this
  // point.
  out.close();
  if (!out) {
    Say("Cannot write " + path.string());
    return false;
  }
  ::chmod(path.c_str(), 0644);
  return true;
}

int ServiceInstaller::Install() {
  const fs::path program = options_.executable.lexically_normal();
  if (program.empty() || program.is_relative()) {
    Say("Cannot tell where this program lies; run it by its full path.");
    return 1;
  }
  if (const char* hidden = HiddenFolder(program)) {
    Say(program.string() + " lies under " + hidden + ", which the service's unit hides from the service " +
        "(ProtectHome, PrivateTmp). Install the programs first (cmake --install, into /opt/mesavant unless " +
        "told otherwise) and run --install from there.");
    return 1;
  }
  std::string ignored;
  // Asked of the runner directly, not through Run: a non-zero status here just means the user is
  // missing and must not be reported as a failure.
  const bool userExists = options_.runner->Run("id", {"-u", kUser}, &ignored, kCommandTimeout) == 0;
  if (!userExists &&
      !Run("useradd", {"--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                       "/usr/sbin/nologin", kUser}))
    return 1;
  if (!Write(UnitFile(), UnitText()) || !Write(PolkitRuleFile(), kPolkitRule)) return 1;
  // systemd has to reread its unit files before it can enable the one just written.
  if (!Run("systemctl", {"daemon-reload"}) || !Run("systemctl", {"enable", kUnitName})) return 1;
  Say("Installed " + UnitFile().string() + " running " + program.string() + ".");
  Say("Start it with: systemctl start MesavantServerSvc; follow it with: journalctl -u MesavantServerSvc -f");
  return 0;
}

int ServiceInstaller::Uninstall() {
  std::error_code ec;
  // Taken before the files go, since the closing message depends on it too.
  const bool installed = fs::exists(UnitFile(), ec);
  // A unit that is not there cannot be stopped; what is left of it is removed all the same.
  if (installed && !Run("systemctl", {"disable", "--now", kUnitName})) return 1;
  bool removed = true;
  for (const fs::path& file : {UnitFile(), PolkitRuleFile()}) {
    // A file that is already missing sets no error, so a partial installation can be removed; a
    // real error still lets the loop try the other file.
    fs::remove(file, ec);
    if (ec) {
      Say("Cannot remove " + file.string() + ": " + ec.message());
      removed = false;
    }
  }
  if (!removed || !Run("systemctl", {"daemon-reload"})) return 1;
  Say(installed ? "Removed " + UnitFile().string() + "." : std::string("The service was not installed."));
  Say(std::string("The user ") + kUser + " and the data under /var/lib/Pelkor are kept; remove them with: userdel " +
      kUser + "; rm -r /var/lib/Pelkor");
  return 0;
}
