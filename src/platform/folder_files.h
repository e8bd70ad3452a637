// Files and folders in a folder that another user may own (the service's data folder, its Log
// and OrdConfig): opening, making, reading and narrowing them never follows a symbolic link at
// the file's or its folder's own name, and a link higher up only where nobody but root or this
// process's user could have put it (see below), whoever runs the program, so that a link
// planted there cannot send a root process's writes, reads or mode changes to a file elsewhere.
// What a root process makes there is given to the owner of the folder it is made in, so that the
// folder's user keeps every file of its own. A file there with a second name (a hard link, which
// a user may make on the same disk to another user's file) is never written, emptied, narrowed
// or sent: the name would be a door to the other file.
//
// Every file and folder operation under the data folder goes through this header. The doors:
//   the product folder and the data folder above it: made one folder at a time (MakeFolders, by
//     TVistaPaths and the data module), narrowed at the service's start (NarrowMode);
//   Log and OrdConfig: made (MakeFolder), narrowed, and each regular file in them narrowed at
//     the service's start (Folder::Entries, NarrowMode);
//   the log `<code>.log`: opened to append by the service and the console (OpenInFolder),
//     emptied at rotation (OpenInFolder, O_TRUNC), read by the console's log view
//     (OpenInFolder), its size watched by the console (Folder::Stat);
//   the dated log copies `*<code>_*.log`: made and appended at rotation (OpenInFolder), the log
//     copied into them (OpenSoleInFolder); listed, aged and removed by the month-old clean-up and
//     the folder cap (Folder::Entries, Folder::Remove);
//   `KSRV.ini` and the till program's ini: read by IniFile (OpenSoleInFolder: a link or a
//     second name at their name is refused, never read through), written whole
//     (WriteAtomically: a link or a second name planted since is replaced, never written
//     through); the lock `<ini>.lock` made or opened (OpenSoleInFolder; a lock that cannot be had,
//     or that another program keeps past a bounded wait, refuses the write);
//   `nucom.dat`: read (ReadInFolder);
//   `OrdConfig/sessions.dat` and its logins list: made at start (OpenInFolder), read
//     (ReadInFolder), written whole through `sessions.dat.tmp` (WriteAtomically), emptied by
//     "Restaurar lista dispositivos" (OpenInFolder, O_TRUNC), a leftover temporary removed
//     (Folder::Remove); OrdConfig watched by the console (Folder::Entries);
//   device configurations in OrdConfig: written whole (WriteAtomically), listed and removed by
//     the upload quota (Folder::Entries, Folder::Remove), read to send by "Enviar config."
//     (ReadSoleInFolder);
//   `paradas.dat` and the health watch's stop requests: read (ReadInFolder), written whole
//     (WriteAtomically);
//   device images and print templates: resolved and checked inside their folder, then read once
//     on that very path (ReadResolved);
//   the print spool folder: made (MakeFolders), each job written to a temporary file, given its
//     name and the temporary removed, all in the folder opened once (Folder::Open, Folder::Link,
//     Folder::Remove);
//   the service's store `mesas.db`, its journal, index and rollback journal: opened, made and
//     removed by SQLite relative to the folder opened once (Folder::descriptor), each checked as
//     it is opened (platform/sqlite_files.h);
//   every temporary file of WriteAtomically: removed when left, made (O_EXCL), and renamed over
//     its file, all in the folder opened once (Folder::Remove, Folder::Open, Folder::Rename).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace files {

// Opens `path` with `flags` (as open(2); O_CLOEXEC is added). Neither `path` nor the folder it
// lies in is followed when it is a link; a link among the folders above is followed only when
// the folder holding it belongs to root or to this process's user and no one else may write to
// it (ELOOP otherwise), and the way it leads is walked by the same rule, name by name, so that a
// folder of another user on that way cannot turn it elsewhere. Only a regular file is opened: a folder, device or pipe is refused with
// EINVAL, and opening never waits on a pipe. With O_CREAT, a missing file is made with O_EXCL
// and `mode` (less the umask), and given the owner and group of its folder when this process is
// root (a process that cannot give it away keeps it as its own); a link in its place, dangling
// or not, is refused (ELOOP), never created through. A file opened to change it (write access or
// O_TRUNC) that has more than one name is refused (EMLINK), and nothing of it changes: O_TRUNC
// empties the file only once it is known to be the name's alone. Returns the descriptor, or -1
// with errno set.
int OpenInFolder(const std::string& path, int flags, mode_t mode = 0600);

