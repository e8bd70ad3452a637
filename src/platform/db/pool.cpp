#include "platform/db/pool.h"

#include "platform/db/error.h"
#include "platform/db/fb_internal.h"
#include "platform/db/query.h"
#include "platform/memory_budget.h"

namespace db {

PooledDatabase::PooledDatabase(ConnectionPool* pool, std::string key, std::unique_ptr<Database> database)
    : pool_(pool), key_(std::move(key)), database_(std::move(database)) {}

PooledDatabase::~PooledDatabase() { Release(); }

PooledDatabase::PooledDatabase(PooledDatabase&& other) noexcept
    : pool_(other.pool_), key_(std::move(other.key_)), database_(std::move(other.database_)),
      broken_(other.broken_) {
  other.pool_ = nullptr;
}

PooledDatabase& PooledDatabase::operator=(PooledDatabase&& other) noexcept {
  if (this != &other) {
    Release();
    pool_ = other.pool_;
    key_ = std::move(other.key_);
    database_ = std::move(other.database_);
    broken_ = other.broken_;
    other.pool_ = nullptr;
  }
  return *this;
}

void PooledDatabase::Release() noexcept {
  if (!database_) return;
  std::unique_ptr<Database> d = std::move(database_);
  // An attachment that served a large document keeps in the engine's pools what that read took,
  // until it is detached: kept idle, it would hold that memory for good.
  if (broken_ || !pool_ || !d->connected() || MemoryBudget::ThisCallIsLarge()) {
    if (pool_) ++pool_->dropped_;
    try {
      d->Detach();
    } catch (...) {
    }
    return;
  }
  pool_->GiveBack(key_, std::move(d));
}

ConnectionPool::ConnectionPool(size_t maxIdlePerDatabase) : maxIdle_(maxIdlePerDatabase) {}

ConnectionPool::~ConnectionPool() { Clear(); }

ConnectionPool& ConnectionPool::Shared() {
  static ConnectionPool pool(kSharedMaxIdle);
  return pool;
}

std::string ConnectionPool::Key(const ConnectionSettings& s) {
  // The password is not part of the key: two logins of one user on one database share their
  // attachments only when the user, role and character set agree.
  return s.database + '\n' + s.user + '\n' + s.role + '\n' + s.charset;
}

namespace {

// A round trip without a transaction: an attachment the server dropped (restart, network) fails
// it. Starting a transaction here would cost every call a write of the database's header.
bool Answers(Database& database) {
  try {
    fb::Status status;
    fb::AttachmentOf(database)->ping(&status);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

PooledDatabase ConnectionPool::Acquire(const ConnectionSettings& settings) {
  const std::string key = Key(settings);
  for (;;) {
    std::unique_ptr<Database> candidate;
    {
      std::lock_guard lock(mutex_);
      auto it = idle_.find(key);
      if (it == idle_.end() || it->second.empty()) break;
      candidate = std::move(it->second.back());
      it->second.pop_back();
    }
    // Only the database name, user, role and character set are compared; an idle attachment
    // made with another password is not handed out.
    if (candidate->settings().password == settings.password && Answers(*candidate))
      return PooledDatabase(this, key, std::move(candidate));
    ++dropped_;
    try {
      candidate->Detach();
    } catch (...) {
    }
  }
  PooledDatabase fresh(this, key, Database::Attach(settings));
  ++attached_;
  return fresh;
}

PooledDatabase ConnectionPool::AcquireFresh(const ConnectionSettings& settings) {
  const std::string key = Key(settings);
  std::vector<std::unique_ptr<Database>> stale;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = idle_.find(key); it != idle_.end()) {
      stale.swap(it->second);
      idle_.erase(it);
    }
  }
  for (auto& d : stale) {
    ++dropped_;
    try {
      d->Detach();
    } catch (...) {
    }
  }
  PooledDatabase fresh(this, key, Database::Attach(settings));
  ++attached_;
  return fresh;
}

void ConnectionPool::GiveBack(const std::string& key, std::unique_ptr<Database> database) noexcept {
  try {
    std::unique_lock lock(mutex_);
    auto& list = idle_[key];
    if (list.size() < maxIdle_) {
      list.push_back(std::move(database));
      return;
    }
    lock.unlock();
    ++dropped_;
    database->Detach();
  } catch (...) {
  }
}

void ConnectionPool::Clear() {
  std::map<std::string, std::vector<std::unique_ptr<Database>>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(idle_);
  }
  for (auto& [key, list] : all)
    for (auto& d : list) {
      try {
        d->Detach();
      } catch (...) {
      }
    }
}

size_t ConnectionPool::IdleCount(const std::string& database) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [key, list] : idle_)
    if (key.compare(0, database.size() + 1, database + '\n') == 0) n += list.size();
  return n;
}

}  // namespace db
