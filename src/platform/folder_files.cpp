#include "platform/folder_files.h"

#include <dirent.h>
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

// The names of a path, in order, without empty names and ".".
std::vector<std::string> NamesOf(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& part : path.relative_path()) {
    std::string name = part.string();
    if (!name.empty() && name != ".") names.push_back(std::move(name));
  }
  return names;
}

// The folder itself, walked one name at a time: a link on the way is followed only where
// LinkTrusted says so, and a link at the folder's own name never. A trusted link's target is
// walked by the same rule, name by name, so that a link root put there still cannot lead through
// a folder someone else controls: each folder on the resolved path is judged on its own.
int OpenFolderNoLink(const std::string& folder, bool trustLast = false) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  constexpr int kMaxLinks = 40;  // as the kernel's own bound on links in one path
  const std::filesystem::path path(folder);
  struct Step {
    std::string name;
    bool last;  // the folder's own name: a link there is never followed
  };
  std::vector<Step> steps;  // walked from the back
  {
    const std::vector<std::string> names = NamesOf(path);
    for (size_t i = names.size(); i-- > 0;) steps.push_back({names[i], !trustLast && i + 1 == names.size()});
  }
  int links = 0;
  int current = ::open(path.is_absolute() ? "/" : ".", kFlags);
  while (current >= 0 && !steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    HeldDescriptor parent(current);
    current = ::openat(parent.get(), step.name.c_str(), kFlags | O_NOFOLLOW);
    if (current >= 0 || (errno != ELOOP && errno != ENOTDIR)) continue;
    // A link (ELOOP, or ENOTDIR with O_DIRECTORY) is followed where it may be; elsewhere it is
    // refused as a link.
    const int openError = errno;
    struct stat st {};
    if (::fstatat(parent.get(), step.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      errno = openError;
      continue;
    }
    errno = ELOOP;
    if (step.last || !LinkTrusted(parent.get()) || ++links > kMaxLinks) continue;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlinkat(parent.get(), step.name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
      errno = ELOOP;
      continue;
    }
    const std::filesystem::path to(std::string(target.data(), static_cast<size_t>(n)));
    const std::vector<std::string> names = NamesOf(to);
    for (size_t i = names.size(); i-- > 0;) steps.push_back({names[i], false});
    current = to.is_absolute() ? ::open("/", kFlags) : ::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0);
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

// Whether an open with `flags` changes the file (writes, empties or appends to it).
bool Writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC); }

// A descriptor of a regular file, opened without waiting on a pipe: the wait flag is put back as
// the caller asked. A file with a second name (a hard link, which anyone may make to a file of
// another user on the same disk) is refused with EMLINK when `soleName` says so: the name in the
// folder would otherwise be a door to that other file.
int OnlyRegularFile(int fd, int flags, bool soleName) {
  if (fd < 0) return -1;
  HeldDescriptor held(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (soleName && st.st_nlink > 1) {
    errno = EMLINK;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return -1;
  }
  return held.release();
}

// Opens `name` in the open folder `folder` as OpenInFolder states; `soleName` refuses a file with
// a second name even when it is only read.
int OpenInOpenFolder(int folder, const std::string& name, int flags, mode_t mode, bool soleName) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  soleName = soleName || Writes(flags);
  // Emptying waits until the file is known to be the name's alone: an open with O_TRUNC would
  // empty the other names' file before it could be looked at.
  const int plain = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  auto opened = [&](int fd) {
    fd = OnlyRegularFile(fd, flags, soleName);
    if (fd >= 0 && (flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
      HeldDescriptor failed(fd);
      return -1;
    }
    return fd;
  };
  // A file that is there is opened as it is; a missing one is made by this call alone, so that
  // a name planted between the two steps is never taken for ours.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!(flags & O_EXCL)) {
      const int fd = ::openat(folder, name.c_str(), plain);
      if (fd >= 0 || errno != ENOENT || !(flags & O_CREAT)) return opened(fd);
    }
    const int fd = ::openat(folder, name.c_str(), plain | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      GiveToFolderOwner(folder, fd);
      return opened(fd);
    }
    if (errno != EEXIST || (flags & O_EXCL)) return -1;
    // A link in the name's place (dangling or not) is no file to open.
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
      return -1;
    }
  }
  errno = EAGAIN;
  return -1;
}

int OpenByPath(const std::string& path, int flags, mode_t mode, bool soleName) {
  std::string folderName, name;
  SplitFolderPath(path, folderName, name);
  const HeldDescriptor folder(OpenFolderNoLink(folderName));
  if (folder.get() < 0) return -1;
  return OpenInOpenFolder(folder.get(), name, flags, mode, soleName);
}

}  // namespace

