#include "platform/atomic_file.h"

#include "platform/folder_files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace files {

namespace {

std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

// Why a file of `owner` cannot be replaced by `runner` without taking it from its owner or group.
std::string OwnerMessage(const std::string& file, const struct stat& owner, uid_t runner) {
  const std::string user = UserName(owner.st_uid), group = GroupName(owner.st_gid);
  if (runner == owner.st_uid)
    return file + " es del grupo " + group + ", al que no pertenece " + user +
           ", que ejecuta este programa: no puede dejarlo en ese grupo y se ha dejado como estaba. "
           "Ejecútelo como root o ponga a " + user + " en el grupo " + group + ".";
  return file + " pertenece a " + user + ":" + group + " y este programa, que se ejecuta como " + UserName(runner) +
         ", no puede dejarlo a su nombre: se ha dejado como estaba. Ejecútelo como " +
         (owner.st_uid == 0 ? std::string("root.") : user + " o como root.");
}

std::string CannotWriteMessage(const std::string& name, int error) {
  return "No se puede escribir el fichero " + name + ": " + ReasonOf(error);
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

// The name of `path` in its folder.
std::string NameIn(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Makes `temp` anew in `folder`, readable by its owner only until its owner and mode are set:
// whatever was left or planted under that name (a link, a second name of another file) goes
// first, and the new file is made by this call alone, as the folder's user's when root makes it.
int OpenTemporary(const Folder& folder, const std::string& temp) {
  folder.Remove(NameIn(temp));
  return folder.Open(NameIn(temp), O_WRONLY | O_CREAT | O_EXCL, 0600);
}

// A name beside `file` that no file has yet, and the temporary file made under it.
int CreateUniqueTemporary(const Folder& folder, const std::string& file, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 1000003ULL + ++counter +
                              static_cast<unsigned long long>(
                                  std::chrono::steady_clock::now().time_since_epoch().count());
    temp = file + ".";
    for (int i = 0; i < 6; ++i, seed /= 62) temp += kLetters[seed % 62];
    const int fd = folder.Open(NameIn(temp), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes, gives the owner, group and mode, flushes and renames; `fd` is `temp`, open and empty,
// in `folder`, the folder of `file`: every step after the open names the files in that folder,
// so that the folder swapped for a link meanwhile changes nothing outside it.
void Replace(const Folder& folder, int fd, const std::string& temp, const std::string& file, std::string_view bytes,
             mode_t newFileMode) {
  const std::string tempName = NameIn(temp), fileName = NameIn(file);
  // What failed, read from errno before anything else changes it.
  auto cannotWrite = [](const std::string& name) {
    return std::runtime_error(CannotWriteMessage(name, errno));
  };
  auto fail = [&](auto error) {
    ::close(fd);
    folder.Remove(tempName);
    throw error;
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR)
      fail(cannotWrite(temp));
  }
  // Only the folder's own file hands its owner and mode on. A link or a second name at the
  // file's name, which whoever may write the folder can plant, is replaced by a new file made as
  // any new file here (the folder's user's when root makes it, with `newFileMode`): taking the
  // owner of the file it names would hand that file's owner the folder's file, and its mode
  // would say nothing of what the new content may be read by.
  struct stat old {};
  const bool replaces = folder.Stat(fileName, old) && S_ISREG(old.st_mode) && old.st_nlink == 1;
  if (replaces) {
    // The owner first, the mode after it: the content is never readable by more than the file
    // it replaces allows.
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) fail(cannotWrite(temp));
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
      fail(OwnerNotKept(OwnerMessage(file, old, mine.st_uid)));
    if (::fchmod(fd, old.st_mode & 07777) != 0) fail(cannotWrite(file));
  } else if (::fchmod(fd, newFileMode & ~CurrentUmask() & 07777) != 0) {
    fail(cannotWrite(file));
  }
  if (::fsync(fd) != 0) fail(cannotWrite(file));
  if (::close(fd) != 0 || !folder.Rename(tempName, fileName)) {
    const std::runtime_error error = cannotWrite(file);
    folder.Remove(tempName);
    throw error;
  }
}

// The folder of `file`, which `temp` must share.
std::string FolderOf(const std::string& file) {
  const std::filesystem::path p(file);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

}  // namespace

void WriteAtomically(const std::string& file, std::string_view bytes, const std::string& temp, mode_t newFileMode) {
  const Folder folder(FolderOf(file));
  if (!folder.opened()) throw std::runtime_error(CannotWriteMessage(file, errno));
  if (FolderOf(temp) != FolderOf(file)) throw std::runtime_error(CannotWriteMessage(temp, EXDEV));
  const int fd = OpenTemporary(folder, temp);
  if (fd < 0) throw std::runtime_error(CannotWriteMessage(temp, errno));
  Replace(folder, fd, temp, file, bytes, newFileMode);
}

void WriteAtomically(const std::string& file, std::string_view bytes, mode_t newFileMode) {
  const Folder folder(FolderOf(file));
  if (!folder.opened()) throw std::runtime_error(CannotWriteMessage(file, errno));
  std::string temp;
  const int fd = CreateUniqueTemporary(folder, file, temp);
  if (fd < 0) throw std::runtime_error(CannotWriteMessage(file, errno));
  Replace(folder, fd, temp, file, bytes, newFileMode);
}

}  // namespace files
