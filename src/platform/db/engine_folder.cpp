#include "platform/db/engine_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/db/fb_internal.h"

namespace db {

namespace {

// One folder of the way: a folder and no link, owned by root or this process's user (`self`: this
// process's user alone), which neither its group nor others may write.
std::string WhyNotOwnStep(const std::string& path, bool self) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return path + " es un enlace simbólico";
  if (!S_ISDIR(st.st_mode)) return path + " no es una carpeta";
  const uid_t euid = ::geteuid();
  if (self ? st.st_uid != euid : st.st_uid != 0 && st.st_uid != euid)
    return path + " es de otro usuario (" + std::to_string(st.st_uid) + ")";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + " la puede escribir otro usuario o su grupo";
  return {};
}

// Whether the process of id `pid` has ended.
bool Ended(const std::string& pid) {
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
}

// Removes the folders `<prefix><pid>-…` of `parent` (one only this user can change) that this
// user's processes that have ended made.
void RemoveLeftovers(const std::string& parent, const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(parent, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    struct stat st {};
    if (!Ended(rest.substr(0, rest.find('-'))) || ::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    std::filesystem::remove_all(e.path(), ec);
  }
}

// Writes `text` as the file `name` of `folder`, a folder only this user can change.
void WriteSetting(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("No se puede escribir " + path + ": " + std::strerror(errno));
  const ssize_t written = ::write(fd, text.data(), text.size());
  const int error = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("No se puede escribir " + path + ": " + std::strerror(written < 0 ? error : EIO));
}

// The engine's settings in `folder`: the machine's (those of `machineRoot`, or of the engine's
// installation when empty), the engine in its Super mode. An include whose file is missing is an
// error to the engine, one with a wildcard is not: each file is taken in by its name and a "*".
void WriteSettings(const std::string& folder, const std::string& machineRoot) {
  const std::string base = machineRoot.empty() ? std::string("$(install)") : machineRoot;
  WriteSetting(folder, "firebird.conf", "ServerMode = Super\ninclude " + base + "/firebird.conf*\n");
  for (const char* name : {"databases.conf", "plugins.conf"})
    WriteSetting(folder, name, "include " + base + "/" + name + "*\n");
}

// The process's folder, removed at exit when made here.
struct OwnFolder {
  EngineFolder folder;
  ~OwnFolder() {
    std::error_code ec;
    if (folder.made) std::filesystem::remove_all(folder.path, ec);
  }
};

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string WhyNotOwnFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return folder + " no es una ruta absoluta";
  std::string way;
  std::filesystem::path whole(folder);
  for (const auto& part : whole.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;  // a trailing '/'
    if (name == "." || name == "..") return folder + " no es una ruta directa";
    if (std::string why = WhyNotOwnStep(way.empty() ? "/" : way, false); !why.empty()) return why;
    way += "/" + name;
  }
  if (way.empty()) return "/ no es una carpeta propia";
  return WhyNotOwnStep(way, true);
}

EngineFolder ChooseEngineFolder(const char* inherited, const std::vector<std::string>& parents,
                                const std::string& prefix) {
  EngineFolder out;
  if (inherited && *inherited) {
    const std::string why = WhyNotOwnFolder(inherited);
    if (why.empty()) {
      out.path = inherited;
      while (out.path.size() > 1 && out.path.back() == '/') out.path.pop_back();
      return out;
    }
    out.passedOver = std::string("FIREBIRD_LOCK=") + inherited + " no se usa: " + why;
  }
  std::string reasons;
  for (const std::string& parent : parents) {
    if (parent.empty()) continue;
    std::string why = WhyNotOwnFolder(parent);
    if (why.empty()) {
      RemoveLeftovers(parent, prefix);
      std::string name = parent + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
      if (::mkdtemp(name.data())) {
        out.path = name;
        out.made = true;
        return out;
      }
      why = parent + ": " + std::strerror(errno);
    }
    reasons += (reasons.empty() ? "" : "; ") + why;
  }
  out.problem = "No hay carpeta para los ficheros de bloqueo del motor de bases de datos que solo pueda cambiar "
                "este usuario (" + reasons + ").";
  return out;
}

const EngineFolder& OwnEngineFolder() {
  static std::mutex mutex;
  static OwnFolder own;
  std::lock_guard lock(mutex);
  if (!own.folder.path.empty()) return own.folder;
  std::string home = Variable("HOME");
  if (home.empty())
    if (const passwd* user = ::getpwuid(::geteuid())) home = user->pw_dir;
  const std::string inherited = Variable("FIREBIRD_LOCK");
  EngineFolder chosen = ChooseEngineFolder(inherited.empty() ? nullptr : inherited.c_str(),
                                           {Variable("XDG_RUNTIME_DIR"), "/run", home}, "mesavant-motor-");
  if (chosen.path.empty()) throw std::runtime_error(chosen.problem);
  // A folder inherited with its settings (a test program's, in the processes it starts) keeps them.
  const std::string machineRoot = Variable("FIREBIRD");
  try {
    if (machineRoot != chosen.path) WriteSettings(chosen.path, machineRoot);
  } catch (...) {
    std::error_code ec;
    if (chosen.made) std::filesystem::remove_all(chosen.path, ec);
    throw;
  }
  ::setenv("FIREBIRD_LOCK", chosen.path.c_str(), 1);
  ::setenv("FIREBIRD", chosen.path.c_str(), 1);
  own.folder = std::move(chosen);
  return own.folder;
}

std::string EngineServerMode() {
  return fb::Call([] {
    Firebird::IFirebirdConf* conf = fb::Master()->getConfigManager()->getFirebirdConf();
    const unsigned key = conf->getKey("ServerMode");
    const char* value = key == ~0u ? nullptr : conf->asString(key);
    std::string mode = value && *value ? value : "Super";
    conf->release();
    return mode;
  });
}

}  // namespace db
