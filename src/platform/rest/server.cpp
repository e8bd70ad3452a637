#include "platform/rest/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <microhttpd.h>

#include "platform/rest/http_compression.h"
#include "platform/rest/router.h"

namespace rest {
namespace {

using Clock = std::chrono::steady_clock;

// One open connection, as the watch of deadlines sees it. A connection is armed while it reads a
// request and while it sends the reply; past its deadline its socket is shut down, which makes
// the event loop close it. A client that trickles a byte now and then never trips the loop's
// inactivity time-out; this catches it.
//
// It also has its place in the table of connections: counted against its address and the
// server's bounds until it is shut.
struct Watched {
  static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
  Watched(int socket, std::string from) : fd(socket), address(std::move(from)) {}
  void Arm(int ms) {
    deadline.store((Clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count());
  }
  void InCall() {
    deadline.store(kNever);
    in_call.store(true);
  }
  void Shut() { ::shutdown(fd, SHUT_RDWR); }

  const int fd;  // the watch's own descriptor of the socket, so a shutdown never hits another
  const std::string address;  // of the peer
  std::atomic<Clock::rep> deadline{kNever};
  std::atomic<bool> in_call{false};  // a call of it waits, runs or sends its reply
  std::atomic<bool> idle{true};      // no request of it under way
  // Past its address's share: its request is answered 503 and the connection closed.
  std::atomic<bool> over{false};
  bool shut = false;  // made way for another; guarded by the table's lock
};

// One request: what the event loop read of it, and the reply the call made.
struct Exchange {
  std::string verb, target, pragma, accept_encoding, remote_address, body;
  size_t buffered = 0;  // body bytes counted against the server's bound
  size_t stated_length = 0;  // the request's Content-Length, 0 when none
  int refused = 0;      // a status answered without a call (413, 503)
  std::string refusal;
  bool done = false;    // the call ran; `reply` holds its answer
  Reply reply;
  std::string content_encoding;  // of the reply's body, when compressed
  bool vary = false;             // the reply's encoding depended on Accept-Encoding
  Watched* watched = nullptr;
  MHD_Connection* connection = nullptr;
};

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!address) return {};
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr))
      ::inet_ntop(AF_INET, reinterpret_cast<const uint8_t*>(&a6->sin6_addr) + 12, text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
  }
  return text;
}

// The request target arrives as sent: the router decodes each path segment itself.
size_t KeepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

// Lets the process keep as many sockets as its hard limit allows: every open connection takes
// two descriptors (the loop's and the watch's).
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

struct Server::Impl {
  Impl(const ServerSettings& s, const MethodTable& methods, SessionManager& sessions)
      : settings(s), router(methods, sessions) {}

  const ServerSettings& settings;
  Router router;
  const std::string retry_after = std::to_string((settings.keep_alive_timeout_ms + 999) / 1000);
  MHD_Daemon* daemon = nullptr;
  int listen_fd = -1;
  uint16_t port = 0;

  // Calls waiting for a worker, and the workers.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Exchange*> queue;
  std::vector<std::thread> workers;
  bool closing = false;
  int large_running = 0;  // guarded by mutex

  std::atomic<int> in_flight{0};          // calls accepted and not yet answered
  std::atomic<int> replies_pending{0};    // replies queued and not yet sent
  std::atomic<size_t> buffered{0};        // body bytes held
  std::atomic<bool> stopping{false};

  // The watch of deadlines, and the table of connections by address.
  std::mutex watch_mutex;
  std::condition_variable watch_wake;
  std::unordered_set<Watched*> watched;
  struct Holder {
    std::vector<Watched*> connections;  // in opening order
    size_t open = 0;                    // of them, not shut
  };
  std::unordered_map<std::string, Holder> by_address;
  size_t open_connections = 0;  // in the table, not shut
  bool watch_closing = false;
  std::thread watch_thread;

  // ---- the event loop's callbacks (its threads only) ----

