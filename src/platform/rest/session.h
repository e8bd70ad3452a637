// HTTP sessions of the REST layer: one per client, carried by the "Pragma: dssession=<id>"
// header, with a key/value store of texts that outlives the single call. The layer stores the
// caller's network address under "RemoteIP" in every session it binds a request to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rest {

// The key under which the layer keeps the caller's remote address.
inline constexpr const char* kRemoteIpKey = "RemoteIP";

// One client's session. Thread-safe: two calls of the same client may use it at once.
// Keys are compared with regard to case.
class Session {
 public:
  explicit Session(std::string id) : id_(std::move(id)) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session's identifier: 32 lower-case hex digits of a random 128-bit number.
  const std::string& id() const { return id_; }

  void Put(const std::string& key, std::string value);
  // The value of `key`, or the empty text when the key is missing.
  std::string Get(const std::string& key) const;
  // The value of `key`, or nothing when the key is missing.
  std::optional<std::string> Find(const std::string& key) const;
  bool Has(const std::string& key) const;
  // Removes `key`; a missing key is no error.
  void Remove(const std::string& key);
  // Every key and value, ordered by key.
  std::map<std::string, std::string> Items() const;

  // The "RemoteIP" value (empty when none was stored).
  std::string RemoteAddress() const { return Get(kRemoteIpKey); }

  // Restarts the idle time (the layer does so when a call starts and when it ends).
  void Touch() { last_used_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
  std::chrono::steady_clock::time_point last_used() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_used_.load()));
  }

 private:
  const std::string id_;
  std::atomic<std::chrono::steady_clock::rep> last_used_{
      std::chrono::steady_clock::now().time_since_epoch().count()};
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::string> values_;
};

// The open sessions of one server. Idle sessions end `timeout` after their last use; at most
// `max_sessions` are kept (past that the least recently used one ends), since every request
// without a session header opens one. Thread-safe.
class SessionManager {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kDefaultTimeoutMs = 3'600'000;
  static constexpr size_t kDefaultMaxSessions = 10'000;

  explicit SessionManager(int64_t timeout_ms = kDefaultTimeoutMs,
                          size_t max_sessions = kDefaultMaxSessions);
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Opens a new session with a fresh unguessable id.
  std::shared_ptr<Session> Create();
  // The open session with this id, its idle time restarted; null when the id is unknown or the
  // session has expired (an expired session ends here).
  std::shared_ptr<Session> Find(std::string_view id);
  // Ends the session; an unknown id is no error.
  void Close(std::string_view id);

  struct Info {
    std::string id;
    std::string remote_address;  // its "RemoteIP", empty when none
  };
  // The open sessions in the order they were opened.
  std::vector<Info> List();
  size_t Count();

  // Idle time after which a session ends, in milliseconds. Changing it applies to every session.
  int64_t timeout_ms() const { return timeout_ms_.load(); }
  void set_timeout_ms(int64_t ms) { timeout_ms_.store(ms); }

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    uint64_t order;
  };
  bool Expired(const Entry& e, Clock::time_point now) const;
  void SweepLocked(Clock::time_point now);

  std::atomic<int64_t> timeout_ms_;
  const size_t max_sessions_;
  // Shared for look-ups (every call makes one), exclusive for opening and ending sessions.
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  uint64_t next_order_ = 0;
  Clock::time_point last_sweep_{};
};

// The session of the request that the calling thread serves, or null outside a request.
Session* CurrentSession();

// Makes `session` the current session of this thread while in scope; the layer puts one around
// each call, and code that runs a call outside HTTP (tests, tools) may do the same.
class ScopedCurrentSession {
 public:
  explicit ScopedCurrentSession(Session* session);
  ~ScopedCurrentSession();
  ScopedCurrentSession(const ScopedCurrentSession&) = delete;
  ScopedCurrentSession& operator=(const ScopedCurrentSession&) = delete;

 private:
  Session* previous_;
};

// A random 128-bit identifier as 32 lower-case hex digits, from the system's random source.
std::string NewSessionId();

}  // namespace rest
