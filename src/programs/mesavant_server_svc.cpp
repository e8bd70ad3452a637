// MesavantServerSvc: the order server. Runs in the foreground (systemd starts it and restarts it
// after any stop); "--install" writes and enables its systemd unit.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "api/mesavant_server_methods.h"
#include "programs/unit_file.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "service/mesavant.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"

namespace fs = std::filesystem;

namespace {

fs::path OwnExecutable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// The system user the unit runs as.
constexpr const char* kServiceUser = "mesavant";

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

// Runs a program to its end; true when it exits with status 0.
bool Run(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || status != 0) {
    std::fprintf(stderr, "%s %s failed\n", argv[0], argv[1]);
    return false;
  }
  return true;
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "Cannot write %s\n", path.c_str());
    return false;
  }
  ::chmod(path.c_str(), 0644);
  return true;
}

int Install() {
  const fs::path exe = OwnExecutable();
  if (!getpwnam(kServiceUser) &&
      !Run({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
            "--shell", "/usr/sbin/nologin", kServiceUser}))
    return 1;
  // The unit as packaged, with this program as what it runs.
  std::string text = kUnitFile;
  const std::string key = "\nExecStart=";
  const auto at = text.find(key);
  if (at != std::string::npos) {
    const auto start = at + key.size();
    const auto eol = text.find('\n', start);
    text.replace(start, eol - start, exe.string());
  }
  const fs::path unit = "/etc/systemd/system/MesavantServerSvc.service";
  if (!WriteFile(unit, text) || !WriteFile("/etc/polkit-1/rules.d/50-mesavant-server.rules", kPolkitRule))
    return 1;
  if (!Run({"systemctl", "daemon-reload"}) || !Run({"systemctl", "enable", "MesavantServerSvc.service"}))
    return 1;
  std::printf("Installed %s\n", unit.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--install") == 0) return Install();
  // What the service writes under its data root is its own user's alone.
  ::umask(077);
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s [--install]\n", argv[0]);
    return 2;
  }

  // Stop requests arrive as signals; every thread made from here on inherits the mask, and
  // the main thread waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // What escapes the start-up (an unreadable service ini, say) is shown and ends the program
  // without serving.
  try {
    std::unique_ptr<ServiceControl> control = MakeServiceControl();
    rest::SessionManager sessions;
    // A session that a login stored its user in is never pushed out by anonymous ones.
    sessions.set_login_key(TSesionDispositivo::ClaveUsuario());
    rest::MethodTable methods("TMesavantServerMethods");
    TMesavantServerMethods::Register(methods);

    const fs::path folder = OwnExecutable().parent_path();
    TMesavant::Options options;
    options.control = control.get();
    options.methods = &methods;
    options.sessions = &sessions;
    options.makeDataModule = [&] {
      TMesavantServerData::Options o;
      o.executableFolder = folder;
      o.control = control.get();
      o.sessions = &sessions;
      return std::make_unique<TMesavantServerData>(o);
    };
    TMesavant service(options);
    if (!service.Data().TillProgramExists()) {
      // Nothing changes until the till product is installed: the unit does not start the program
      // again for this exit status, so the log does not fill with failed starts.
      std::fprintf(stderr, "No se encuentra el fichero %s\n", service.Data().TillProgramFile.c_str());
      return TMesavant::kExitTillProgramMissing;
    }
    if (service.ServiceStart())
      std::fprintf(stderr, "Mesavant Server serving on port %u\n", service.Port());

    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.DoStop();
    return service.GaveUp() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: \n", argv[0]);
  }
  return 1;
}
