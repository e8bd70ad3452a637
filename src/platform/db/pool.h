// Attachments to working databases kept for reuse between calls: a call takes one, works on it
// and hands it back; the next call on the same database skips the connect. The pool holds
// attachments only, never transactions: the borrower rolls back and frees every transaction
// it made before the attachment goes back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/database.h"

namespace db {

class ConnectionPool;

// An attachment on loan. Handed back to its pool when destroyed (or on Release); a lease marked
// broken is detached instead. Movable, not copyable.
class PooledDatabase {
 public:
  PooledDatabase() = default;
  PooledDatabase(ConnectionPool* pool, std::string key, std::unique_ptr<Database> database);
  ~PooledDatabase();
  PooledDatabase(PooledDatabase&& other) noexcept;
  PooledDatabase& operator=(PooledDatabase&& other) noexcept;
  PooledDatabase(const PooledDatabase&) = delete;
  PooledDatabase& operator=(const PooledDatabase&) = delete;

  explicit operator bool() const { return database_ != nullptr; }
  Database& operator*() const { return *database_; }
  Database* operator->() const { return database_.get(); }
  Database* get() const { return database_.get(); }

  // The attachment failed in a way that may leave it unusable: it is dropped, not reused.
  void MarkBroken() { broken_ = true; }
  // Hands the attachment back now. REQUIRES: no transaction of the borrower is still alive.
  void Release() noexcept;

 private:
  ConnectionPool* pool_ = nullptr;
  std::string key_;
  std::unique_ptr<Database> database_;
  bool broken_ = false;
};

// Thread-safe. One list of idle attachments per connection (database name, user, role and
// character set); at most `maxIdlePerDatabase` wait in each list, the rest are detached when
// they come back.
class ConnectionPool {
 public:
  static constexpr size_t kDefaultMaxIdle = 8;
  // The shared pool keeps enough for every call the HTTP server runs at once (32 by default) to
  // find an attachment of each database waiting: under a busy service a connect per call is what
  // the pool is there to avoid. Each attachment holds some megabytes in the engine (its prepared
  // statements among them), so the pool keeps no more than that.
  static constexpr size_t kSharedMaxIdle = 64;

  explicit ConnectionPool(size_t maxIdlePerDatabase = kDefaultMaxIdle);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The process-wide pool of the system and working databases (kSharedMaxIdle per database).
  static ConnectionPool& Shared();

  // An idle attachment of these settings that still answers, or a new one. Throws db::Error
  // when a new attachment fails.
  PooledDatabase Acquire(const ConnectionSettings& settings);
  // A new attachment, the idle ones of these settings detached first: for a start that must know
  // the database opens now. An idle attachment still answers when its file has since been
  // removed or replaced (the engine keeps the file it opened), and would report a database that
  // is no longer there. Throws db::Error when the attachment fails.
  PooledDatabase AcquireFresh(const ConnectionSettings& settings);

  // Detaches every idle attachment (of one database name, or all).
  void Clear();
  size_t IdleCount(const std::string& database) const;
  size_t maxIdle() const { return maxIdle_; }
  // New attachments this pool has made, and attachments it has dropped (broken, no longer
  // answering, or past maxIdle), since it was built.
  uint64_t attached() const { return attached_.load(std::memory_order_relaxed); }
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  friend class PooledDatabase;
  static std::string Key(const ConnectionSettings& settings);
  void GiveBack(const std::string& key, std::unique_ptr<Database> database) noexcept;

  const size_t maxIdle_;
  std::atomic<uint64_t> attached_{0}, dropped_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<Database>>> idle_;
};

}  // namespace db
