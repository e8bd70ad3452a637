#include "platform/rest/server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rest/http_compression.h"
#include "platform/rest/router.h"

namespace rest {
namespace {

using Clock = std::chrono::steady_clock;

// A request head (request line and header fields) may take this much; past it the request is
// answered 431 and the connection closed.
constexpr size_t kMaxHeadBytes = 32 * 1024;
// Bytes read from a socket at a time.
constexpr size_t kReadChunk = 16 * 1024;

// One request: what was read of it, and the reply the call made.
struct Exchange {
  std::string verb, target, pragma, accept_encoding, remote_address, body;
  size_t buffered = 0;       // body bytes counted against the server's bound
  size_t stated_length = 0;  // the request's Content-Length, 0 when none
  int refused = 0;           // a status answered without a call (413, 503)
  std::string refusal;
  Reply reply;
  std::string content_encoding;  // of the reply's body, when compressed
  bool vary = false;             // the reply's encoding depended on Accept-Encoding
};

// One open connection. Exactly one thread works on it at a time: the event loop that its socket
// woke (the socket is watched one event at a time and armed again by whoever holds it next), or
// the worker running its call. Idle and slow connections hold no thread.
//
// The watch of deadlines sees it too: it is armed while it reads a request and while it sends
// the reply; past its deadline its socket is shut down, which makes its holder close it. A
// client that trickles a byte now and then is caught that way.
//
// It also has its place in the table of connections: counted against its address and the
// server's bounds until it is shut.
struct Connection {
  static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
  Connection(int socket, std::string from, int loop_epoll)
      : fd(socket), address(std::move(from)), epoll(loop_epoll) {}
  void Arm(int ms) {
    deadline.store((Clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count());
  }
  void InCall() {
    deadline.store(kNever);
    in_call.store(true);
  }
  // The socket is closed only once the connection has left the table (under its lock), so a
  // shutdown from the watch or the table never hits another socket.
  void Shut() { ::shutdown(fd, SHUT_RDWR); }

  const int fd;
  const std::string address;  // of the peer
  const int epoll;            // of its event loop
  std::atomic<Clock::rep> deadline{kNever};
  std::atomic<bool> in_call{false};  // a call of it waits, runs or sends its reply
  std::atomic<bool> idle{true};      // no request of it under way
  // Past its address's share: its request is answered 503 and the connection closed.
  std::atomic<bool> over{false};
  bool shut = false;  // made way for another; guarded by the table's lock

  // ---- what its holder works on ----
  // Drain: the reply that ends the connection is out; what the peer still sends is dropped
  // until it closes, so that the reply is not lost to a reset.
  enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Call, Send, Drain };
  Stage stage = Stage::Head;
  std::string in;   // bytes read and not yet taken
  size_t left = 0;  // body or chunk bytes still to come
  bool http10 = false, keep_alive = true, head_only = false;
  std::unique_ptr<Exchange> ex;
  std::string out;          // the head of the reply being sent
  std::string_view body_out;  // its body (in the exchange's reply)
  size_t sent = 0;            // of the two
  bool close_after = false;  // the connection ends once the reply is out
  bool reply_owed = false;   // counted in replies_pending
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

// Lets the process keep as many sockets as its hard limit allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 300 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

// "Date: <now in HTTP form>\r\n", made again once a second by each thread.
const std::string& DateLine() {
  thread_local std::time_t made = 0;
  thread_local std::string line;
  const std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &tm);
    line.assign(text, n);
  }
  return line;
}

bool FieldEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view FieldTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a comma-separated header value holds `token` (without regard to case).
bool FieldHasToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const size_t comma = value.find(',');
    if (FieldEquals(FieldTrim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// What a worker does next with the connection whose reply it has just sent (see Impl::Serve).
thread_local bool tl_worker = false;
thread_local Connection* tl_next_call = nullptr;  // its next request, whole: the worker runs it
thread_local Connection* tl_linger = nullptr;     // no request under way: the worker may wait for one

}  // namespace

struct Server::Impl {
  Impl(const ServerSettings& s, const MethodTable& methods, SessionManager& sessions)
      : settings(s), router(methods, sessions) {}

  const ServerSettings& settings;
  Router router;
  const std::string retry_after = std::to_string((settings.keep_alive_timeout_ms + 999) / 1000);
  int listen_fd = -1;
  uint16_t port = 0;

  // The event loops, and the acceptor that deals the new connections out to them.
  struct Loop {
    int epoll = -1;
    int wake = -1;  // written to end the loop
    std::thread thread;
  };
  std::vector<Loop> loops;
  size_t next_loop = 0;     // the acceptor's only
  int accept_stop = -1;     // written to end the acceptor
  std::thread accept_thread;

  // Calls waiting for a worker, and the workers.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Connection*> queue;
  std::vector<std::thread> workers;
  bool closing = false;
  int large_running = 0;  // guarded by mutex
  int spinners = 0;       // workers looking out for a call before they sleep; guarded by mutex
  std::atomic<size_t> queued{0};  // the queue's length, for them to look at without the lock
  static constexpr int kSpinners = 2;
  static constexpr int kSpinMicroseconds = 50;
  std::atomic<int> sleepers{0};  // workers asleep, waiting for a call
  static constexpr int kLingerMs = 2;

  std::atomic<int> in_flight{0};        // calls accepted and not yet answered
  std::atomic<int> replies_pending{0};  // replies made and not yet sent
  std::atomic<size_t> buffered{0};      // body bytes held
  std::atomic<bool> stopping{false};

  // The watch of deadlines, and the table of connections by address.
  std::mutex watch_mutex;
  std::condition_variable watch_wake;
  std::unordered_set<Connection*> watched;
  struct Holder {
    std::vector<Connection*> connections;  // in opening order
    size_t open = 0;                       // of them, not shut
  };
  std::unordered_map<std::string, Holder> by_address;
  size_t open_connections = 0;  // in the table, not shut
  bool watch_closing = false;
  std::thread watch_thread;

  // ---- the acceptor ----

  void Accept() {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {accept_stop, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (fds[1].revents) return;
      for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          // Out of descriptors or memory: the waiting connections stay queued a moment.
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          break;
        }
        Open(fd, reinterpret_cast<const sockaddr*>(&peer));
      }
    }
  }

