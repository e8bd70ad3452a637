// Attachments and transactions on a Firebird database. A plain file path opens the file with the
// embedded engine; "host/port:path" or "host:path" reaches a Firebird server.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/deshacer_al_revertir.h"

namespace db {

class Savepoint;

struct ConnectionSettings {
  std::string database;  // path or host/port:path
  std::string user = "SYSDBA";
  std::string password = "tlvmarqen";  // a setting; the till product's built-in default
  std::string role;
  std::string charset = "UTF8";
};

// True when `database` names a server ("host:path", "host/port:path"), false for a plain path.
bool IsRemote(std::string_view database);

// One attachment. Used by one thread at a time.
class Database {
 public:
  // Attaches. Throws db::Error.
  static std::unique_ptr<Database> Attach(const ConnectionSettings& settings);
  // How a new database file writes its pages: Forced waits for the disk at every commit (the
  // customer's data); Buffered leaves it to the operating system, for throw-away files such as
  // the tests' databases.
  enum class Writes { Forced, Buffered };
  // Creates a new, empty database file (UTF8, dialect 3) and attaches to it. Throws db::Error.
  static std::unique_ptr<Database> Create(const ConnectionSettings& settings, int pageSize = 8192,
                                          Writes writes = Writes::Forced);

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs a DDL or DML script: statements end with ";" or with the terminator set by
  // "SET TERM x ;"; comments are skipped; each statement is committed on its own.
  // Throws db::Error naming the statement that failed.
  void ExecuteScript(std::string_view script);
  // Runs one statement without parameters in its own committed transaction.
  void ExecuteImmediate(std::string_view sql);

  const ConnectionSettings& settings() const { return settings_; }
  bool connected() const { return handle_ != nullptr; }
  // Prepared statements no command is using, kept for the next command that prepares the same
  // text on this attachment (at most kStatementsKept; none once detached, and none after
  // ExecuteImmediate or ExecuteScript, which may change the database's structure).
  size_t KeptStatements() const;
  static constexpr size_t kStatementsKept = 256;
  void Detach();

  struct Handle;  // the client library's attachment, for the layer's own use
  Handle* handle() const { return handle_; }

 private:
  void ForgetStatements() noexcept;
  Database(ConnectionSettings settings, Handle* h) : settings_(std::move(settings)), handle_(h) {}
  ConnectionSettings settings_;
  Handle* handle_;
};

// A connection set up first and attached later, as a form holds one: its settings may change
// while it is closed. It is made closed, and closes (detaches) when destroyed.
class Connection {
 public:
  ConnectionSettings Params;  // no database named until the holder sets one

  bool Connected() const { return database_ != nullptr; }
  // Attaches with Params; does nothing when already connected. Throws db::Error (and stays
  // closed) when Params names no database or the attachment fails.
  void Open();
  // Detaches; does nothing when closed.
  void Close() { database_.reset(); }
  // The attachment. Throws db::Error when closed.
  Database& database() const;

 private:
  std::unique_ptr<Database> database_;
};

// A transaction on one attachment. Starts on first use; rolled back when destroyed active.
class Transaction {
 public:
  enum class Isolation { ReadCommitted, Snapshot };
  struct Options {
    Isolation isolation = Isolation::ReadCommitted;  // with record versions
    bool wait = false;  // no wait: a locked row fails at once with a lock conflict
    bool readOnly = false;
  };

  explicit Transaction(Database& database) : Transaction(database, Options{}) {}
  Transaction(Database& database, Options options);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Start();  // Throws db::Error when already active.
  void Commit();
  void CommitRetaining();  // commits and keeps the transaction (and its cursors' context) open
  void Rollback();
  bool InTransaction() const { return handle_ != nullptr; }
  // Whether ending it now could lose something: it is active and has written (or may have: a
  // transaction not started as a reader), holds something until it ends, or is a snapshot.
  bool MayHoldWork() const;
  // Starts the transaction when it is not active.
  void EnsureStarted() {
    if (!handle_) Start();
  }

  Database& database() const { return database_; }
  Options options() const { return options_; }

  // Keeps `held` until the transaction ends (commit, commit retaining, rollback or destruction),
  // then drops it: for what stands beside the row locks the transaction holds until then.
  void HoldUntilEnd(std::shared_ptr<void> held) { held_.push_back(std::move(held)); }
  // Calls `ended(committed)` once when the transaction ends: with true after its commit (or a
  // commit retaining) went through, with false when it is rolled back or destroyed active. The
  // last given is called first. `ended` must not throw.
  void OnEnd(std::function<void(bool committed)> ended) { onEnd_.push_back(std::move(ended)); }

  struct Handle;
  Handle* handle() const { return handle_; }

 private:
  friend class Savepoint;
  friend void AlDeshacer(Transaction& transaction, std::function<void()> deshacer);
  void DropHeld() noexcept;
  void Ended(bool committed) noexcept;
  Database& database_;
  Options options_;
  Handle* handle_ = nullptr;
  std::vector<std::shared_ptr<void>> held_;
  std::vector<std::function<void(bool)>> onEnd_;
  Savepoint* savepoint_ = nullptr;  // the innermost save point open on it
  Deshaceres deshaceres_;           // of its writes no open save point holds (AlDeshacer)
};

// Next value of a generator (sequence): GEN_ID(name, increment). The name must be a plain
// identifier; throws db::Error otherwise.
int64_t GeneratorValue(Transaction& tr, std::string_view generator, int64_t increment = 1);

}  // namespace db