  static void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                           MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      const int fd = info ? ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0) : -1;
      const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      auto* w = new Watched(fd, peer ? AddressText(peer->client_addr) : std::string());
      w->Arm(self->settings.read_timeout_ms);
      {
        std::lock_guard lock(self->watch_mutex);
        self->watched.insert(w);
        self->Seat(w);
      }
      if (self->stopping.load()) w->Shut();
      *socket_context = w;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      auto* w = static_cast<Watched*>(*socket_context);
      if (!w) return;
      {
        std::lock_guard lock(self->watch_mutex);
        self->watched.erase(w);
        self->Unseat(w);
      }
      if (w->fd >= 0) ::close(w->fd);
      delete w;
      *socket_context = nullptr;
    }
  }

  // ---- the table of connections (watch_mutex held) ----

  static constexpr int kOverShareMs = 1000;

  // Gives a new connection its place. Past its address's share it is marked to be refused. When
  // the table is full, a connection that is not in a call makes way, taken from the address that
  // holds the most (one past its share first, then one with no request under way, the oldest
  // first): an address that holds none always gets in, however many others hold.
  void Seat(Watched* w) {
    Holder& mine = by_address[w->address];
    mine.connections.push_back(w);
    ++mine.open;
    ++open_connections;
    if (mine.open > static_cast<size_t>(settings.max_connections_per_address)) {
      // It has a moment to send its request and be told to come back, not the whole read time.
      w->over.store(true);
      w->Arm(std::min(settings.read_timeout_ms, kOverShareMs));
    }
    if (open_connections <= static_cast<size_t>(settings.max_connections)) return;
    std::vector<Holder*> holders;
    holders.reserve(by_address.size());
    for (auto& [address, h] : by_address) holders.push_back(&h);
    std::sort(holders.begin(), holders.end(), [](const Holder* a, const Holder* b) { return a->open > b->open; });
    for (Holder* h : holders) {
      Watched* victim = nullptr;
      int rank = 3;  // 0 past its share, 1 idle, 2 reading a request
      for (Watched* c : h->connections) {
        if (c == w || c->shut || c->in_call.load()) continue;
        const int r = c->over.load() ? 0 : c->idle.load() ? 1 : 2;
        if (r < rank) {
          rank = r;
          victim = c;
          if (r == 0) break;
        }
      }
      if (victim) {
        MakeWay(victim);
        return;
      }
    }
    w->over.store(true);  // nothing can make way: this one is refused
  }

  void MakeWay(Watched* c) {
    c->shut = true;
    --by_address[c->address].open;
    --open_connections;
    c->Shut();
  }

  void Unseat(Watched* w) {
    const auto it = by_address.find(w->address);
    if (it == by_address.end()) return;
    Holder& h = it->second;
    h.connections.erase(std::find(h.connections.begin(), h.connections.end(), w));
    if (!w->shut) {
      --h.open;
      --open_connections;
    }
    if (h.connections.empty()) by_address.erase(it);
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* upload_data, size_t* upload_data_size, void** con_cls) {
    auto* self = static_cast<Impl*>(cls);
    auto* ex = static_cast<Exchange*>(*con_cls);
    if (!ex) {
      ex = new Exchange;
      *con_cls = ex;
      return self->Begin(connection, url, method, *ex);
    }
    if (*upload_data_size > 0) {
      self->Take(*ex, upload_data, *upload_data_size);
      *upload_data_size = 0;
      return MHD_YES;
    }
    if (ex->done) return self->Answer(connection, *ex, ex->reply, false);
    if (ex->refused) return self->Refuse(connection, *ex);
    return self->Dispatch(connection, *ex);
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** con_cls, MHD_RequestTerminationCode) {
    auto* self = static_cast<Impl*>(cls);
    auto* ex = static_cast<Exchange*>(*con_cls);
    if (!ex) return;
    self->Unbuffer(*ex);
    if (ex->done || ex->refused) --self->replies_pending;
    if (ex->watched) {
      ex->watched->in_call.store(false);
      ex->watched->idle.store(true);
      // A kept-alive connection that sends no next request within the keep-alive time ends.
      ex->watched->Arm(self->settings.keep_alive_timeout_ms);
      if (self->stopping.load()) ex->watched->Shut();
    }
    (void)connection;
    delete ex;
    *con_cls = nullptr;
  }

  // The request's head has arrived.
  MHD_Result Begin(MHD_Connection* connection, const char* url, const char* method, Exchange& ex) {
    ex.connection = connection;
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
      ex.watched = static_cast<Watched*>(info->socket_context);
    if (ex.watched) {
      ex.watched->Arm(settings.read_timeout_ms);
      ex.watched->idle.store(false);
    }
    ex.verb = method ? method : "";
    ex.target = url ? url : "";
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
          auto* e = static_cast<Exchange*>(cls);
          if (!key || !value) return MHD_YES;
          if (::strcasecmp(key, "Pragma") == 0) {
            if (!e->pragma.empty()) e->pragma.push_back(',');
            e->pragma += value;
          } else if (::strcasecmp(key, "Accept-Encoding") == 0) {
            if (!e->accept_encoding.empty()) e->accept_encoding.push_back(',');
            e->accept_encoding += value;
          }
          return MHD_YES;
        },
        &ex);
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
      ex.remote_address = AddressText(info->client_addr);
    if (ex.watched && ex.watched->over.load()) {
      ex.refused = 503;
      ex.refusal = "Too many connections from " + ex.remote_address + "; try again in a moment";
      return Refuse(connection, ex);
    }
    // Refused on its stated length, before the body is read.
    if (const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      errno = 0;
      const unsigned long long n = std::strtoull(length, nullptr, 10);
      if (errno != 0 || n > settings.max_body_bytes) {
        SetTooLarge(ex);
        return Refuse(connection, ex);
      }
      ex.stated_length = static_cast<size_t>(n);
    }
    return MHD_YES;
  }

  void SetTooLarge(Exchange& ex) {
    ex.refused = 413;
    ex.refusal = "The request body is larger than " + std::to_string(settings.max_body_bytes) + " bytes";
  }

  // A piece of the body. Once the request is refused, the rest of its body is read and dropped.
  void Take(Exchange& ex, const char* data, size_t size) {
    if (ex.refused) return;
    if (ex.body.size() + size > settings.max_body_bytes) {
      SetTooLarge(ex);
    } else if (buffered.fetch_add(size) + size > settings.max_buffered_bytes) {
      buffered.fetch_sub(size);
      ex.refused = 503;
      ex.refusal = "The server is busy; try again in a moment";
    } else {
      ex.buffered += size;
      // The buffer grows as the body arrives, never past its stated length: doubling past it
      // would hold up to twice the body for the whole call.
      const size_t need = ex.body.size() + size;
      if (need > ex.body.capacity() && ex.stated_length >= need)
        ex.body.reserve(std::min(ex.stated_length, std::max(need, 2 * ex.body.capacity())));
      ex.body.append(data, size);
      return;
    }
    Unbuffer(ex);
  }

  void Unbuffer(Exchange& ex) {
    if (ex.buffered) buffered.fetch_sub(ex.buffered);
    ex.buffered = 0;
    std::string().swap(ex.body);
  }

  // The request has arrived whole. The call goes to the workers, never runs here: a call may
  // wait (a kitchen print, a locked row), and every other connection of this loop thread would
  // wait with it. The connection is suspended meanwhile, holding no thread, and resumed with
  // the reply; past max_queued waiting calls it is answered 503.
  MHD_Result Dispatch(MHD_Connection* connection, Exchange& ex) {
    // Counted before the stop is looked at, so that a stopping server, which waits for the count
    // to fall to zero, never misses a call accepted at that moment.
    ++in_flight;
    if (stopping.load()) return Busy(connection, ex);
    if (ex.verb != "GET" && ex.verb != "POST" && ex.verb != "PUT" && ex.verb != "DELETE") {
      // No method answers another verb: refused here at once, before a client that closes its
      // side after such a request is taken for gone.
      Call(ex);
      ++replies_pending;
      --in_flight;
      return Answer(connection, ex, ex.reply, false);
    }
    {
      std::lock_guard lock(mutex);
      if (static_cast<int>(queue.size()) >= settings.max_queued) return Busy(connection, ex);
      MHD_suspend_connection(connection);
      if (ex.watched) ex.watched->InCall();
      queue.push_back(&ex);
    }
    wake.notify_one();
    return MHD_YES;
  }

  MHD_Result Busy(MHD_Connection* connection, Exchange& ex) {
    --in_flight;
    ex.refused = 503;
    ex.refusal = "The server is busy; try again in a moment";
    return Refuse(connection, ex);
  }

  MHD_Result Refuse(MHD_Connection* connection, Exchange& ex) {
    Unbuffer(ex);
    ++replies_pending;
    ex.reply = ErrorReply(ex.refused, ex.refusal);
    // A refused body is not read on: the connection cannot carry another request. A connection
    // past its address's share is not kept either.
    const bool over = ex.watched && ex.watched->over.load();
    return Answer(connection, ex, ex.reply, ex.refused == 413 || over);
  }

  MHD_Result Answer(MHD_Connection* connection, Exchange& ex, Reply& reply, bool close) {
    // The body stays in `reply` (its exchange lives until the request completes).
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.content_type.c_str());
    if (!reply.pragma.empty()) MHD_add_response_header(response, "Pragma", reply.pragma.c_str());
    if (ex.vary) MHD_add_response_header(response, "Vary", "Accept-Encoding");
    if (!ex.content_encoding.empty())
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, ex.content_encoding.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, "Mesavant");
    // A busy server, or an address past its share, is free again once idle connections end.
    if (reply.status == 503) MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, retry_after.c_str());
    if (close || stopping.load()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (ex.watched) ex.watched->Arm(settings.read_timeout_ms);  // the reply must be taken in time
    const MHD_Result r = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return r;
  }

  // ---- the workers ----

  // A worker (max_threads of them): runs the waiting calls in order, a call with a large body
  // only while fewer than max_large_calls such calls run.
  void Work() {
    for (;;) {
      Exchange* ex = nullptr;
      bool large = false;
      {
        std::unique_lock lock(mutex);
        // The first waiting call this worker may run: a large body waits for a place of its own,
        // and the calls behind it go first meanwhile.
        std::deque<Exchange*>::iterator next;
        wake.wait(lock, [&] {
          if (closing) return true;
          const bool large_free = large_running < std::max(1, settings.max_large_calls);
          next = std::find_if(queue.begin(), queue.end(), [&](const Exchange* e) {
            return large_free || e->body.size() <= settings.large_body_bytes;
          });
          return next != queue.end();
        });
        if (closing) return;
        ex = *next;
        queue.erase(next);
        large = ex->body.size() > settings.large_body_bytes;
        if (large) ++large_running;
      }
      Call(*ex);
      if (large) {
        {
          std::lock_guard lock(mutex);
          --large_running;
        }
        // A call waiting behind this one may be another large one.
        wake.notify_all();
        // What the large call took goes back to the system, not kept by the allocator.
        ::malloc_trim(0);
      }
      // The reply is owed before the call stops counting, so that a stopping server waits for it.
      MHD_Connection* connection = ex->connection;
      ++replies_pending;
      --in_flight;
      MHD_resume_connection(connection);
    }
  }

  void Call(Exchange& ex) {
    try {
      Request req;
      req.verb = ex.verb;
      req.target = ex.target;
      req.body = ex.body;
      req.pragma = ex.pragma;
      req.remote_address = ex.remote_address;
      ex.reply = router.Handle(req);
    } catch (const std::exception& e) {
      ex.reply = ErrorReply(500, e.what());
    } catch (...) {
      ex.reply = ErrorReply(500, "Connection error");
    }
    Unbuffer(ex);
    try {
      if (ex.reply.body.size() > settings.compress_more_than) {
        ex.vary = true;
        const Encoding e = ChooseEncoding(ex.accept_encoding);
        if (e != Encoding::Identity) {
          ex.reply.body = Compress(ex.reply.body, e);
          ex.content_encoding = EncodingName(e);
        }
      }
    } catch (...) {
      ex.content_encoding.clear();  // sent as it is
    }
    ex.done = true;
  }

  // ---- the watch ----

  void Watch() {
    std::unique_lock lock(watch_mutex);
    while (!watch_closing) {
      watch_wake.wait_for(lock, std::chrono::milliseconds(100));
      const auto now = Clock::now().time_since_epoch().count();
      for (Watched* w : watched) {
        if (w->deadline.load() > now) continue;
        w->Shut();
        w->deadline.store(Watched::kNever);
      }
    }
  }

  // Connections outside a call end now; the others after their reply.
  void ShutIdle() {
    std::lock_guard lock(watch_mutex);
    for (Watched* w : watched)
      if (!w->in_call.load()) w->Shut();
  }
};

