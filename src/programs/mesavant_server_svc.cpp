// MesavantServerSvc: the order server. Runs in the foreground (systemd starts it and restarts it
// after any stop); "--install" writes and enables its systemd unit, "--uninstall" removes it.
//
// Exit status: 0 after a stop that was asked for; 1 when the start cannot serve (the port's
// settings, an address that cannot be listened on, the system database not reached after the
// retries, an unreadable setting); 2 for a wrong command line; 75 when another service runs on
// the same data folder; 78 when the till program is missing (the unit does not start it again
// for that one).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "api/mesavant_server_methods.h"
#include "programs/unit_file.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "service/app_version_info.h"
#include "service/mesavant.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/service_installer.h"
#include "service/sesion_dispositivo.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(Usage: MesavantServerSvc [--install | --uninstall | --version | --help]

Without options the order server runs in the foreground until it gets SIGTERM, SIGINT or SIGHUP.
It reads its settings from <data root>/Pelkor/<till product>/KSRV.ini and the till product's ini
(data root: /var/lib, or MESAVANT_DATA_ROOT), and logs to the Log folder beside them.

  --install    create the system user "mesavant", write and enable the systemd unit
               MesavantServerSvc.service that runs this program (as root; run it from where
               the programs were installed, e.g. /opt/mesavant/bin)
  --uninstall  stop, disable and remove the unit; the user and the data stay
  --version    print the version
  --help       print this text
)";

fs::path OwnExecutable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

ServiceInstaller Installer(CommandRunner& runner) {
  ServiceInstaller::Options o;
  o.executable = OwnExecutable();
  o.unitText = kUnitFile;
  o.runner = &runner;
  o.say = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  return ServiceInstaller(o);
}

void ToConsole(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  if (argc == 2) {
    const std::string option = argv[1];
    ProcessCommandRunner runner;
    if (option == "--install") return Installer(runner).Install();
    if (option == "--uninstall") return Installer(runner).Uninstall();
    if (option == "--version") {
      TAppVersionInfo own;
      own.SetEnabled(true);
      std::printf("MesavantServerSvc %s\n", own.GetProductVersion().c_str());
      return 0;
    }
    if (option == "--help" || option == "-h") {
      std::printf("%s", kUsage);
      return 0;
    }
    std::fprintf(stderr, "Unknown option %s\n\n%s", argv[1], kUsage);
    return 2;
  }
  // What the service writes under its data root is its own user's alone.
  ::umask(077);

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
    options.console = ToConsole;
    options.makeDataModule = [&] {
      TMesavantServerData::Options o;
      o.executableFolder = folder;
      o.control = control.get();
      o.sessions = &sessions;
      o.ownEngineLockFolder = true;
      return std::make_unique<TMesavantServerData>(o);
    };
    TMesavant service(options);
    if (!service.Data().TillProgramExists()) {
      // Nothing changes until the till product is installed: the unit does not start the program
      // again for this exit status, so the log does not fill with failed starts.
      ToConsole("No se encuentra el fichero " + service.Data().TillProgramFile +
                ".  Compruebe que Cart@va está instalado correctamente");
      return TMesavant::kExitTillProgramMissing;
    }
    if (service.ServiceStart()) {
      ToConsole("Mesavant Server se ha iniciado en el puerto " + std::to_string(service.Port()) + ".");
    } else if (service.Failed()) {
      // Said on the console and in the log already; the service manager decides what follows.
      return 1;
    }

    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.DoStop();
    return service.GaveUp() || service.Failed() ? 1 : 0;
  } catch (const TMesavantServerData::CarpetaEnUso& e) {
    // Two services on one folder would write over each other's notes: this one does not start.
    ToConsole(std::string("Error iniciando servicio: ") + e.what());
    return TMesavantServerData::kExitCarpetaEnUso;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: \n", argv[0]);
  }
  return 1;
}
