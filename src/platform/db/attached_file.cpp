#include "platform/db/attached_file.h"

#include <sys/stat.h>

#include "platform/db/database.h"
#include "platform/db/error.h"

namespace db {

namespace {

constexpr long kIoError = 335544344;  // isc_io_error, what the engine answers for a file it cannot open

// A name the engine resolves as a file of this machine: a path with a folder in it, no server.
bool LocalPath(const std::string& name) { return !IsRemote(name) && name.find('/') != std::string::npos; }

}  // namespace

void CheckAttachedFile(const std::string& asked, const std::string& reached) {
  if (!LocalPath(asked)) return;
  struct stat askedFile {};
  if (::stat(asked.c_str(), &askedFile) != 0)
    throw Error("I/O error during \"open\" operation for file \"" + asked +
                    "\"\n-Error while trying to open file\n-No such file or directory",
                kIoError);
  struct stat reachedFile {};
  if (::stat(reached.c_str(), &reachedFile) != 0 || reachedFile.st_dev != askedFile.st_dev ||
      reachedFile.st_ino != askedFile.st_ino)
    throw Error("I/O error during \"open\" operation for file \"" + asked +
                    "\"\n-the database engine attached \"" + reached + "\" instead",
                kIoError);
}

}  // namespace db
