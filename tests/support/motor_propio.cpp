// Every test program's embedded engine keeps its lock files in a folder of this process's own,
// named before main (before anything attaches a database) and removed at exit. The engine's
// default, /tmp/firebird, is shared by every embedded process of the machine, and the engine keeps
// mutexes there, shared between processes, that a process killed while holding one never frees:
// a test that kills a process of the engine, or a program ended by its time-out, would leave every
// later test program on the machine waiting for ever. A folder inherited from the environment is
// replaced for the same reason. The processes a test starts inherit the folder, and so work with
// the same databases as the same engine (a second engine with other lock files is refused them).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kPrefijoMotor = "mesavant-motor-";

// Whether the folder a test program named after its process id belongs to a process still alive.
bool DeUnProcesoVivo(const std::string& nombre) {
  const std::string pid = nombre.substr(std::string(kPrefijoMotor).size());
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return true;
  return ::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH;
}

struct MotorPropio {
  std::filesystem::path carpeta;
  MotorPropio() {
    std::error_code ec;
    const std::filesystem::path temporal = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    // What programs killed before their exit left.
    for (const auto& e : std::filesystem::directory_iterator(temporal, ec)) {
      const std::string nombre = e.path().filename().string();
      if (nombre.rfind(kPrefijoMotor, 0) == 0 && !DeUnProcesoVivo(nombre)) std::filesystem::remove_all(e.path(), ec);
    }
    carpeta = temporal / (kPrefijoMotor + std::to_string(::getpid()));
    std::filesystem::remove_all(carpeta, ec);
    if (!std::filesystem::create_directory(carpeta, ec)) return;
    ::setenv("FIREBIRD_LOCK", carpeta.c_str(), 1);
  }
  ~MotorPropio() {
    // A child that outlived its test ends with the program: only the program's own folder goes.
    std::error_code ec;
    if (!carpeta.empty()) std::filesystem::remove_all(carpeta, ec);
  }
};

const MotorPropio kMotorPropio;

}  // namespace
