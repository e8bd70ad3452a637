// A data folder belongs to one running service: the service holds a lock on the folder from its
// start to its exit, and a second one started on the same folder is refused instead of writing
// over the first one's notes.
//
// The lock is an flock(2) on the folder itself (its own descriptor), which no name in it can take
// away: removing or replacing a file there leaves the lock where it is. A file beside it keeps the
// holder's process id, for the message another start gives, and nothing else.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace files {

class Folder;

class FolderLock {
 public:
  // Another process holds the folder; what() says so, naming the folder, and the holding process
  // when it is known and alive: "La carpeta de datos <folder> está en uso por otro servicio
  // (proceso N)."
  class Held : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Takes the lock of `folder`, opened as files::Folder opens it (never through a link at its
  // name), and writes this process's id in `<folder>/<idFile>`, made or opened as OpenInFolder
  // does (never through a link at its name, never a file with a second name, the folder's owner's
  // when root makes it); a file that cannot be written only leaves the id unsaid. Never waits.
  // Throws Held when another open of the folder holds the lock (another process, or another
  // FolderLock of this one): the process it names is the one the kernel lists as holding the
  // folder's lock (/proc/locks), else the one `idFile` names when that process is alive, else
  // none. Throws std::runtime_error with the reason when the folder cannot be opened or locked.
  FolderLock(const std::string& folder, const std::string& idFile);
  // Releases the lock (closing the folder; the id file stays).
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::unique_ptr<Folder> folder_;
};

}  // namespace files
