/*
 * Keeps client sessions in a table by id, and each kept one also in one of two recency lists,
 * logged in or anonymous, from which the next to end is taken. A login or its removal flips the
 * session's own flag at once, while the list it stands in is corrected only at a later look-up or
 * eviction. Locks go in one order: the manager's mutex_ first, then order_mutex_ or a session's
 * own lock. Expired sessions leave during other calls, as no timer runs here. A thread-local
 * pointer tells code deep in a call which session it serves.
 */
#include "platform/rest/session.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

namespace rest {

void Session::Put(const std::string& key, std::string value) {
  bool login = false;
  {
    std::lock_guard lock(mutex_);
    // Storing an empty text under the login key is a logout: the flag drops and the manager is not
    // called.
    if (login_key_ && !login_key_->empty() && key == *login_key_) {
      login = !value.empty();
      logged_in_.store(login);
    }
    // Copied before the next line moves the value away.
    if (key == kRemoteIpKey) remote_ = value;
    values_[key] = std::move(value);
  }
  // Outside the session's lock: the store takes its own first, then a session's.
  if (login && manager_) manager_->KeepLoggedIn(*this);
}

std::string Session::RemoteAddress() const {
  std::shared_lock lock(mutex_);
  return remote_;
}

std::string Session::Get(const std::string& key) const {
  std::shared_lock lock(mutex_);
  const auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

std::optional<std::string> Session::Find(const std::string& key) const {
  std::shared_lock lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool Session::Has(const std::string& key) const {
  std::shared_lock lock(mutex_);
  return values_.count(key) != 0;
}

// Undoes what Put derived from the key, the login flag and the copy of the address. The manager is
// not told, so a logged-out session stays in the logged-in list until Find next requeues it.
void Session::Remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (login_key_ && !login_key_->empty() && key == *login_key_) logged_in_.store(false);
  if (key == kRemoteIpKey) remote_.clear();
  values_.erase(key);
}

std::map<std::string, std::string> Session::Items() const {
  std::shared_lock lock(mutex_);
  return values_;
}

std::string NewSessionId() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from what it has. Other errors throw, so no id is made from a partly filled buffer.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No random source for session identifiers");
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id(32, '0');
  for (size_t i = 0; i < sizeof bytes; ++i) {
    // High half first: byte 0xA7 at i = 3 puts 'a' at position 6 and '7' at position 7.
    id[2 * i] = kHex[bytes[i] >> 4];
    id[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return id;
}

std::string SessionDigest(std::string_view id) {
  Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
  engine.update(id.data(), static_cast<unsigned>(id.size()));
  return Poco::DigestEngine::digestToHex(engine.digest()).substr(0, 12);
}

// The cap is at least 1, even when 0 is given. With 0, KeepLoggedIn would look for the longest
// idle session in an empty table and erase its end iterator.
SessionManager::SessionManager(int64_t timeout_ms, size_t max_sessions)
    : timeout_ms_(timeout_ms), max_sessions_(std::max<size_t>(1, max_sessions)) {}

// The limit itself counts as expired: with 1000 ms, a session idle for exactly 1000 ms is over.
bool SessionManager::Expired(const Entry& e, Clock::time_point now) const {
  return now - e.session->last_used() >= std::chrono::milliseconds(timeout_ms_.load());
}

// Unlinks the session from its list before the map entry goes, as the entry holds the list
// position and may be the last owner. REQUIRES: mutex_ held exclusively and order_mutex_ not held,
// since it is taken here. Returns the next entry, so a sweep can carry on.
SessionManager::Map::iterator SessionManager::EraseLocked(Map::iterator it) {
  {
    std::lock_guard order(order_mutex_);
    (it->second.protected_ ? logged_in_ : anonymous_).erase(it->second.place);
  }
  return sessions_.erase(it);
}

void SessionManager::RequeueLocked(Entry& e) {
  // The source list must be picked before protected_ is overwritten, because the list position
  // belongs to the old list.
  Queue& from = e.protected_ ? logged_in_ : anonymous_;
  e.protected_ = e.session->logged_in();
  Queue& to = e.protected_ ? logged_in_ : anonymous_;
  // splice relinks the node without allocating, and e.place stays valid in the new list.
  to.splice(to.end(), from, e.place);
}

void SessionManager::SweepLocked(Clock::time_point now) {
  last_sweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (Expired(it->second, now)) it = EraseLocked(it);
    else ++it;
  }
}

bool SessionManager::EvictAnonymousLocked() {
  std::lock_guard order(order_mutex_);
  while (!anonymous_.empty()) {
    Session* oldest = anonymous_.front();
    // Listed sessions have an entry in the table, as both are changed together under mutex_, so
    // the result is used unchecked.
    Entry& e = sessions_.find(oldest->id())->second;
    if (oldest->logged_in()) {
      // Logged in since it was last used: it moves over, once, and the next one is looked at.
      RequeueLocked(e);
      continue;
    }
    // Done by hand rather than through EraseLocked, which would lock order_mutex_ a second time.
    anonymous_.pop_front();
    sessions_.erase(oldest->id());
    return true;
  }
  return false;
}

void SessionManager::KeepLoggedIn(Session& session) {
  std::lock_guard lock(mutex_);
  if (sessions_.count(session.id())) return;
  if (sessions_.size() >= max_sessions_ && !EvictAnonymousLocked()) {
    // Every kept session is logged in: the one idle for longest ends. Looked for among them all,
    // since a session logged in since its last use moves to its list only when looked at; this
    // happens only to a login at a full table.
    const auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.session->last_used() < b.second.session->last_used();
    });
    EraseLocked(oldest);
  }
  // Find does not reach a session outside the table, so its idle time may have run since it was
  // made; it starts afresh here.
  session.Touch();
  std::lock_guard order(order_mutex_);
  const auto place = logged_in_.insert(logged_in_.end(), &session);
  sessions_.emplace(session.id(), Entry{session.shared_from_this(), next_order_++, place, true});
}

