#include "platform/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace files {

namespace {

// A descriptor closed when it goes, errno kept.
class HeldDescriptor {
 public:
  explicit HeldDescriptor(int fd) : fd_(fd) {}
  ~HeldDescriptor() {
    if (fd_ < 0) return;
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  HeldDescriptor(const HeldDescriptor&) = delete;
  HeldDescriptor& operator=(const HeldDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The folder of `path` and the name in it: "a/b" gives "a" and "b", "b" gives "." and "b".
void SplitFolderPath(const std::string& path, std::string& folder, std::string& name) {
  const std::filesystem::path p(path);
  folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  name = p.filename().string();
}

// Whether a link found in `folder` may be followed: only one that nobody but root or this
// process's own user could have put there (the folder is theirs, and no one else may write to
// it). A link in a folder of the service's user, seen by a root process, is not.
bool LinkTrusted(int folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return false;
  return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder itself, walked one name at a time: a link on the way is followed only where
// LinkTrusted says so, and a link at the folder's own name never.
int OpenFolderNoLink(const std::string& folder) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const std::filesystem::path path(folder);
  std::vector<std::string> names;
  for (const auto& part : path.relative_path()) {
    const std::string name = part.string();
    if (!name.empty() && name != ".") names.push_back(name);
  }
  int current = ::open(path.is_absolute() ? "/" : ".", kFlags);
  for (size_t i = 0; current >= 0 && i < names.size(); ++i) {
    HeldDescriptor parent(current);
    current = ::openat(parent.get(), names[i].c_str(), kFlags | O_NOFOLLOW);
    // A link (ELOOP, or ENOTDIR with O_DIRECTORY) is followed where it may be; elsewhere it is
    // refused as a link.
    struct stat st {};
    if (current < 0 && (errno == ELOOP || errno == ENOTDIR) &&
        ::fstatat(parent.get(), names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (i + 1 < names.size() && LinkTrusted(parent.get()))
        current = ::openat(parent.get(), names[i].c_str(), kFlags);
      else
        errno = ELOOP;
    }
  }
  return current;
}

// Gives what a root process made (`made`) the owner and group of the folder it was made in. Only
// root can give a file away; a process that cannot (another user, or root reaching files as
// another user) keeps what it made as its own, which is what it would be without this step.
void GiveToFolderOwner(int folder, int made) {
  if (::geteuid() != 0) return;
  struct stat owner {};
  struct stat mine {};
  if (::fstat(folder, &owner) != 0 || ::fstat(made, &mine) != 0) return;
  if (mine.st_uid == owner.st_uid && mine.st_gid == owner.st_gid) return;
  const int saved = errno;
  if (::fchown(made, owner.st_uid, owner.st_gid) != 0) errno = saved;
}

// A descriptor of a regular file, opened without waiting on a pipe: the wait flag is put back as
// the caller asked.
int OnlyRegularFile(int fd, int flags) {
  if (fd < 0) return -1;
  HeldDescriptor held(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return -1;
  }
  return held.release();
}

}  // namespace

int OpenInFolder(const std::string& path, int flags, mode_t mode) {
  std::string folderName, name;
  SplitFolderPath(path, folderName, name);
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return -1;
  }
  const HeldDescriptor folder(OpenFolderNoLink(folderName));
  if (folder.get() < 0) return -1;
  const int plain = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  // A file that is there is opened as it is; a missing one is made by this call alone, so that
  // a name planted between the two steps is never taken for ours.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!(flags & O_EXCL)) {
      const int fd = ::openat(folder.get(), name.c_str(), plain);
      if (fd >= 0 || errno != ENOENT || !(flags & O_CREAT)) return OnlyRegularFile(fd, flags);
    }
    const int fd = ::openat(folder.get(), name.c_str(), plain | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      GiveToFolderOwner(folder.get(), fd);
      return OnlyRegularFile(fd, flags);
    }
    if (errno != EEXIST || (flags & O_EXCL)) return -1;
    // A link in the name's place (dangling or not) is no file to open.
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      return -1;
    }
  }
  errno = EAGAIN;
  return -1;
}

bool MakeFolder(const std::string& path, mode_t mode) {
  std::string parentName, name;
  SplitFolderPath(path, parentName, name);
  if (name.empty()) {  // "a/b/": the folder is the last named one
    SplitFolderPath(std::filesystem::path(path).parent_path().string(), parentName, name);
  }
  const HeldDescriptor parent(OpenFolderNoLink(parentName));
  if (parent.get() < 0) return false;
  if (::mkdirat(parent.get(), name.c_str(), mode) == 0) {
    const HeldDescriptor made(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.get() < 0) return false;
    GiveToFolderOwner(parent.get(), made.get());
    return true;
  }
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  return false;
}

std::optional<std::string> ReadInFolder(const std::string& path, size_t maxBytes) {
  const HeldDescriptor fd(OpenInFolder(path, O_RDONLY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(path + ": " + ReasonOf(errno));
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(path + ": " + ReasonOf(errno));
    }
    if (out.size() + static_cast<size_t>(n) > maxBytes)
      throw std::runtime_error(path + ": " + ReasonOf(EFBIG));
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool NarrowMode(const std::string& path, mode_t mode) {
  // Opening with O_NOFOLLOW is what makes the change land on the name's own file: chmod follows
  // links, and fchmodat cannot refuse one on every kernel.
  std::string folderName, name;
  SplitFolderPath(path, folderName, name);
  const HeldDescriptor folder(OpenFolderNoLink(folderName));
  if (folder.get() < 0) return false;
  const HeldDescriptor fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  return ::fchmod(fd.get(), mode) == 0;
}

std::string ReasonOf(int error) {
  switch (error) {
    case ENOENT: return "no existe";
    case EACCES:
    case EPERM: return "no hay permiso";
    case ELOOP: return "es un enlace simbólico, que no se sigue";
    case EISDIR: return "es una carpeta";
    case EINVAL: return "no es un fichero normal";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se ha superado la cuota de disco";
    case EROFS: return "el sistema de ficheros es de solo lectura";
    case EFBIG: return "es demasiado grande";
    case EIO: return "error de entrada/salida del disco";
    case EEXIST: return "ya existe";
    case EMFILE:
    case ENFILE: return "hay demasiados ficheros abiertos";
    default: return std::strerror(error);
  }
}

}  // namespace files
