// Puts the service on a machine as a systemd unit, and takes it off again: the system user it
// runs as, the unit that runs the installed program, the rule that lets that user restart its own
// unit, and the unit enabled at boot. Settings, databases and logs are the operator's: neither
// step touches them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class CommandRunner;

class ServiceInstaller {
 public:
  static constexpr const char* kUnitName = "MesavantServerSvc.service";
  static constexpr const char* kUser = "mesavant";

  struct Options {
    // Where /etc lies: "/" on the machine itself, a temporary folder in tests.
    std::filesystem::path root = "/";
    // The program the unit runs (its ExecStart).
    std::filesystem::path executable;
    // The unit as packaged; its ExecStart line is replaced by `executable`.
    std::string unitText;
    // Runs useradd, id and systemctl. REQUIRES: outlives the installer.
    CommandRunner* runner = nullptr;
    // Where the lines for the operator go (the program: its standard output).
    std::function<void(const std::string&)> say;
  };

  explicit ServiceInstaller(Options options);

  // Creates the user when missing, writes the unit and the polkit rule, reloads systemd and
  // enables the unit. Refused, before anything is changed, when the program lies where the
  // unit's own protection hides it from the service (/home, /root, /run/user, /tmp, /var/tmp).
  // Returns the program's exit status: 0 when done.
  int Install();
  // Stops and disables the unit, removes the unit and the polkit rule, and reloads systemd. The
  // user and the data folder stay. Returns the program's exit status: 0 when done.
  int Uninstall();

  std::filesystem::path UnitFile() const;
  std::filesystem::path PolkitRuleFile() const;
  // The unit text with `executable` as what it runs.
  std::string UnitText() const;

 private:
  bool Run(const std::string& program, const std::vector<std::string>& args);
  bool Write(const std::filesystem::path& path, const std::string& text);
  void Say(const std::string& line) const;

  Options options_;
};
