// A data folder belongs to one running service: the service holds a lock on it from its start to
// its exit, and a second one started on the same folder is refused instead of writing over the
// first one's notes.
#pragma once

#include <stdexcept>
#include <string>

namespace files {

class FolderLock {
 public:
  // Another process holds the folder; what() says so, naming the folder and that process.
  class Held : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Takes the lock of `folder`: an flock(2) held on the file `<folder>/<name>`, made or opened as
  // OpenInFolder opens a file (never through a link at its name, never a file with a second
  // name, the folder's owner's when root makes it), and writes this process's id in it for the
  // message another start gives. Never waits. Throws Held when another open of the file holds
  // the lock (another process, or another FolderLock of this one), std::runtime_error with the
  // reason when the file cannot be opened.
  FolderLock(const std::string& folder, const std::string& name);
  // Releases the lock (closing the file; the file stays).
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace files