// As OpenInFolder, and a file with more than one name is refused (EMLINK) even when only read:
// for what is copied or sent on (a device's configuration, the log copied at rotation), which
// must be this folder's file and not another reached through a second name.
int OpenSoleInFolder(const std::string& path, int flags, mode_t mode = 0600);

// Opens `path`, a path already resolved (no link, no "..", as std::filesystem::canonical gives
// it) and checked by the caller, read only: no name on the way may be a link, so that what was
// checked is what is opened, even when a folder on the way is swapped for a link in between.
// Only a regular file is opened; a file with more than one name is refused (EMLINK), as it is
// sent on. Returns the descriptor, or -1 with errno set.
int OpenResolved(const std::string& path);

// The whole content of the file OpenResolved opens. Throws std::runtime_error with the reason
// when it cannot be opened, is larger than `maxBytes`, or cannot be read.
std::string ReadResolved(const std::string& path, size_t maxBytes);

// Makes the folder `path` (its parent must exist) with `mode` (less the umask) when missing, and
// gives it the owner and group of its parent when this process is root. Returns true when `path`
// is then a folder and no link; false (errno set) otherwise: a link in its place is left as it is.
bool MakeFolder(const std::string& path, mode_t mode = 0700);

// Makes every missing folder of `path`, one at a time as MakeFolder makes it (each given the
// owner and group of the folder it is made in when this process is root), walking the folders
// already there as OpenInFolder walks them. Returns true when `path` is then a folder reached so.
bool MakeFolders(const std::string& path, mode_t mode = 0700);

// The whole content of the regular file `path`, read through OpenInFolder; nullopt when there is
// no file of that name. Throws std::runtime_error with the reason when the file is a link, no
// regular file, larger than `maxBytes`, or cannot be read.
std::optional<std::string> ReadInFolder(const std::string& path, size_t maxBytes);

// As ReadInFolder, through OpenSoleInFolder: a file with a second name is refused (thrown).
std::optional<std::string> ReadSoleInFolder(const std::string& path, size_t maxBytes);

// Sets the permission bits of the file or folder `path` to `mode`, not following a link: a link,
// a file with more than one name, or anything other than a regular file or a folder, is left as
// it is (false, errno set).
bool NarrowMode(const std::string& path, mode_t mode);

// A folder opened once, as OpenInFolder opens a file's folder (never through a link at its own
// name), and the names in it reached relative to that very folder: the folder swapped for a link
// after it was opened changes nothing of what is listed, opened or removed. Names hold no '/'.
class Folder {
 public:
  explicit Folder(const std::string& path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // False when the folder could not be opened (errno set by the constructor).
  bool opened() const { return fd_ >= 0; }

  // A name in the folder and what lstat(2) says of it: a link is described, never followed.
  struct Entry {
    std::string name;
    struct stat st;
  };
  // Every name but "." and "..", in no particular order; empty when the folder is not open.
  std::vector<Entry> Entries() const;

  // Opens `name` in this folder as OpenInFolder opens a file. -1 with errno set.
  int Open(const std::string& name, int flags, mode_t mode = 0600) const;

  // What lstat(2) says of `name`; false with errno set.
  bool Stat(const std::string& name, struct stat& st) const;

  // Removes the name `name` (a file or a link itself, never what a link names, never a folder).
  bool Remove(const std::string& name) const;

  // Renames `from` to `to`, both in this folder.
  bool Rename(const std::string& from, const std::string& to) const;

  // Gives the file `from` (never what a link there names) the second name `to`, both in this
  // folder; an existing `to` is never replaced (EEXIST).
  bool Link(const std::string& from, const std::string& to) const;

  // The folder's own descriptor (this object keeps and closes it), for what is done to the
  // folder itself or relative to it: the service's lock on its data folder (FolderLock) and the
  // store's files (sqlite_files.h). -1 when not open.
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

// The text of an errno value in the system's language, for messages that give a reason.
std::string ReasonOf(int error);

}  // namespace files
