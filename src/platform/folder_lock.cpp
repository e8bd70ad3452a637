#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/folder_files.h"

namespace files {

FolderLock::FolderLock(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  fd_ = OpenInFolder(path, O_RDWR | O_CREAT, 0600);
  if (fd_ < 0) throw std::runtime_error("No se puede abrir " + path + ": " + ReasonOf(errno));
  int tomado;
  do {
    tomado = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (tomado != 0 && errno == EINTR);
  if (tomado != 0) {
    const int error = errno;
    // The holder wrote its process id there.
    char texto[32] = {};
    const ssize_t n = ::pread(fd_, texto, sizeof texto - 1, 0);
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) throw std::runtime_error("No se puede bloquear " + path + ": " + ReasonOf(error));
    std::string quien = n > 0 ? std::string(texto, static_cast<size_t>(n)) : std::string();
    while (!quien.empty() && (quien.back() == '\n' || quien.back() == ' ')) quien.pop_back();
    throw Held("La carpeta de datos " + folder + " está en uso por otro servicio" +
               (quien.empty() ? std::string() : " (proceso " + quien + ")") + ".");
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    const ssize_t escrito = ::pwrite(fd_, pid.data(), pid.size(), 0);
    (void)escrito;  // the id only improves another start's message
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace files
