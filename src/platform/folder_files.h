// Files and folders in a folder that another user may own (the service's data folder, its Log
// and OrdConfig): opening, making, reading and narrowing them never follows a symbolic link at
// the file's or its folder's own name, and a link higher up only where nobody but root or this
// process's user could have put it (see below), whoever runs the program, so that a link
// planted there cannot send a root process's writes, reads or mode changes to a file elsewhere.
// What a root process makes there is given to the owner of the folder it is made in, so that the
// folder's user keeps every file of its own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace files {

// Opens `path` with `flags` (as open(2); O_CLOEXEC is added). Neither `path` nor the folder it
// lies in is followed when it is a link; a link among the folders above is followed only when
// the folder holding it belongs to root or to this process's user and no one else may write to
// it (ELOOP otherwise). Only a regular file is opened: a folder, device or pipe is refused with
// EINVAL, and opening never waits on a pipe. With O_CREAT, a missing file is made with O_EXCL
// and `mode` (less the umask), and given the owner and group of its folder when this process is
// root (a process that cannot give it away keeps it as its own); a link in its place, dangling
// or not, is refused (ELOOP), never created through. Returns the descriptor, or -1 with errno
// set.
int OpenInFolder(const std::string& path, int flags, mode_t mode = 0600);

// Makes the folder `path` (its parent must exist) with `mode` (less the umask) when missing, and
// gives it the owner and group of its parent when this process is root. Returns true when `path`
// is then a folder and no link; false (errno set) otherwise: a link in its place is left as it is.
bool MakeFolder(const std::string& path, mode_t mode = 0700);

// The whole content of the regular file `path`, read through OpenInFolder; nullopt when there is
// no file of that name. Throws std::runtime_error with the reason when the file is a link, no
// regular file, larger than `maxBytes`, or cannot be read.
std::optional<std::string> ReadInFolder(const std::string& path, size_t maxBytes);

// Sets the permission bits of the file or folder `path` to `mode`, not following a link: a link,
// or anything other than a regular file or a folder, is left as it is (false, errno set).
bool NarrowMode(const std::string& path, mode_t mode);

// The text of an errno value in the system's language, for messages that give a reason.
std::string ReasonOf(int error);

}  // namespace files
