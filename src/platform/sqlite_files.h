// The files SQLite opens for a store of the service (sqlite_store.h), each checked as it is opened
// to be its folder's own file, whichever connection or thread opens it and whenever.
//
// SQLite opens the files of a database by name, and not all at once: the database at the
// connection's opening, its journal "<db>-wal" and index "<db>-shm" at the connection's first
// read, a rollback journal "<db>-journal" when one is left. A check made by name before the
// opening says nothing of a name planted between the two (a second name given to another file, a
// link), so the check is the opening itself: every open, close, removal and mode change SQLite
// makes goes through its table of system calls, which this guard takes over once, and a file of a
// guarded folder is opened only as follows (a file anywhere else is opened as SQLite asks):
//   - relative to the folder opened once (files::Folder: never through a link at the folder's own
//     name), never through a link at the file's name (O_NOFOLLOW), never waiting on a pipe;
//   - a regular file with one name only (a second name would be a door to another file: EMLINK);
//   - owned by the folder's owner when root runs the store, else by this process's user (EACCES);
//   - the database's own name opens the very file the folder's first connection opened (the same
//     device and inode) for as long as any connection of the folder is open (ELOOP);
//   - a root process opens and makes them with the folder owner's file identity (setfsuid and
//     setfsgid around the open alone): it can then neither write a root file planted there nor
//     make one of its own, and what SQLite gives to the database's owner afterwards (fchown of
//     the journal and index) is always the folder's own file;
//   - what is made is made for the owner alone (mode 0600), and SQLite's later mode changes of a
//     new file keep to that.
// A descriptor refused after it was opened is kept open until the folder's last connection
// closes, never closed at once: closing any descriptor of a file drops every POSIX lock this
// process holds on it, SQLite's locks of a connection still open included. For the same reason
// nothing else opens a descriptor of a store's file while its connections are open.
//
// Its doors: every open of a guarded folder's file by SQLite (Database::Open, OpenReader and the
// checkpointer's connection, at their opening and at any later open); SQLite's closes of them,
// which forget them; SQLite's removal of the journal at its last close, made relative to the folder;
// SQLite's mode changes of them; JournalLost, which reads through each journal descriptor SQLite
// holds whether that journal still has its name.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace sqlite {

struct GuardedFolderState;

class GuardedFolder {
 public:
  // The guard of the folder `folder` (held for as long as the pointer lives; every holder of one
  // folder shares it). Throws sqlite::Error when the folder cannot be opened or is reached
  // through a link at its own name.
  static std::shared_ptr<GuardedFolder> Of(const std::string& folder);
  ~GuardedFolder();
  GuardedFolder(const GuardedFolder&) = delete;
  GuardedFolder& operator=(const GuardedFolder&) = delete;

  // The path SQLite is given for the file `name` of the folder (the folder as it really is: SQLite
  // refuses a link anywhere on the path it opens).
  std::string PathOf(const std::string& name) const;

  // Why the file `name` of the folder, when it is there, would be refused (an errno value: ELOOP,
  // EINVAL, EMLINK, EACCES); 0 when it is missing or would be opened. For messages before an
  // opening; the opening checks again.
  int Refusal(const std::string& name) const;

  // Whether a journal of the database `name` that SQLite holds open in this process has lost its
  // name in the folder (removed, or replaced by another file, while the store runs): what is
  // written to it then lives only as long as the process does. Read through the descriptors.
  // Empty while it has its name; else what became of it, as the log says it: "se ha borrado"
  // (nothing at its name), "se ha sustituido por un enlace", "se ha sustituido por otro fichero".
  std::string JournalLost(const std::string& name) const;

  // Why this thread's last open of a guarded file was refused (an errno value); 0 when none was.
  static int LastRefusal();

 private:
  explicit GuardedFolder(std::unique_ptr<GuardedFolderState> state);
  std::unique_ptr<GuardedFolderState> state_;
};

}  // namespace sqlite
