// HTTP sessions of the REST layer: one per client, carried by the "Pragma: dssession=<id>"
// header, with a key/value store of texts that outlives the single call. The layer stores the
// caller's network address under "RemoteIP" in every session it binds a request to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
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

class SessionManager;

// One client's session. Thread-safe: two calls of the same client may use it at once.
// Keys are compared with regard to case.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // `login_key`: the key under which a login stores its user; a session holding a non-empty
  // value there counts as logged in. `manager`: the store that made it, which keeps it once a
  // login stores its user in it (see SessionManager). REQUIRES: both outlive the session.
  explicit Session(std::string id, const std::string* login_key = nullptr, SessionManager* manager = nullptr)
      : id_(std::move(id)), login_key_(login_key), manager_(manager) {}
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

  // Whether a login stored its user in this session (see the constructor).
  bool logged_in() const { return logged_in_.load(); }

  // The "RemoteIP" value (empty when none was stored).
  std::string RemoteAddress() const;

  // Restarts the idle time (the layer does so when a call starts and when it ends).
  void Touch() { last_used_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
  std::chrono::steady_clock::time_point last_used() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_used_.load()));
  }

 private:
  const std::string id_;
  const std::string* const login_key_;
  SessionManager* const manager_;
  std::atomic<bool> logged_in_{false};
  std::atomic<std::chrono::steady_clock::rep> last_used_{
      std::chrono::steady_clock::now().time_since_epoch().count()};
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::string> values_;
  // The "RemoteIP" value kept apart as well, since the notices to devices read it of every
  // session at every change of a parked ticket.
  std::string remote_;
};

// The open sessions of one server. Idle sessions end `timeout` after their last use. At most
// `max_sessions` are kept, since every request without a session header opens one: past that
// the least recently used session that nobody logged in to ends, in constant time. Logged-in
// sessions never make way for a session nobody logged in to: when every kept session is logged
// in, a new session serves its call without being kept. A login, though, always ends with a kept
// session: a login that stores its user in a session that is not kept makes it kept, and at the
// cap the session idle for longest ends to make way for it (and whatever was held in its name,
// which counts on it being open, with it). A device is never served as logged in on a session
// that is not kept. Thread-safe.
class SessionManager {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kDefaultTimeoutMs = 3'600'000;
  static constexpr size_t kDefaultMaxSessions = 10'000;

  explicit SessionManager(int64_t timeout_ms = kDefaultTimeoutMs,
                          size_t max_sessions = kDefaultMaxSessions);
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // The session key under which a login stores its user (see Session::logged_in). Empty, the
  // default, counts no session as logged in. REQUIRES: set before the first Create.
  void set_login_key(std::string key) { login_key_ = std::move(key); }

  // Opens a new session with a fresh unguessable id.
  std::shared_ptr<Session> Create();
  // The open session with this id, its idle time restarted; null when the id is unknown or the
  // session has expired (an expired session ends here).
  std::shared_ptr<Session> Find(std::string_view id);
  // The same for a request from `address`: a session answers only the address it was made from
  // (its "RemoteIP"), so an id seen by someone else is no key to it. Null, with the session
  // left as it was, when the session holds another address.
  std::shared_ptr<Session> FindFrom(std::string_view id, std::string_view address);
  // The open session with this id, for a look that is no use of it: its idle time runs on. Null
  // when the id is unknown or the session has expired.
  std::shared_ptr<Session> Peek(std::string_view id);
  // Ends the session; an unknown id is no error.
  void Close(std::string_view id);

  struct Info {
    std::string id;
    std::string remote_address;  // its "RemoteIP", empty when none
  };
  // The open sessions in the order they were opened.
  std::vector<Info> List();
  // The "RemoteIP" of each open session (empty when none), in the order they were opened: what
  // List gives as remote_address, without the ids.
  std::vector<std::string> RemoteAddresses();
  size_t Count();

  // Idle time after which a session ends, in milliseconds. Changing it applies to every session.
  int64_t timeout_ms() const { return timeout_ms_.load(); }
  void set_timeout_ms(int64_t ms) { timeout_ms_.store(ms); }

 private:
  // Sessions from the least to the most recently used, in two lists: the ones nobody had logged
  // in to when last used, which make way at the cap, and the logged-in ones, which never do.
  using Queue = std::list<Session*>;
  struct Entry {
    std::shared_ptr<Session> session;
    uint64_t order;
    Queue::iterator place;
    bool protected_;  // in logged_in_ rather than anonymous_
  };
  using Map = std::unordered_map<std::string, Entry>;
  bool Expired(const Entry& e, Clock::time_point now) const;
  void SweepLocked(Clock::time_point now);
  Map::iterator EraseLocked(Map::iterator it);
  // Ends the least recently used session nobody logged in to. False when every session is
  // logged in. REQUIRES: mutex_ held exclusively.
  bool EvictAnonymousLocked();
  // A login stored its user in `session`: it is kept from now on (see the class).
  friend class Session;
  void KeepLoggedIn(Session& session);
  // The open sessions in the order they were opened, read under a shared lock; expired ones are
  // left out, and ended at most once a second (as Create does), so that a look at the list, made
  // at every notice to the devices, does not hold up every call's session look-up.
  template <typename Out>
  std::vector<Out> OpenInOrder(Out (*of)(const Session&));
  // Moves the entry to the most recently used end of the list its session belongs in now.
  // REQUIRES: mutex_ held (shared is enough) and order_mutex_ held.
  void RequeueLocked(Entry& e);

  std::atomic<int64_t> timeout_ms_;
  const size_t max_sessions_;
  // Shared for look-ups (every call makes one), exclusive for opening and ending sessions.
  std::shared_mutex mutex_;
  Map sessions_;
  // Guards the two lists and the entries' places in them; taken after mutex_.
  std::mutex order_mutex_;
  Queue anonymous_;
  Queue logged_in_;
  std::string login_key_;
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

// A short digest of a session id (12 lower-case hex digits of its SHA-256): the same session
// always gives the same digest, so records can be told apart by session, and the id cannot be
// recovered from it. Logs carry this, never the id, which works as the session's key.
std::string SessionDigest(std::string_view id);

}  // namespace rest