  void Open(int fd, const sockaddr* peer) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Loop& loop = loops[next_loop++ % loops.size()];
    auto* c = new Connection(fd, AddressText(peer), loop.epoll);
    c->Arm(settings.read_timeout_ms);
    {
      std::lock_guard lock(watch_mutex);
      watched.insert(c);
      Seat(c);
    }
    if (stopping.load()) c->Shut();
    epoll_event e{};
    e.events = EPOLLIN | EPOLLONESHOT;
    e.data.ptr = c;
    if (::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, fd, &e) != 0) Close(c, false);
  }

  void StopAccepting() {
    if (accept_thread.joinable()) {
      const uint64_t one = 1;
      while (::write(accept_stop, &one, sizeof one) < 0 && errno == EINTR) {
      }
      accept_thread.join();
    }
    if (listen_fd >= 0) ::close(listen_fd);
    listen_fd = -1;
  }

  // ---- the table of connections (watch_mutex held) ----

  static constexpr int kOverShareMs = 1000;
  static constexpr int kDrainMs = 2000;  // a peer told its connection ends has this long to close it

  // Gives a new connection its place. Past its address's share it is marked to be refused. When
  // the table is full, a connection that is not in a call makes way, taken from the address that
  // holds the most (one past its share first, then one with no request under way, the oldest
  // first): an address that holds none always gets in, however many others hold.
  void Seat(Connection* w) {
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
      Connection* victim = nullptr;
      int rank = 3;  // 0 past its share, 1 idle, 2 reading a request
      for (Connection* c : h->connections) {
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

  void MakeWay(Connection* c) {
    c->shut = true;
    --by_address[c->address].open;
    --open_connections;
    c->Shut();
  }

  void Unseat(Connection* w) {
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

  // ---- a connection, by whichever thread holds it ----

  // Ends a connection: out of its loop's set, out of the table, closed.
  void Close(Connection* c, bool in_loop_set = true) {
    if (in_loop_set) ::epoll_ctl(c->epoll, EPOLL_CTL_DEL, c->fd, nullptr);
    {
      std::lock_guard lock(watch_mutex);
      watched.erase(c);
      Unseat(c);
    }
    ::close(c->fd);
    Finish(c, false);
    delete c;
  }

  // The exchange under way ends (its reply sent, or the connection closed).
  void Finish(Connection* c, bool keep) {
    if (c->ex) Unbuffer(*c->ex);
    c->ex.reset();
    if (c->reply_owed) --replies_pending;
    c->reply_owed = false;
    c->body_out = {};
    c->sent = 0;
    // What a large request or reply took of the buffers goes back; a small one's stays for the
    // next request.
    if (c->out.capacity() > kReadChunk) std::string().swap(c->out);
    else c->out.clear();
    if (c->in.empty() && c->in.capacity() > kReadChunk) std::string().swap(c->in);
    if (!keep) return;
    c->in_call.store(false);
    c->idle.store(true);
    // A kept-alive connection that sends no next request within the keep-alive time ends.
    c->Arm(settings.keep_alive_timeout_ms);
    if (stopping.load()) c->Shut();
  }

  void Watch(Connection* c, uint32_t events) {
    epoll_event e{};
    e.events = events | EPOLLONESHOT;
    e.data.ptr = c;
    if (::epoll_ctl(c->epoll, EPOLL_CTL_MOD, c->fd, &e) != 0) Close(c);
  }

  // The loop's part: the socket is readable (or closed, or shut).
  void OnReadable(Connection* c) {
    char chunk[kReadChunk];
    for (;;) {
      const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        c->in.append(chunk, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof chunk) break;
        // More may wait: read on, a bounded amount of a head, the whole of what arrived of a body.
        if (c->stage == Connection::Stage::Head && c->in.size() > kMaxHeadBytes) break;
        if (c->in.size() >= 4 * kReadChunk) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Close(c);  // the peer closed, the socket was shut, or it failed
      return;
    }
    Process(c);
  }

  // The loop's part: the connection is ending; what still arrives is dropped.
  void OnDrain(Connection* c) {
    char chunk[kReadChunk];
    for (;;) {
      const ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Watch(c, EPOLLIN);
      return Close(c);
    }
  }

  // The loop's part: the socket can take more of the reply.
  void OnWritable(Connection* c) {
    if (Flush(c)) Process(c);
  }

  // Takes what has arrived: parses the request, reads its body, and hands the whole request to
  // the workers; then waits for more. Runs on the holder's thread, never blocks.
  void Process(Connection* c) {
    using Stage = Connection::Stage;
    size_t at = 0;
    std::string& in = c->in;
    for (;;) {
      switch (c->stage) {
        case Stage::Head: {
          // Empty lines before a request are passed over.
          while (at + 1 < in.size() && in[at] == '\r' && in[at + 1] == '\n') at += 2;
          const size_t end = in.find("\r\n\r\n", at);
          if (end == std::string::npos) {
            if (in.size() - at > kMaxHeadBytes) return Fail(c, 431, "The request head is too large");
            in.erase(0, at);
            if (tl_worker && in.empty()) {
              tl_linger = c;  // the worker that sent the reply may wait a moment for the next request
              return;
            }
            return Watch(c, EPOLLIN);
          }
          if (end - at > kMaxHeadBytes) return Fail(c, 431, "The request head is too large");
          const std::string_view head(in.data() + at, end - at);
          at = end + 4;
          if (!Begin(c, head)) return;  // answered and closed, or refused
          if (c->stage == Stage::Call) {
            in.erase(0, at);
            return Complete(c);
          }
          continue;
        }
        case Stage::Body: {
          const bool whole = TakeLeft(c, in, at);
          in.erase(0, at);
          if (!whole) return Watch(c, EPOLLIN);
          return Complete(c);
        }
        case Stage::ChunkSize:
        case Stage::Trailer: {
          const size_t eol = in.find("\r\n", at);
          if (eol == std::string::npos) {
            if (in.size() - at > 4096) return Fail(c, 400, "Malformed chunked body");
            in.erase(0, at);
            return Watch(c, EPOLLIN);
          }
          const std::string_view line(in.data() + at, eol - at);
          at = eol + 2;
          if (c->stage == Stage::Trailer) {
            if (line.empty()) {
              in.erase(0, at);
              return Complete(c);
            }
            continue;
          }
          const std::string_view digits = FieldTrim(line.substr(0, line.find(';')));
          size_t size = 0;
          if (digits.empty() || digits.size() > 15) return Fail(c, 400, "Malformed chunked body");
          for (char ch : digits) {
            int v;
            if (ch >= '0' && ch <= '9') v = ch - '0';
            else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
            else return Fail(c, 400, "Malformed chunked body");
            size = size * 16 + static_cast<size_t>(v);
          }
          if (size == 0) {
            c->stage = Stage::Trailer;
          } else {
            c->left = size;
            c->stage = Stage::ChunkData;
          }
          continue;
        }
        case Stage::ChunkData: {
          if (!TakeLeft(c, in, at)) {
            in.erase(0, at);
            return Watch(c, EPOLLIN);
          }
          c->stage = Stage::ChunkEnd;
          continue;
        }
        case Stage::ChunkEnd: {
          if (in.size() - at < 2) {
            in.erase(0, at);
            return Watch(c, EPOLLIN);
          }
          if (in[at] != '\r' || in[at + 1] != '\n') return Fail(c, 400, "Malformed chunked body");
          at += 2;
          c->stage = Stage::ChunkSize;
          continue;
        }
        case Stage::Call:
        case Stage::Send:
        case Stage::Drain:
          return;  // another thread's turn
      }
    }
  }

  // A malformed request: answered and the connection closed.
  void Fail(Connection* c, int status, std::string_view why) {
    if (!c->ex) c->ex = std::make_unique<Exchange>();
    c->in.clear();
    c->ex->refused = status;
    c->ex->refusal = why;
    Refuse(c, /*close=*/true);
  }

  // The request's head has arrived. False when the request was answered at once.
  bool Begin(Connection* c, std::string_view head) {
    using Stage = Connection::Stage;
    c->ex = std::make_unique<Exchange>();
    Exchange& ex = *c->ex;
    c->Arm(settings.read_timeout_ms);
    c->idle.store(false);
    ex.remote_address = c->address;

    size_t eol = head.find("\r\n");
    const std::string_view line = head.substr(0, eol);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == 0 || sp2 == std::string_view::npos || sp2 == sp1 + 1) {
      Fail(c, 400, "Malformed request line");
      return false;
    }
    ex.verb.assign(line.substr(0, sp1));
    ex.target.assign(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string_view version = line.substr(sp2 + 1);
    if (version == "HTTP/1.1") {
      c->http10 = false;
    } else if (version == "HTTP/1.0") {
      c->http10 = true;
    } else if (version.substr(0, 5) == "HTTP/" && version.size() == 8) {
      Fail(c, 505, "HTTP version not supported");
      return false;
    } else {
      Fail(c, 400, "Malformed request line");
      return false;
    }
    c->head_only = ex.verb == "HEAD";

    std::string_view connection_value, length_value, encoding_value;
    bool has_length = false, has_encoding = false, expect_continue = false, bad_length = false;
    while (eol != std::string_view::npos) {
      const size_t start = eol + 2;
      eol = head.find("\r\n", start);
      const std::string_view field = head.substr(start, eol == std::string_view::npos ? eol : eol - start);
      if (field.empty()) continue;
      // A folded line goes on the field before it, none of those read here.
      if (field.front() == ' ' || field.front() == '\t') continue;
      const size_t colon = field.find(':');
      if (colon == 0 || colon == std::string_view::npos) {
        Fail(c, 400, "Malformed header field");
        return false;
      }
      const std::string_view name = field.substr(0, colon);
      const std::string_view value = FieldTrim(field.substr(colon + 1));
      if (FieldEquals(name, "Pragma")) {
        if (!ex.pragma.empty()) ex.pragma.push_back(',');
        ex.pragma.append(value);
      } else if (FieldEquals(name, "Accept-Encoding")) {
        if (!ex.accept_encoding.empty()) ex.accept_encoding.push_back(',');
        ex.accept_encoding.append(value);
      } else if (FieldEquals(name, "Connection")) {
        connection_value = value;
      } else if (FieldEquals(name, "Content-Length")) {
        if (has_length && value != length_value) bad_length = true;
        has_length = true;
        length_value = value;
      } else if (FieldEquals(name, "Transfer-Encoding")) {
        has_encoding = true;
        encoding_value = value;
      } else if (FieldEquals(name, "Expect")) {
        expect_continue = FieldEquals(value, "100-continue");
      }
    }
    c->keep_alive = c->http10 ? FieldHasToken(connection_value, "keep-alive") : !FieldHasToken(connection_value, "close");

    if (c->over.load()) {
      ex.refused = 503;
      ex.refusal = "Too many connections from " + ex.remote_address + "; try again in a moment";
      Refuse(c, true);
      return false;
    }
    bool chunked = false;
    size_t length = 0;
    if (has_encoding) {
      // Only chunked bodies are read; the length of any other is unknown.
      const size_t comma = encoding_value.rfind(',');
      const std::string_view final_coding =
          FieldTrim(comma == std::string_view::npos ? encoding_value : encoding_value.substr(comma + 1));
      if (!FieldEquals(final_coding, "chunked") || c->http10) {
        Fail(c, 400, "Unsupported transfer encoding");
        return false;
      }
      chunked = true;
    } else if (has_length) {
      if (bad_length || length_value.empty() ||
          !std::all_of(length_value.begin(), length_value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        Fail(c, 400, "Malformed Content-Length");
        return false;
      }
      // Refused on its stated length, before the body is read.
      bool too_large = length_value.size() > 18;
      if (!too_large) {
        for (char ch : length_value) length = length * 10 + static_cast<size_t>(ch - '0');
        too_large = length > settings.max_body_bytes;
      }
      if (too_large) {
        SetTooLarge(ex);
        Refuse(c, true);
        return false;
      }
      ex.stated_length = length;
    }
    if (expect_continue && !c->http10 && (chunked || length > 0)) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      ::send(c->fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
    }
    if (chunked) {
      c->stage = Stage::ChunkSize;
    } else if (length > 0) {
      c->left = length;
      c->stage = Stage::Body;
    } else {
      c->stage = Stage::Call;
    }
    return true;
  }

  void SetTooLarge(Exchange& ex) {
    ex.refused = 413;
    ex.refusal = "The request body is larger than " + std::to_string(settings.max_body_bytes) + " bytes";
  }

  // A piece of the body. Once the request is refused, the rest of its body is read and dropped.
  void Take(Exchange& ex, const char* data, size_t size) {
    if (ex.refused || size == 0) return;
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

  // Takes what `in` holds from `at` on of the `left` bytes the body, or its chunk, still has;
  // true once they are all in.
  bool TakeLeft(Connection* c, const std::string& in, size_t& at) {
    const size_t n = std::min(c->left, in.size() - at);
    Take(*c->ex, in.data() + at, n);
    at += n;
    c->left -= n;
    return c->left == 0;
  }

  void Unbuffer(Exchange& ex) {
    if (ex.buffered) buffered.fetch_sub(ex.buffered);
    ex.buffered = 0;
    std::string().swap(ex.body);
  }

  // The request has arrived whole.
  void Complete(Connection* c) {
    c->stage = Connection::Stage::Call;
    if (c->ex->refused) return Refuse(c, c->ex->refused == 413);
    Dispatch(c);
  }

  // The call goes to the workers, never runs on a loop: a call may wait (a kitchen print, a
  // locked row), and every other connection of the loop would wait with it. The connection
  // holds no thread meanwhile; the worker sends the reply itself. Past max_queued waiting calls
  // the request is answered 503.
  void Dispatch(Connection* c) {
    Exchange& ex = *c->ex;
    bool woken = false;
    // Counted before the stop is looked at, so that a stopping server, which waits for the count
    // to fall to zero, never misses a call accepted at that moment.
    ++in_flight;
    if (stopping.load()) return Busy(c);
    if (ex.verb != "GET" && ex.verb != "POST" && ex.verb != "PUT" && ex.verb != "DELETE") {
      // No method answers another verb: refused here at once.
      Call(ex);
      --in_flight;
      return Answer(c, false);
    }
    if (tl_worker && ex.body.size() <= settings.large_body_bytes && queued.load(std::memory_order_acquire) == 0) {
      // A worker read it on the connection it serves, and no other call waits: it runs it.
      c->InCall();
      tl_next_call = c;
      return;
    }
    {
      std::lock_guard lock(mutex);
      if (static_cast<int>(queue.size()) >= settings.max_queued) {
        // Not in the queue: answered here.
      } else {
        c->InCall();
        queue.push_back(c);
        queued.store(queue.size(), std::memory_order_release);
        c = nullptr;
        // A worker looking out for calls takes it without being woken.
        woken = queue.size() > static_cast<size_t>(spinners);
      }
    }
    if (c) return Busy(c);
    if (woken) wake.notify_one();
  }

  void Busy(Connection* c) {
    --in_flight;
    c->ex->refused = 503;
    c->ex->refusal = "The server is busy; try again in a moment";
    Refuse(c, false);
  }

  void Refuse(Connection* c, bool close) {
    Exchange& ex = *c->ex;
    Unbuffer(ex);
    ex.reply = ErrorReply(ex.refused, ex.refusal);
    // A refused body is not read on: the connection cannot carry another request. A connection
    // past its address's share is not kept either.
    Answer(c, close || ex.refused == 413 || c->over.load());
  }

  // Sends the reply (what the socket takes now; the loop sends the rest).
  void Answer(Connection* c, bool close) {
    Exchange& ex = *c->ex;
    const Reply& reply = ex.reply;
    close = close || stopping.load() || !c->keep_alive;
    std::string& out = c->out;
    out.clear();
    out.reserve(256 + reply.body.size());
    out.append(c->http10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    out.append(std::to_string(reply.status));
    out.push_back(' ');
    out.append(ReasonPhrase(reply.status));
    out.append("\r\n");
    out.append(DateLine());
    out.append("Content-Type: ").append(reply.content_type).append("\r\n");
    if (!reply.pragma.empty()) out.append("Pragma: ").append(reply.pragma).append("\r\n");
    if (ex.vary) out.append("Vary: Accept-Encoding\r\n");
    if (!ex.content_encoding.empty()) out.append("Content-Encoding: ").append(ex.content_encoding).append("\r\n");
    out.append("Server: Mesavant\r\n");
    // A busy server, or an address past its share, is free again once idle connections end.
    if (reply.status == 503) out.append("Retry-After: ").append(retry_after).append("\r\n");
    if (close) out.append("Connection: close\r\n");
    else if (c->http10) out.append("Connection: keep-alive\r\n");
    out.append("Content-Length: ").append(std::to_string(reply.body.size())).append("\r\n\r\n");
    c->body_out = c->head_only ? std::string_view() : std::string_view(reply.body);
    c->sent = 0;
    c->close_after = close;
    c->stage = Connection::Stage::Send;
    if (!c->reply_owed) ++replies_pending;
    c->reply_owed = true;
    c->Arm(settings.read_timeout_ms);  // the reply must be taken in time
    if (Flush(c)) Process(c);
  }

  // Sends what the socket takes of the reply. True when the reply is out and the connection
  // waits for its next request; otherwise the loop goes on with it, or it is closed.
  bool Flush(Connection* c) {
    const size_t head = c->out.size(), total = head + c->body_out.size();
    while (c->sent < total) {
      iovec parts[2];
      int count = 0;
      if (c->sent < head) parts[count++] = {c->out.data() + c->sent, head - c->sent};
      const size_t body_from = c->sent < head ? 0 : c->sent - head;
      if (body_from < c->body_out.size())
        parts[count++] = {const_cast<char*>(c->body_out.data()) + body_from, c->body_out.size() - body_from};
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = static_cast<size_t>(count);
      const ssize_t n = ::sendmsg(c->fd, &message, MSG_NOSIGNAL);
      if (n > 0) {
        c->sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Watch(c, EPOLLOUT);
        return false;
      } else {
        Close(c);
        return false;
      }
    }
    if (c->close_after) {
      ::shutdown(c->fd, SHUT_WR);
      Finish(c, false);
      c->in.clear();
      c->in_call.store(false);
      c->idle.store(true);
      c->stage = Connection::Stage::Drain;
      c->Arm(std::min(settings.read_timeout_ms, kDrainMs));
      if (stopping.load()) c->Shut();
      Watch(c, EPOLLIN);
      return false;
    }
    Finish(c, true);
    c->stage = Connection::Stage::Head;
    return true;
  }

  // ---- the event loops ----

  void Run(Loop& loop) {
    epoll_event events[64];
    for (;;) {
      const int n = ::epoll_wait(loop.epoll, events, 64, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (int i = 0; i < n; ++i) {
        auto* c = static_cast<Connection*>(events[i].data.ptr);
        if (!c) return;  // the server stops
        if (c->stage == Connection::Stage::Send) OnWritable(c);
        else if (c->stage == Connection::Stage::Drain) OnDrain(c);
        else OnReadable(c);
      }
    }
  }

  // ---- the workers ----

  // A worker (max_threads of them): runs the waiting calls in order, a call with a large body
  // only while fewer than max_large_calls such calls run, and sends each reply.
  void Work() {
    tl_worker = true;
    for (;;) {
      Connection* c = nullptr;
      bool large = false;
      {
        std::unique_lock lock(mutex);
        // The first waiting call this worker may run: a large body waits for a place of its own,
        // and the calls behind it go first meanwhile.
        std::deque<Connection*>::iterator next;
        const auto ready = [&] {
          if (closing) return true;
          const bool large_free = large_running < std::max(1, settings.max_large_calls);
          next = std::find_if(queue.begin(), queue.end(), [&](const Connection* e) {
            return large_free || e->ex->body.size() <= settings.large_body_bytes;
          });
          return next != queue.end();
        };
        if (!ready() && spinners < kSpinners) {
          // While calls come quickly, the next one is taken without the sleep and the wake-up
          // of a thread: this worker looks out for it a moment before it sleeps.
          ++spinners;
          lock.unlock();
          const auto until = Clock::now() + std::chrono::microseconds(kSpinMicroseconds);
          for (int i = 1; queued.load(std::memory_order_acquire) == 0; ++i) {
            __builtin_ia32_pause();
            if (i % 64 == 0 && Clock::now() > until) break;
          }
          lock.lock();
          --spinners;
        }
        sleepers.fetch_add(1);
        wake.wait(lock, ready);
        sleepers.fetch_sub(1);
        if (closing) return;
        c = *next;
        queue.erase(next);
        queued.store(queue.size(), std::memory_order_release);
        large = c->ex->body.size() > settings.large_body_bytes;
        if (large) ++large_running;
      }
      Serve(c, large);
    }
  }

  // Runs a call and sends its reply; then, while the same device sends its next request soon
  // and no other call waits, reads and runs that one too, as a thread of its own per connection
  // would. A device that sends nothing for a moment has its connection back on its loop.
  void Serve(Connection* c, bool large) {
    while (c) {
      Call(*c->ex);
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
      large = false;
      // The reply is owed before the call stops counting, so that a stopping server waits for it.
      ++replies_pending;
      c->reply_owed = true;
      --in_flight;
      tl_next_call = tl_linger = nullptr;
      Answer(c, false);  // from here `c` may be another thread's, or closed
      c = nullptr;
      for (;;) {
        Connection* const next = std::exchange(tl_next_call, nullptr);
        Connection* const idle = std::exchange(tl_linger, nullptr);
        if (next) {
          c = next;
          break;
        }
        if (!idle) break;  // its connection went on elsewhere
        if (!Linger(idle)) {
          Watch(idle, EPOLLIN);
          break;
        }
        OnReadable(idle);
      }
    }
  }

  // Waits a moment for the next request on a connection whose reply this worker sent, while
  // that holds back no other call: none waits, another worker sleeps ready for the next one.
  // True when something arrived.
  bool Linger(Connection* c) {
    if (stopping.load() || queued.load(std::memory_order_acquire) > 0 || sleepers.load() == 0) return false;
    pollfd p{c->fd, POLLIN, 0};
    return ::poll(&p, 1, kLingerMs) > 0;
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
  }

  // ---- the watch ----

  void Watch() {
    std::unique_lock lock(watch_mutex);
    while (!watch_closing) {
      watch_wake.wait_for(lock, std::chrono::milliseconds(100));
      const auto now = Clock::now().time_since_epoch().count();
      for (Connection* w : watched) {
        if (w->deadline.load() > now) continue;
        w->Shut();
        w->deadline.store(Connection::kNever);
      }
    }
  }

  // Connections outside a call end now; the others after their reply.
  void ShutIdle() {
    std::lock_guard lock(watch_mutex);
    for (Connection* w : watched)
      if (!w->in_call.load()) w->Shut();
  }

  // Ends every thread but the caller's and closes what is left; the server is stopped or its
  // start failed.
  void Shutdown() {
    StopAccepting();
    for (Loop& loop : loops) {
      if (loop.thread.joinable()) {
        const uint64_t one = 1;
        while (::write(loop.wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
        loop.thread.join();
      }
    }
    {
      std::lock_guard l(mutex);
      closing = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    workers.clear();
    {
      std::lock_guard l(watch_mutex);
      watch_closing = true;
    }
    watch_wake.notify_all();
    if (watch_thread.joinable()) watch_thread.join();
    // No thread holds a connection any more.
    std::vector<Connection*> left(watched.begin(), watched.end());
    for (Connection* c : left) Close(c, false);
    for (Loop& loop : loops) {
      if (loop.epoll >= 0) ::close(loop.epoll);
      if (loop.wake >= 0) ::close(loop.wake);
    }
    loops.clear();
    if (accept_stop >= 0) ::close(accept_stop);
    accept_stop = -1;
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
    impl->Shutdown();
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

  // A few loop threads share the connections; each one only reads, parses and hands over.
  const unsigned loop_count = settings_.event_loops > 0
                                  ? static_cast<unsigned>(settings_.event_loops)
                                  : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  impl->loops.resize(loop_count);
  for (auto& loop : impl->loops) {
    loop.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    loop.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop.epoll < 0 || loop.wake < 0) fail("the event loop did not start");
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = nullptr;
    if (::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.wake, &e) != 0) fail("the event loop did not start");
  }
  impl->accept_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->accept_stop < 0) fail(std::strerror(errno));

  Impl* p = impl.get();
  for (int i = 0; i < settings_.max_threads; ++i) impl->workers.emplace_back([p] { p->Work(); });
  impl->watch_thread = std::thread([p] { p->Watch(); });
  for (auto& loop : impl->loops) loop.thread = std::thread([p, &loop] { p->Run(loop); });
  impl->accept_thread = std::thread([p] { p->Accept(); });
  impl_ = std::move(impl);
}

void Server::Stop() {
  std::lock_guard lock(mutex_);
  if (!impl_) return;
  Impl& s = *impl_;
  s.stopping.store(true);
  // No new connection: the acceptor ends and the listening socket closes.
  s.StopAccepting();
  s.ShutIdle();
  // The calls in progress end and their replies go out (closing their connections).
  while (s.in_flight.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(s.settings.read_timeout_ms, 2000));
  while (s.replies_pending.load() > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s.Shutdown();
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
