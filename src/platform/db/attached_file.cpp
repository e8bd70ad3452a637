#include "platform/db/attached_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/db/database.h"
#include "platform/db/error.h"

namespace db {

namespace {

constexpr long kIoError = 335544344;  // isc_io_error, what the engine answers for a file it cannot open

// A name the engine resolves as a file of this machine: a path with a folder in it, no server.
bool LocalPath(const std::string& name) { return !IsRemote(name) && name.find('/') != std::string::npos; }

// Whether this process holds `file` open: the embedded engine keeps its databases' files open for
// as long as any attachment lives, under the name it first opened them by.
bool OpenHere(const struct stat& file) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    struct stat open {};
    if (::stat(entry.path().c_str(), &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
      return true;
  }
  return false;
}

}  // namespace

void CheckAttachedFile(const std::string& asked, const std::string& reached) {
  if (!LocalPath(asked)) return;
  struct stat askedFile {};
  if (::stat(asked.c_str(), &askedFile) != 0)
    throw Error("I/O error during \"open\" operation for file \"" + asked +
                    "\"\n-Error while trying to open file\n-No such file or directory",
                kIoError);
  struct stat reachedFile {};
  const bool same = ::stat(reached.c_str(), &reachedFile) == 0
                        ? reachedFile.st_dev == askedFile.st_dev && reachedFile.st_ino == askedFile.st_ino
                        // The engine's name has no file now: it opened the file under that name,
                        // which was renamed (the same file, still open here) or removed since.
                        : !reached.empty() && OpenHere(askedFile);
  if (!same)
    throw Error("I/O error during \"open\" operation for file \"" + asked +
                    "\"\n-the database engine attached \"" + reached + "\" instead",
                kIoError);
}

}  // namespace db
