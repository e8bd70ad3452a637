#include "platform/sqlite_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/folder_files.h"
#include "platform/sqlite_store.h"

namespace sqlite {

namespace {

// Why a guarded file described by `st` is refused, or 0.
int RefusalOf(const struct stat& st, uid_t owner) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (st.st_nlink != 1) return EMLINK;
  if (st.st_uid != owner) return EACCES;
  return 0;
}

bool IsCompanion(const std::string& name) {
  for (const char* junto : {"-wal", "-shm", "-journal"}) {
    const std::string j(junto);
    if (name.size() > j.size() && name.compare(name.size() - j.size(), j.size(), j) == 0) return true;
  }
  return false;
}

thread_local int ultimoRechazo = 0;
// The name the last refused open asked for, and whether it asked to make the file.
thread_local std::string ultimoNombre;
thread_local bool ultimoCreaba = false;

// The file identity of a root process set to the folder owner's for one open, and put back.
class IdentidadDeFicheros {
 public:
  IdentidadDeFicheros(bool activa, uid_t uid, gid_t gid) : activa_(activa) {
    if (!activa_) return;
    grupo_ = ::setfsgid(gid);
    usuario_ = ::setfsuid(uid);
  }
  ~IdentidadDeFicheros() {
    if (!activa_) return;
    const int guardado = errno;
    ::setfsuid(static_cast<uid_t>(usuario_));
    ::setfsgid(static_cast<gid_t>(grupo_));
    errno = guardado;
  }
  IdentidadDeFicheros(const IdentidadDeFicheros&) = delete;
  IdentidadDeFicheros& operator=(const IdentidadDeFicheros&) = delete;

 private:
  bool activa_;
  int usuario_ = 0, grupo_ = 0;
};

}  // namespace

// A guarded folder: opened once, its expected owner, the identity of its databases, and the
// descriptors refused after they were opened.
struct GuardedFolderState {
  std::string path;  // as SQLite is given it
  files::Folder folder;
  uid_t uid;
  gid_t gid;
  bool asOwner;  // root: opens with the owner's file identity
  std::map<std::string, std::pair<dev_t, ino_t>> databases;
  std::vector<int> parked;

  GuardedFolderState(std::string p, const std::string& given)
      : path(std::move(p)), folder(given), uid(::geteuid()), gid(::getegid()), asOwner(::geteuid() == 0) {}

  // Opens `name` as the header says. REQUIRES: the registry's lock.
  int Open(const std::string& name, int flags, int mode);
};

namespace {

using OpenCall = int (*)(const char*, int, int);
using CloseCall = int (*)(int);
using UnlinkCall = int (*)(const char*);
using FchmodCall = int (*)(int, mode_t);

// Every guarded folder and every descriptor SQLite holds of their files. Never destroyed: SQLite
// calls through it until the process ends.
struct RegistroGuardas {
  std::mutex mutex;
  std::map<std::string, GuardedFolderState*> carpetas;
  std::map<std::string, std::weak_ptr<GuardedFolder>> guardas;
  std::map<int, std::pair<GuardedFolderState*, std::string>> abiertos;
  OpenCall open = nullptr;
  CloseCall close = nullptr;
  UnlinkCall unlink = nullptr;
  FchmodCall fchmod = nullptr;
};

RegistroGuardas& Guardas() {
  static RegistroGuardas* registro = new RegistroGuardas;
  return *registro;
}

// The folder and name of a guarded path; null when the path lies in no guarded folder.
// REQUIRES: the registry's lock.
GuardedFolderState* Guardada(const char* path, std::string& name) {
  const std::string p(path ? path : "");
  const size_t barra = p.rfind('/');
  if (barra == std::string::npos) return nullptr;
  const auto it = Guardas().carpetas.find(p.substr(0, barra));
  if (it == Guardas().carpetas.end()) return nullptr;
  name = p.substr(barra + 1);
  return it->second;
}

int AbrirGuardado(const char* path, int flags, int mode) {
  RegistroGuardas& r = Guardas();
  {
    std::lock_guard lock(r.mutex);
    std::string name;
    if (GuardedFolderState* carpeta = Guardada(path, name)) return carpeta->Open(name, flags, mode);
  }
  return r.open(path, flags, mode);
}

int CerrarGuardado(int fd) {
  RegistroGuardas& r = Guardas();
  {
    std::lock_guard lock(r.mutex);
    r.abiertos.erase(fd);
  }
  return r.close(fd);
}

int QuitarGuardado(const char* path) {
  RegistroGuardas& r = Guardas();
  {
    std::lock_guard lock(r.mutex);
    std::string name;
    if (GuardedFolderState* carpeta = Guardada(path, name))
      return ::unlinkat(carpeta->folder.descriptor(), name.c_str(), 0);
  }
  return r.unlink(path);
}

int CambiarModoGuardado(int fd, mode_t mode) {
  RegistroGuardas& r = Guardas();
  bool guardado;
  {
    std::lock_guard lock(r.mutex);
    guardado = r.abiertos.count(fd) > 0;
  }
  return r.fchmod(fd, guardado ? (mode & 0600) : mode);
}

// SQLite's system calls taken over once, before the first guarded folder's first connection.
void Instalar() {
  static std::once_flag una;
  std::call_once(una, [] {
    sqlite3_initialize();
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3) throw Error("SQLite sin su sistema de ficheros de Unix");
    RegistroGuardas& r = Guardas();
    r.open = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    r.close = reinterpret_cast<CloseCall>(vfs->xGetSystemCall(vfs, "close"));
    r.unlink = reinterpret_cast<UnlinkCall>(vfs->xGetSystemCall(vfs, "unlink"));
    r.fchmod = reinterpret_cast<FchmodCall>(vfs->xGetSystemCall(vfs, "fchmod"));
    if (!r.open || !r.close || !r.unlink || !r.fchmod) throw Error("SQLite sin las llamadas de ficheros esperadas");
    vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&AbrirGuardado));
    vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&CerrarGuardado));
    vfs->xSetSystemCall(vfs, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(&QuitarGuardado));
    vfs->xSetSystemCall(vfs, "fchmod", reinterpret_cast<sqlite3_syscall_ptr>(&CambiarModoGuardado));
  });
}

}  // namespace

