// An embedded SQLite database of the service's own under its data folder: the layer that business
// code keeps its notes through, never calling SQLite itself.
//
// A database file is opened as every file of the data folder is (folder_files.h): never through a
// symbolic link at its name (checked by OpenInFolder and again by SQLite's SQLITE_OPEN_NOFOLLOW),
// never when it has a second hard name, and made with the folder's owner when root makes it (the
// journal and index SQLite keeps beside it, "<file>-wal" and "<file>-shm", take the database's
// owner from SQLite itself, and are refused as the file is when a link or a second name stands
// there). It runs in WAL mode with synchronous=FULL: a committed transaction is on the disk when
// Commit returns, and a reader on a connection of its own (OpenReader) reads the last committed
// state without waiting for a writer's sync. The caller keeps other processes off the folder
// (folder_lock.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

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
  // Opens the database file `path` (made empty when missing), as the header says. Throws Damaged
  // when the file is no database or fails SQLite's quick check (the file is left as it is), and
  // Error for anything else: a link, a second name, a folder or other non-regular file at the
  // name (or at "<path>-wal"), a folder that cannot be written, a file of another process.
  static std::unique_ptr<Database> Open(const std::string& path);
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

  // A transaction that takes the write lock at once (BEGIN IMMEDIATE); rolled back unless
  // committed. REQUIRES: one at a time per database (the caller's lock).
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Commits: on the disk when it returns. Throws Error (the transaction is then rolled back).
    void Commit();

   private:
    Database& db_;
    bool open_ = true;
  };

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_;
  std::string path_;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

// Puts the file `path` (and its "-wal") aside under "<name>.dañado-<n>" (the first n free),
// beside it, never over another file; what a link there names is never touched. Returns the new
// name's path. Throws Error when it cannot.
std::string KeepAside(const std::string& path);

}  // namespace sqlite
