// An embedded SQLite database of the service's own under its data folder: the layer that business
// code keeps its notes through, never calling SQLite itself.
//
// Every file SQLite opens for a database (the file, its journal "<file>-wal", its index
// "<file>-shm", a rollback journal "<file>-journal") is checked as it is opened to be the folder's
// own regular file with one name, never reached through a link, and opened and made with the
// folder owner's file identity when root runs it (sqlite_files.h); the names are also checked
// before, for a clear message. A connection opens the journal and index right after its opening
// and keeps them: never later, by name, when something else may stand there. No other descriptor
// of these files is opened here (closing it would drop SQLite's locks). The database runs in WAL
// mode with synchronous=FULL: a committed transaction is on the disk when Commit returns, and a
// reader on a connection of its own (OpenReader) reads the last committed state without waiting
// for a writer's sync. A journal removed while the database runs is noticed at the next commit and
// moved into the file at once (JournalMoved), and between commits by the checkpointer's look. The caller keeps other processes off the folder
// (folder_lock.h).
//
// No read outlives its use. A statement stepped to a row and left there keeps its connection's
// view of the database open (a read mark on the journal), and while any connection keeps one, no
// checkpoint moves the journal past it into the file: the journal would grow with every commit
// for as long as the connection lives, and every read and the next opening would pay for it.
// Every statement therefore runs inside a Transaction or a Reading, and each of them ends every
// statement of its connection still running when it ends (its doors: Transaction::Commit, a
// Transaction rolled back, the end of a Reading). Open's own statements end before it returns.
//
// The journal passes into the file on a thread of the database's own. The connection that writes
// never checkpoints: a checkpoint writes back every page the journal holds, wherever it lies in
// the file, and syncs the file, and run by a commit it would hold up that commit and every writer
// queued behind it, the longer the larger the database. Once a commit leaves kCheckpointPages
// pages or more in the journal, a connection of the checkpointer's own moves what no reader still
// needs into the file (a passive checkpoint: it waits for no writer or reader, and the journal is
// started over by the next commit once all of it is in the file). A checkpoint that fails is
// tried again after the next commit; what is committed is in the journal meanwhile, and the
// failure is told to whoever opened the database (Open's checkpointFailed).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

class GuardedFolder;

// A call that failed; what() names the file and the reason.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file is no SQLite database, or a damaged one (truncated, overwritten).
class Damaged : public Error {
 public:
  using Error::Error;
};

class Database;

// A prepared statement of a Database, kept by it (Database::Prepared). Parameters are numbered
// from 1, columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Clears what the statement ran and its parameters, ready to bind again.
  Statement& Reset();
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, const std::string& value);
  // Runs one step: true when a row is there to read. Throws Error (Damaged for a damaged file).
  bool Step();
  // Runs the statement to its end (a write). Throws as Step.
  void Run();
  int64_t Integer(int column) const;
  std::string Text(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Pages in the journal past which the checkpointer moves them into the file.
  static constexpr int kCheckpointPages = 1000;
  // How often the checkpointer looks, between commits, whether the journal has lost its name.
  static constexpr std::chrono::milliseconds kJournalLook{1000};

  // Opens the database file `path` (made empty when missing), as the header says. Throws Damaged
  // when the file is no database or fails SQLite's quick check (the file is left as it is), and
  // Error for anything else: a link, a second name, a folder or other non-regular file at the
  // name (or at "<path>-wal"), a folder that cannot be written, a file of another process.
  // `checkpointFailed`, when given, is told (on the checkpointer's thread) the first checkpoint
  // that fails after one that did not, naming the file and the reason, and the first that works
  // again: the journal grows meanwhile. It is also told, once, a journal that lost its name
  // between commits (found every kJournalLook and moved into the file at once, so that what the
  // commits before put there outlives a kill that comes before the next commit).
  static std::unique_ptr<Database> Open(const std::string& path,
                                        std::function<void(const std::string&)> checkpointFailed = {});
  // A second connection to the database file `path` that a writer's Open made ready, for reads:
  // checked as Open checks it, never made. Throws Error.
  static std::unique_ptr<Database> OpenReader(const std::string& path);
  // A database in memory only, gone when closed.
  static std::unique_ptr<Database> InMemory();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs `sql` (statements without parameters). Throws Error.
  void Exec(const std::string& sql);
  // The statement of `sql`, prepared on first use and kept while the database is open, reset.
  // Throws Error.
  Statement& Prepared(const std::string& sql);
  // Rows changed by the last write.
  int64_t Changes() const;
  // The file's path; ":memory:" in memory.
  const std::string& path() const { return path_; }

  // Whether a commit found that the journal it wrote to had lost its name in the folder (removed,
  // or replaced, while the store runs) and moved all of it into the file (a truncating checkpoint):
  // what it committed survives a kill, but later commits would go to that nameless journal again,
  // so every connection of the file must be closed and opened anew before the next write.
  bool JournalMoved() const { return journalMoved_; }
  // What became of the journal once JournalMoved: "se ha borrado", "se ha sustituido por un
  // enlace" or "se ha sustituido por otro fichero".
  const std::string& JournalFate() const { return journalFate_; }

  // Moves all the journal holds into the file now (a truncating checkpoint), waiting a while for
  // readers and a checkpoint under way: what was committed needs the journal no more. Throws Error
  // when it cannot.
  void MoveJournalIntoFile();

  // Reads outside a transaction: every statement of the database still running when it ends is
  // ended (reset), so that none keeps its view of the database open. REQUIRES: no Transaction of
  // the database open meanwhile, the caller's lock held over it.
  class Reading {
   public:
    explicit Reading(Database& db) : db_(db) {}
    ~Reading() { db_.EndStatements(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    Database& db_;
  };

  // A transaction that takes the write lock at once (BEGIN IMMEDIATE); rolled back unless
  // committed. Every statement of the database still running is ended before it commits or rolls
  // back. REQUIRES: one at a time per database (the caller's lock).
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Commits: on the disk when it returns. Throws Error when the commit fails (the transaction is
    // then rolled back), and when it went into a journal that had lost its name and could not be
    // moved into the file (committed, but held by a journal that a kill would lose).
    void Commit();

   private:
    Database& db_;
    bool open_ = true;
  };

 private:
  class Checkpointer;
  Database(sqlite3* db, std::string path, std::shared_ptr<GuardedFolder> guarda);
  // After a commit: a journal that lost its name is moved into the file (see JournalMoved).
  // Throws Error when it cannot be.
  void KeepJournal();
  std::shared_ptr<GuardedFolder> guarda_;  // the folder's guard, outliving the connection; none in memory
  bool journalMoved_ = false;
  std::string journalFate_;
  // Resets every statement of the connection that is still running. Never throws.
  void EndStatements() noexcept;
  sqlite3* db_;
  std::string path_;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
  std::unique_ptr<Checkpointer> checkpointer_;  // a writer's (Open); none for the others
};

// Puts the file `path` (and its "-wal") aside under "<name>.dañado-<n>" (the first n free),
// beside it, never over another file; what a link there names is never touched. Returns the new
// name's path. Throws Error when it cannot.
std::string KeepAside(const std::string& path);

}  // namespace sqlite