int OpenInFolder(const std::string& path, int flags, mode_t mode) { return OpenByPath(path, flags, mode, false); }

int OpenSoleInFolder(const std::string& path, int flags, mode_t mode) { return OpenByPath(path, flags, mode, true); }

int OpenResolved(const std::string& path) {
  const std::filesystem::path whole(path);
  const std::vector<std::string> names = NamesOf(whole);
  if (names.empty()) {
    errno = EINVAL;
    return -1;
  }
  int current = ::open(whole.is_absolute() ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; current >= 0 && i + 1 < names.size(); ++i) {
    HeldDescriptor parent(current);
    current = ::openat(parent.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (current < 0) return -1;
  const HeldDescriptor folder(current);
  return OpenInOpenFolder(folder.get(), names.back(), O_RDONLY, 0, true);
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

namespace {

// The whole content of the open `fd` (closed here), at most `maxBytes`; throws naming `path`.
std::string ReadOpen(int fd, const std::string& path, size_t maxBytes) {
  const HeldDescriptor held(fd);
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(held.get(), buffer, sizeof buffer);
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

std::optional<std::string> ReadWhole(const std::string& path, size_t maxBytes, bool soleName) {
  const int fd = OpenByPath(path, O_RDONLY, 0, soleName);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(path + ": " + ReasonOf(errno));
  }
  return ReadOpen(fd, path, maxBytes);
}

}  // namespace

std::optional<std::string> ReadInFolder(const std::string& path, size_t maxBytes) {
  return ReadWhole(path, maxBytes, false);
}

std::optional<std::string> ReadSoleInFolder(const std::string& path, size_t maxBytes) {
  return ReadWhole(path, maxBytes, true);
}

std::string ReadResolved(const std::string& path, size_t maxBytes) {
  const int fd = OpenResolved(path);
  if (fd < 0) throw std::runtime_error(path + ": " + ReasonOf(errno));
  return ReadOpen(fd, path, maxBytes);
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
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    errno = EMLINK;
    return false;
  }
  return ::fchmod(fd.get(), mode) == 0;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  const std::filesystem::path whole(path);
  std::filesystem::path done = whole.is_absolute() ? whole.root_path() : std::filesystem::path(".");
  const std::vector<std::string> names = NamesOf(whole);
  for (size_t i = 0; i < names.size(); ++i) {
    done /= names[i];
    // A folder already there is walked as OpenInFolder walks it (a trusted link on the way
    // included, never one at the last name); only a missing one is made.
    const HeldDescriptor there(OpenFolderNoLink(done.string(), i + 1 < names.size()));
    if (there.get() >= 0) continue;
    if (errno != ENOENT || !MakeFolder(done.string(), mode)) return false;
  }
  return true;
}

Folder::Folder(const std::string& path) : fd_(OpenFolderNoLink(path)) {}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<Folder::Entry> Folder::Entries() const {
  std::vector<Entry> out;
  if (fd_ < 0) return out;
  // The listing reads through a descriptor of its own, so that this folder's stays at its start.
  const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return out;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    Entry entry{name, {}};
    if (::fstatat(fd_, name.c_str(), &entry.st, AT_SYMLINK_NOFOLLOW) == 0) out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return out;
}

int Folder::Open(const std::string& name, int flags, mode_t mode) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return OpenInOpenFolder(fd_, name, flags, mode, false);
}

bool Folder::Stat(const std::string& name, struct stat& st) const {
  return fd_ >= 0 && name.find('/') == std::string::npos &&
         ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::Remove(const std::string& name) const {
  if (fd_ < 0 || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool Folder::Rename(const std::string& from, const std::string& to) const {
  for (const std::string* name : {&from, &to})
    if (fd_ < 0 || name->empty() || name->find('/') != std::string::npos) {
      errno = EINVAL;
      return false;
    }
  return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool Folder::Link(const std::string& from, const std::string& to) const {
  for (const std::string* name : {&from, &to})
    if (fd_ < 0 || name->empty() || name->find('/') != std::string::npos) {
      errno = EINVAL;
      return false;
    }
  return ::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) == 0;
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
    case EMLINK: return "tiene más de un nombre (un enlace duro), que no se sigue";
    case EMFILE:
    case ENFILE: return "hay demasiados ficheros abiertos";
    default: return std::strerror(error);
  }
}

}  // namespace files
