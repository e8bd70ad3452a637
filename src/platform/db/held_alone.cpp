#include "platform/db/held_alone.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/db/database.h"
#include "platform/db/engine_folder.h"
#include "platform/db/error.h"

namespace db {

namespace {

constexpr long kIoError = 335544344;  // isc_io_error

// The file `name` opened to look at its lock: read only, never waiting on a pipe; -1 when it is no
// regular file that can be opened.
int OpenToLook(const std::string& name) {
  struct stat named {};
  if (name.empty() || name.front() != '/' || ::stat(name.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void CheckHeldAlone(const std::string& asked, const std::string& reached) {
  if (IsRemote(asked)) return;
  // The engine's name for the file, else the name asked (the engine's may have been renamed since
  // it opened the file, which attached_file.h lets pass).
  int fd = OpenToLook(reached);
  if (fd < 0) fd = OpenToLook(asked);
  if (fd < 0)
    throw Error("I/O error during \"open\" operation for file \"" + asked +
                    "\"\n-no se puede comprobar que el motor de bases de datos tenga el fichero para sí solo: " +
                    std::strerror(errno),
                kIoError);
  int shared = ::flock(fd, LOCK_SH | LOCK_NB);
  while (shared != 0 && errno == EINTR) shared = ::flock(fd, LOCK_SH | LOCK_NB);
  const int error = errno;
  ::close(fd);
  if (shared != 0 && (error == EWOULDBLOCK || error == EAGAIN)) return;
  if (shared != 0)
    throw Error("I/O error during \"lock\" operation for file \"" + asked +
                    "\"\n-no se puede comprobar que el motor de bases de datos tenga el fichero para sí solo: " +
                    std::strerror(error),
                kIoError);
  std::string mode;
  try {
    mode = EngineServerMode();
  } catch (const std::exception&) {
    mode = "?";
  }
  throw Error("el motor de bases de datos abre " + asked + " compartido (ServerMode " + mode +
                  "): otro motor, con otros ficheros de bloqueo, lo podría abrir a la vez y estropearlo; no se abre",
              kIoError);
}

}  // namespace db