Server::Server(ServerSettings settings, const MethodTable& methods, SessionManager& sessions)
    : settings_(std::move(settings)), methods_(methods), sessions_(sessions) {
  const ServerSettings d;
  if (settings_.max_threads < 1) settings_.max_threads = 1;
  if (settings_.max_queued < 1) settings_.max_queued = 1;
  if (settings_.max_connections < 1) settings_.max_connections = d.max_connections;
  if (settings_.max_connections_per_address < 1) settings_.max_connections_per_address = d.max_connections_per_address;
  if (settings_.read_timeout_ms < 1) settings_.read_timeout_ms = d.read_timeout_ms;
  if (settings_.keep_alive_timeout_ms < 1) settings_.keep_alive_timeout_ms = d.keep_alive_timeout_ms;
  if (settings_.max_buffered_bytes < settings_.max_body_bytes) settings_.max_buffered_bytes = settings_.max_body_bytes;
}

Server::~Server() { Stop(); }

void Server::Start() {
  std::lock_guard lock(mutex_);
  if (impl_) return;
  auto impl = std::make_unique<Impl>(settings_, methods_, sessions_);
  RaiseDescriptorLimit();
  const std::string where =
      (settings_.ip.empty() ? std::string("*") : settings_.ip) + ":" + std::to_string(settings_.port);
  auto fail = [&](const std::string& why) -> void {
    if (impl->listen_fd >= 0) ::close(impl->listen_fd);
    throw std::runtime_error("Cannot start the HTTP server on " + where + ": " + why);
  };

  // The listening socket is ours, so that the address and the port it got are known here.
  const bool v6 = settings_.ip.find(':') != std::string::npos;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(settings_.port);
    if (::inet_pton(AF_INET6, settings_.ip.c_str(), &a->sin6_addr) != 1) fail("not an address");
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(settings_.port);
    if (settings_.ip.empty()) a->sin_addr.s_addr = htonl(INADDR_ANY);
    else if (::inet_pton(AF_INET, settings_.ip.c_str(), &a->sin_addr) != 1) fail("not an address");
    length = sizeof *a;
  }
  impl->listen_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (impl->listen_fd < 0) fail(std::strerror(errno));
  const int on = 1;
  ::setsockopt(impl->listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&address), length) != 0) fail(std::strerror(errno));
  if (::listen(impl->listen_fd, 1024) != 0) fail(std::strerror(errno));
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  ::getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
  impl->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

  for (int i = 0; i < settings_.max_threads; ++i) impl->workers.emplace_back([p = impl.get()] { p->Work(); });
  impl->watch_thread = std::thread([p = impl.get()] { p->Watch(); });

  // A few loop threads share the connections; each one only reads, parses and writes.
  const unsigned loops = settings_.event_loops > 0
                             ? static_cast<unsigned>(settings_.event_loops)
                             : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // The watch keeps the time-outs; the loops' own inactivity time-out only backs it up.
  const unsigned idle_seconds =
      static_cast<unsigned>((settings_.keep_alive_timeout_ms + settings_.read_timeout_ms + 999) / 1000);
  // poll(), not epoll: stopping quiesces the loops first, and with epoll the library's loop and
  // its quiesce race to take the listening socket out of the epoll set, and the loser aborts the
  // whole process. With poll() the quiesce only signals each loop, which drops the socket itself.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO;
  if (v6) flags |= MHD_USE_IPv6;
  impl->daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Impl::OnRequest, impl.get(),
      MHD_OPTION_LISTEN_SOCKET, impl->listen_fd,
      MHD_OPTION_THREAD_POOL_SIZE, loops,
      // The table above keeps the bounds and answers past them; the library's own limit only
      // leaves room for the connections that are making way.
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(2 * settings_.max_connections + 64),
      MHD_OPTION_CONNECTION_TIMEOUT, std::max(1u, idle_seconds),
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, impl.get(),
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, impl.get(),
      MHD_OPTION_UNESCAPE_CALLBACK, &KeepEscapes, nullptr,
      MHD_OPTION_END);
  if (!impl->daemon) {
    {
      std::lock_guard l(impl->mutex);
      impl->closing = true;
    }
    impl->wake.notify_all();
    for (auto& t : impl->workers) t.join();
    {
      std::lock_guard l(impl->watch_mutex);
      impl->watch_closing = true;
    }
    impl->watch_wake.notify_all();
    impl->watch_thread.join();
    fail("the event loop did not start");
  }
  impl_ = std::move(impl);
}

void Server::Stop() {
  std::lock_guard lock(mutex_);
  if (!impl_) return;
  Impl& s = *impl_;
  s.stopping.store(true);
  const int listen = MHD_quiesce_daemon(s.daemon);
  if (listen >= 0) ::close(listen);
  s.ShutIdle();
  // The calls in progress end and their replies go out (closing their connections).
  while (s.in_flight.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(s.settings.read_timeout_ms, 2000));
  while (s.replies_pending.load() > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  MHD_stop_daemon(s.daemon);
  {
    std::lock_guard l(s.mutex);
    s.closing = true;
  }
  s.wake.notify_all();
  for (auto& t : s.workers) t.join();
  {
    std::lock_guard l(s.watch_mutex);
    s.watch_closing = true;
  }
  s.watch_wake.notify_all();
  s.watch_thread.join();
  impl_.reset();
}

bool Server::running() const {
  std::lock_guard lock(mutex_);
  return impl_ != nullptr;
}

uint16_t Server::port() const {
  std::lock_guard lock(mutex_);
  return impl_ ? impl_->port : 0;
}

}  // namespace rest
