#include "platform/folder_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/folder_files.h"

namespace files {

namespace {

bool LockHolderAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// The process the kernel lists in /proc/locks as holding an flock(2) on the file `st` describes
// (a waiter's line, "->", holds nothing); 0 when none is listed or the list cannot be read.
long FlockHolderOf(const struct stat& st) {
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131090 0 EOF"
    std::istringstream words(line);
    std::string id, kind, mode, access, where;
    long pid = 0;
    if (!(words >> id >> kind) || kind != "FLOCK") continue;
    if (!(words >> mode >> access >> pid >> where)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == st.st_ino && major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && LockHolderAlive(pid))
      return pid;
  }
  return 0;
}

// The process id the holder wrote in its id file, when that process is alive; 0 otherwise.
long WrittenHolder(const std::string& idPath) {
  try {
    std::istringstream text(ReadInFolder(idPath, 64).value_or(std::string()));
    long pid = 0;
    if (text >> pid && LockHolderAlive(pid)) return pid;
  } catch (const std::exception&) {
    // A link or something else planted at its name names nobody.
  }
  return 0;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, const std::string& idFile)
    : folder_(std::make_unique<Folder>(folder)) {
  if (!folder_->opened()) throw std::runtime_error("No se puede abrir la carpeta " + folder + ": " + ReasonOf(errno));
  const int fd = folder_->descriptor();
  int tomado;
  do {
    tomado = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (tomado != 0 && errno == EINTR);
  const std::string idPath = folder + "/" + idFile;
  if (tomado != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK) throw std::runtime_error("No se puede bloquear la carpeta " + folder + ": " + ReasonOf(error));
    struct stat st {};
    long quien = ::fstat(fd, &st) == 0 ? FlockHolderOf(st) : 0;
    if (quien == 0) quien = WrittenHolder(idPath);
    throw Held("La carpeta de datos " + folder + " está en uso por otro servicio" +
               (quien > 0 ? " (proceso " + std::to_string(quien) + ")" : std::string()) + ".");
  }
  const int id = OpenInFolder(idPath, O_RDWR | O_CREAT, 0600);
  if (id < 0) return;  // the id only improves another start's message
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(id, 0) == 0) {
    const ssize_t escrito = ::pwrite(id, pid.data(), pid.size(), 0);
    (void)escrito;
  }
  ::close(id);
}

FolderLock::~FolderLock() = default;

}  // namespace files
