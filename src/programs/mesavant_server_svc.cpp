// MesavantServerSvc: the order server. Runs in the foreground (systemd starts it and restarts it
// after any stop); "--install" writes and enables its systemd unit.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "api/mesavant_server_methods.h"
#include "programs/unit_file.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "service/mesavant.h"
#include "service/mesavant_server_data.h"

namespace fs = std::filesystem;

namespace {

fs::path OwnExecutable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

int Install() {
  const fs::path exe = OwnExecutable();
  const fs::path unit = "/etc/systemd/system/MesavantServerSvc.service";
  std::ofstream out(unit);
  if (!out) {
    std::fprintf(stderr, "Cannot write %s\n", unit.c_str());
    return 1;
  }
  // The unit as packaged, with this program as what it runs.
  std::string text = kUnitFile;
  const std::string key = "ExecStart=";
  const auto at = text.find(key);
  if (at != std::string::npos) {
    const auto eol = text.find('\n', at);
    text.replace(at + key.size(), eol - at - key.size(), exe.string());
  }
  out << text;
  out.close();
  const char* reload[] = {"systemctl", "daemon-reload", nullptr};
  const char* enable[] = {"systemctl", "enable", "MesavantServerSvc.service", nullptr};
  for (const char** argv : {reload, enable}) {
    const pid_t pid = fork();
    if (pid == 0) {
      execvp(argv[0], const_cast<char* const*>(argv));
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || status != 0) {
      std::fprintf(stderr, "%s %s failed\n", argv[0], argv[1]);
      return 1;
    }
  }
  std::printf("Installed %s\n", unit.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--install") == 0) return Install();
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