std::shared_ptr<Session> SessionManager::Create() {
  auto session = std::make_shared<Session>(NewSessionId(), &login_key_, this);
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  // Expired sessions are dropped here rather than by a timer of their own: at most once a second.
  if (now - last_sweep_ >= std::chrono::seconds(1)) SweepLocked(now);
  // At a cap of 10,000, one anonymous session ends and the new one fills its place. If none can
  // end, the caller gets a session that no later look-up finds, unless a login keeps it through
  // its manager pointer.
  if (sessions_.size() >= max_sessions_ && !EvictAnonymousLocked()) return session;
  std::lock_guard order(order_mutex_);
  const auto place = anonymous_.insert(anonymous_.end(), session.get());
  sessions_.emplace(session->id(), Entry{session, next_order_++, place, false});
  return session;
}

// A hit needs only the shared lock, because Touch is atomic and order_mutex_ covers the list move.
// Ending an expired session needs the exclusive lock, and a shared one cannot be upgraded. The
// entry is therefore looked up and checked again, as another thread may have erased or touched it
// in between.
std::shared_ptr<Session> SessionManager::Find(std::string_view id) {
  const std::string key(id);
  const auto now = Clock::now();
  {
    std::shared_lock lock(mutex_);
    const auto it = sessions_.find(key);
    if (it == sessions_.end()) return nullptr;
    if (!Expired(it->second, now)) {
      it->second.session->Touch();
      std::lock_guard order(order_mutex_);
      RequeueLocked(it->second);
      return it->second.session;
    }
  }
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(key);
  if (it != sessions_.end() && Expired(it->second, now)) EraseLocked(it);
  return nullptr;
}

std::shared_ptr<Session> SessionManager::FindFrom(std::string_view id, std::string_view address) {
  // Peek leaves the idle time and list position alone, so a refused address does not prolong the
  // session.
  const std::shared_ptr<Session> seen = Peek(id);
  if (!seen) return Find(id);  // an expired session ends there
  const std::optional<std::string> bound = seen->Find(kRemoteIpKey);
  if (bound && !bound->empty() && *bound != address) return nullptr;
  return Find(id);
}

std::shared_ptr<Session> SessionManager::Peek(std::string_view id) {
  std::shared_lock lock(mutex_);
  const auto it = sessions_.find(std::string(id));
  if (it == sessions_.end() || Expired(it->second, Clock::now())) return nullptr;
  return it->second.session;
}

void SessionManager::Close(std::string_view id) {
  std::lock_guard lock(mutex_);
  if (const auto it = sessions_.find(std::string(id)); it != sessions_.end()) EraseLocked(it);
}

template <typename Out>
std::vector<Out> SessionManager::OpenInOrder(Out (*of)(const Session&)) {
  const auto now = Clock::now();
  std::vector<std::pair<uint64_t, const Session*>> open;
  std::vector<Out> list;
  auto collect = [&] {
    open.reserve(sessions_.size());
    for (const auto& [id, e] : sessions_)
      if (!Expired(e, now)) open.emplace_back(e.order, e.session.get());
    std::sort(open.begin(), open.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    list.reserve(open.size());
    // The sessions stay while the lock is held: no copy of their pointers is needed.
    for (const auto& [order, s] : open) list.push_back(of(*s));
  };
  {
    std::shared_lock lock(mutex_);
    // A recent sweep lets readers share the lock. Otherwise the shared lock is released first and
    // the sweep runs under the exclusive one. Either way `of` runs with mutex_ held, so it must
    // not call back into the manager.
    if (now - last_sweep_ < std::chrono::seconds(1)) {
      collect();
      return list;
    }
  }
  std::lock_guard lock(mutex_);
  SweepLocked(now);
  collect();
  return list;
}

std::vector<SessionManager::Info> SessionManager::List() {
  return OpenInOrder<Info>([](const Session& s) { return Info{s.id(), s.RemoteAddress()}; });
}

std::vector<std::string> SessionManager::RemoteAddresses() {
  return OpenInOrder<std::string>([](const Session& s) { return s.RemoteAddress(); });
}

// Sweeps at each call, without the once-a-second limit, so expired sessions are not counted; the
// price is the exclusive lock and a walk over the table.
size_t SessionManager::Count() {
  std::lock_guard lock(mutex_);
  SweepLocked(Clock::now());
  return sessions_.size();
}

namespace {
thread_local Session* current_session = nullptr;
}

Session* CurrentSession() { return current_session; }

// Remembers the session it replaces, so scopes can nest; they must end in reverse order on the
// thread that opened them. The pointer owns nothing, so the session must outlive the scope.
ScopedCurrentSession::ScopedCurrentSession(Session* session) : previous_(current_session) {
  current_session = session;
}

ScopedCurrentSession::~ScopedCurrentSession() { current_session = previous_; }

}  // namespace rest