int GuardedFolderState::Open(const std::string& name, int flags, int mode) {
  int fd;
  {
    const IdentidadDeFicheros como(asOwner, uid, gid);
    fd = ::openat(folder.descriptor(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                  static_cast<mode_t>(mode) & 0600);
  }
  if (fd < 0) {
    const int error = errno;
    // SQLite opens a file it was refused to make again read-only, without making it: that one's
    // "no such file" would hide why the first was refused (a folder it may not write).
    const bool reintento = error == ENOENT && !(flags & O_CREAT) && ultimoCreaba && ultimoNombre == name &&
                           ultimoRechazo != 0 && ultimoRechazo != ENOENT;
    if (!reintento) ultimoRechazo = error;
    ultimoNombre = name;
    ultimoCreaba = (flags & O_CREAT) != 0;
    errno = error;
    return -1;
  }
  struct stat st {};
  int razon = ::fstat(fd, &st) == 0 ? RefusalOf(st, uid) : errno;
  if (razon == 0 && !IsCompanion(name)) {
    const auto [visto, nuevo] = databases.emplace(name, std::make_pair(st.st_dev, st.st_ino));
    if (!nuevo && visto->second != std::make_pair(st.st_dev, st.st_ino)) razon = ELOOP;
  }
  if (razon == 0 && !(flags & O_NONBLOCK)) {
    const int estado = ::fcntl(fd, F_GETFL);
    if (estado < 0 || ::fcntl(fd, F_SETFL, estado & ~O_NONBLOCK) != 0) razon = errno;
  }
  if (razon != 0) {
    // Kept open: closing it would drop this process's locks on that file.
    parked.push_back(fd);
    ultimoRechazo = razon;
    errno = razon;
    return -1;
  }
  Guardas().abiertos[fd] = {this, name};
  ultimoRechazo = 0;
  return fd;
}

GuardedFolder::GuardedFolder(std::unique_ptr<GuardedFolderState> state) : state_(std::move(state)) {}

GuardedFolder::~GuardedFolder() {
  RegistroGuardas& r = Guardas();
  std::lock_guard lock(r.mutex);
  const auto it = r.carpetas.find(state_->path);
  if (it != r.carpetas.end() && it->second == state_.get()) r.carpetas.erase(it);
  for (auto a = r.abiertos.begin(); a != r.abiertos.end();)
    a = a->second.first == state_.get() ? r.abiertos.erase(a) : std::next(a);
  // Every connection of the folder is closed: no lock of theirs is left to drop.
  for (const int fd : state_->parked) r.close(fd);
}

std::shared_ptr<GuardedFolder> GuardedFolder::Of(const std::string& folder) {
  Instalar();
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string real = fs::canonical(folder, ec).string();
  if (ec) throw Error(folder + ": " + ec.message());
  auto state = std::make_unique<GuardedFolderState>(real, folder);
  if (!state->folder.opened()) throw Error(folder + ": " + files::ReasonOf(errno));
  struct stat abierta {}, nombrada {};
  if (::fstat(state->folder.descriptor(), &abierta) != 0 || ::stat(real.c_str(), &nombrada) != 0 ||
      abierta.st_dev != nombrada.st_dev || abierta.st_ino != nombrada.st_ino)
    throw Error(folder + ": " + files::ReasonOf(ELOOP));
  if (state->asOwner) {
    state->uid = abierta.st_uid;
    state->gid = abierta.st_gid;
  }
  RegistroGuardas& r = Guardas();
  std::lock_guard lock(r.mutex);
  if (auto guarda = r.guardas[real].lock()) return guarda;
  std::shared_ptr<GuardedFolder> guarda(new GuardedFolder(std::move(state)));
  r.carpetas[real] = guarda->state_.get();
  r.guardas[real] = guarda;
  return guarda;
}

std::string GuardedFolder::PathOf(const std::string& name) const { return state_->path + "/" + name; }

int GuardedFolder::Refusal(const std::string& name) const {
  struct stat st {};
  if (!state_->folder.Stat(name, st)) return 0;
  return RefusalOf(st, state_->uid);
}

std::string GuardedFolder::JournalLost(const std::string& name) const {
  const std::string diario = name + "-wal";
  RegistroGuardas& r = Guardas();
  std::lock_guard lock(r.mutex);
  for (const auto& [fd, abierto] : r.abiertos) {
    if (abierto.first != state_.get() || abierto.second != diario) continue;
    struct stat suyo {}, ahora {};
    if (::fstat(fd, &suyo) != 0) continue;
    // What stands at the name is looked at without following it: a link is told as one.
    if (!state_->folder.Stat(diario, ahora)) return "se ha borrado";
    if (ahora.st_dev == suyo.st_dev && ahora.st_ino == suyo.st_ino && suyo.st_nlink != 0) continue;
    return S_ISLNK(ahora.st_mode) ? "se ha sustituido por un enlace" : "se ha sustituido por otro fichero";
  }
  return {};
}

int GuardedFolder::LastRefusal() { return ultimoRechazo; }

}  // namespace sqlite
