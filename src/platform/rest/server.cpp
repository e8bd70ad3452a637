// The HTTP front on Boost.Beast over Asio: Beast reads and writes HTTP/1.1, Asio runs the event
// loops; ours are the table of connections (connection_table.h), the workers (call_workers.h) and
// the router (router.h).
#include "platform/rest/server.h"

#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/range/iterator_range.hpp>

#include "platform/caller_watch.h"
#include "platform/free_memory.h"
#include "platform/memory_budget.h"
#include "platform/rest/call_workers.h"
#include "platform/rest/connection_table.h"
#include "platform/rest/http_compression.h"
#include "platform/rest/request_head.h"
#include "platform/rest/router.h"

namespace rest {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Bytes read from a socket at a time while no request is under way.
constexpr size_t kReadChunk = 16 * 1024;
// A peer told its connection ends has this long to close it.
constexpr int kDrainMs = 2000;

// The request bodies the server holds at once, bounded.
class BodyBudget {
 public:
  explicit BodyBudget(size_t limit) : limit_(limit) {}
  bool Take(size_t n) {
    if (held_.fetch_add(n) + n <= limit_) return true;
    held_.fetch_sub(n);
    return false;
  }
  void Give(size_t n) { held_.fetch_sub(n); }

 private:
  const size_t limit_;
  std::atomic<size_t> held_{0};
};

// A request body in memory, counted against the server's budget while it is held. Its buffer
// grows as the body arrives, never past the request's stated length: reserving the stated
// length at once would let a client hold memory it never sends, and doubling past it would hold
// up to twice the body for the whole call.
struct CountedBody {
  class value_type {
   public:
    value_type() = default;
    value_type(value_type&& other) noexcept
        : text(std::move(other.text)), budget(other.budget), counted(std::exchange(other.counted, 0)) {}
    value_type& operator=(value_type&& other) noexcept {
      if (this != &other) {
        Release();
        text = std::move(other.text);
        budget = other.budget;
        counted = std::exchange(other.counted, 0);
      }
      return *this;
    }
    ~value_type() { Release(); }
    // Drops the body and gives its bytes back to the budget.
    void Release() {
      if (budget && counted) budget->Give(counted);
      counted = 0;
      std::string().swap(text);
    }

    std::string text;
    BodyBudget* budget = nullptr;
    size_t counted = 0;
    size_t stated = 0;  // the request's Content-Length, 0 when none
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<uint64_t>& length, error_code& ec) {
      body_.stated = length ? static_cast<size_t>(*length) : 0;
      ec = {};
    }
    template <class ConstBufferSequence>
    size_t put(const ConstBufferSequence& buffers, error_code& ec) {
      const size_t size = asio::buffer_size(buffers);
      if (body_.budget && !body_.budget->Take(size)) {
        ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
        return 0;
      }
      body_.counted += size;
      std::string& text = body_.text;
      const size_t need = text.size() + size;
      if (need > text.capacity() && body_.stated >= need)
        text.reserve(std::min(body_.stated, std::max(need, 2 * text.capacity())));
      for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
        const asio::const_buffer b = *it;
        text.append(static_cast<const char*>(b.data()), b.size());
      }
      ec = {};
      return size;
    }
    void finish(error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using Parser = http::request_parser<CountedBody>;
using Response = http::response<http::string_body>;

// Lets the process keep as many sockets as its hard limit allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The peer's address as text, an IPv4 address mapped into IPv6 as IPv4.
std::string AddressText(const tcp::endpoint& peer) {
  asio::ip::address a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

// Now in the form of the Date field, made again once a second by each thread.
const std::string& DateText() {
  thread_local std::time_t made = 0;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buffer[64];
    text.assign(buffer, std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm));
  }
  return text;
}

// The lines of what was left unread of a refused request head (the parser leaves the line it
// refused, and what follows, unread).
std::vector<std::string_view> HeadLines(std::string_view head) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < head.size();) {
    const size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) break;
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a stated Content-Length that the parser refused is a number, too large for any count:
// such a body is too large, not malformed.
bool StatesAHugeLength(std::string_view head) {
  static constexpr std::string_view kName = "content-length:";
  for (const std::string_view line : HeadLines(head)) {
    if (line.size() <= kName.size() || ::strncasecmp(line.data(), kName.data(), kName.size()) != 0) continue;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value.size() > 18 && AllDigits(value);
  }
  return false;
}

// Whether a request line that the parser refused names a well-formed HTTP version other than
// 1.0 and 1.1.
bool NamesAnotherVersion(std::string_view head) {
  const std::vector<std::string_view> lines = HeadLines(head);
  if (lines.empty()) return false;
  const std::string_view line = lines.front();
  const size_t space = line.rfind(' ');
  if (space == std::string_view::npos || line.find(' ') == space) return false;
  const std::string_view version = line.substr(space + 1);
  return version.size() == 8 && version.substr(0, 5) == "HTTP/" && AllDigits(version.substr(5, 1)) &&
         version[6] == '.' && AllDigits(version.substr(7));
}

// The answer to a request the parser refused: its status and text; status 0 when the connection
// just ends (the peer closed, went quiet past its time, or was told to go).
std::pair<int, std::string> Refusal(const error_code& ec, std::string_view head, size_t max_body) {
  using E = http::error;
  const std::string too_large = "The request body is larger than " + std::to_string(max_body) + " bytes";
  if (ec == E::header_limit) return {431, "The request head is too large"};
  if (ec == E::body_limit) return {413, too_large};
  if (ec == boost::system::errc::not_enough_memory) return {503, "The server is busy; try again in a moment"};
  if (ec == E::bad_content_length || ec == E::multiple_content_length)
    return StatesAHugeLength(head) ? std::pair<int, std::string>{413, too_large}
                                   : std::pair<int, std::string>{400, "Malformed Content-Length"};
  if (ec == E::bad_transfer_encoding) return {400, "Unsupported transfer encoding"};
  if (ec == E::bad_chunk || ec == E::bad_chunk_extension) return {400, "Malformed chunked body"};
  if (ec == E::bad_version && NamesAnotherVersion(head)) return {505, "HTTP version not supported"};
  if (ec == E::bad_method || ec == E::bad_target || ec == E::bad_version) return {400, "Malformed request line"};
  if (ec == E::bad_field || ec == E::bad_value || ec == E::bad_line_ending || ec == E::bad_obs_fold)
    return {400, "Malformed header field"};
  if (ec.category() == http::make_error_code(E::end_of_stream).category() && ec != E::end_of_stream &&
      ec != E::partial_message)
    return {400, "Malformed request"};
  return {0, {}};
}

// The values of every `field` of a message, joined by ",".
template <class Message>
std::string Joined(const Message& message, http::field field) {
  std::string joined;
  for (auto it = message.find(field); it != message.end() && it->name() == field; ++it)
    joined.append(joined.empty() ? "" : ",").append(it->value());
  return joined;
}

bool IsCallVerb(http::verb v) {
  return v == http::verb::get || v == http::verb::post || v == http::verb::put || v == http::verb::delete_;
}

}  // namespace

struct Server::Impl {
  class Connection;

  Impl(const ServerSettings& s, const MethodTable& methods, SessionManager& sessions)
      : settings(s),
        router(methods, sessions),
        budget(s.max_buffered_bytes),
        table(static_cast<size_t>(s.max_connections), static_cast<size_t>(s.max_connections_per_address)),
        retry_after(std::to_string((s.keep_alive_timeout_ms + 999) / 1000)) {
    const unsigned count = s.event_loops > 0 ? static_cast<unsigned>(s.event_loops)
                                             : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    CallWorkers::Settings w;
    w.max_threads = s.max_threads;
    w.kept_threads = s.kept_threads;
    w.max_queued = s.max_queued;
    w.max_large = s.max_large_calls;
    workers = std::make_unique<CallWorkers>(w);
  }
  ~Impl() { Shutdown(); }

  const ServerSettings settings;
  Router router;
  BodyBudget budget;
  ConnectionTable table;
  const std::string retry_after;
  std::atomic<bool> stopping{false};
  std::atomic<int> in_call{0};  // connections in a call (its reply not yet out)

  // Destroyed in reverse order: the workers (which may hold connections) before the loops (whose
  // sockets the connections hold), and both before the table they leave.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<std::thread> loop_threads;
  std::unique_ptr<tcp::acceptor> acceptor;  // on the first loop
  std::unique_ptr<asio::steady_timer> accept_pause;
  size_t next_loop = 0;  // the acceptor's only
  uint16_t port = 0;
  std::unique_ptr<CallWorkers> workers;

  void Listen();
  void Accept();
  void Run();
  // Runs `f` on every loop and waits for it.
  void OnEveryLoop(const std::function<void()>& f);
  void StopAccepting();
  // Ends the loops and the workers (waiting for the calls still running); nothing is served after.
  void Shutdown();
};

// One open connection. One thread at a time works on it, its holder: its loop, or the worker
// running its call. The loop reads requests, hands each whole one to a worker and sends the
// replies made on it; the worker runs the call and sends the reply itself, the loop sending what
// the socket did not take at once. A worker that has sent a reply may go on with the same
// device's next request when it arrives within a moment and no other call waits for a worker,
// as a thread of its own per connection would; a device that sends nothing for a moment has its
// connection back on its loop. The table may tell the connection to go from any thread: that
// only posts its closing to the loop, which shuts the socket down under a worker that holds it
// (the worker then gives it back to be closed).
class Server::Impl::Connection final : public Seat, public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& server, asio::io_context& loop, tcp::socket socket, std::string address)
      : Seat(std::move(address)), server_(server), loop_(loop), socket_(std::move(socket)), timer_(loop) {}
  ~Connection() override {
    CallEnded();
    server_.table.Leave(*this);
  }

  // On its loop: waits for the first request.
  void Start() {
    error_code ignored;
    // A worker's reads and writes never wait on the socket; the loop's do not either way.
    socket_.non_blocking(true, ignored);
    WaitRequest();
  }

 protected:
  void MakeWay() override {
    // Its socket is shut down at once, whoever holds it (the descriptor stays its own until the
    // connection has left the table); the rest of the closing is its loop's. The connection is
    // moved into that, so that it is never destroyed here, under the table's lock (its
    // destructor leaves the table).
    ::shutdown(socket_.native_handle(), SHUT_RDWR);
    if (auto self = weak_from_this().lock()) asio::post(loop_, [self = std::move(self)] { self->Close(); });
  }
  bool PeerGone() const override {
    return watched_.load() && caller::PeerGone(const_cast<tcp::socket&>(socket_).native_handle());
  }

 private:
  using Step = void (Connection::*)();
  // A worker that has sent a reply waits this long for the same device's next request.
  static constexpr int kLingerMs = 2;

  // ---- on its loop ----

  // Closes the connection after `ms` unless the deadline is set again or cleared first. A
  // deadline that passed just as it was set again or cleared counts for nothing: its wait may
  // already be on its way.
  void Arm(int ms) {
    timer_.expires_after(std::chrono::milliseconds(ms));
    timer_.async_wait([self = shared_from_this(), armed = ++armed_](const error_code& ec) {
      if (!ec && armed == self->armed_) self->Close();
    });
  }
  void Disarm() {
    ++armed_;
    timer_.cancel();
  }

  // No request under way: waits for the next one's first byte (the first request may take the
  // read time, a later one the keep-alive time to begin).
  void WaitRequest() {
    if (DropBlankLines()) return BeginRequest();
    Arm(first_ ? server_.settings.read_timeout_ms : server_.settings.keep_alive_timeout_ms);
    socket_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](const error_code& ec, size_t n) {
      self->buffer_.commit(n);
      if (ec) return self->Close();
      self->WaitRequest();
    });
  }

  // A request has begun: its head and body have the read time to arrive.
  void BeginRequest() {
    if (!StartRequest()) return Close();
    NewParser();
    ResumeRequest();
  }

  // Reads on where the request has got to (begun here, or on a worker).
  void ResumeRequest() {
    Arm(server_.settings.read_timeout_ms);
    if (const error_code ec = std::exchange(pending_, {}); ec && ec != asio::error::would_block) return Refuse(ec);
    if (!parser_->is_header_done()) {
      http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](const error_code& ec, size_t n) {
        self->head_bytes_ += n;
        if (ec) return self->Refuse(ec);
        self->OnHead();
      });
    } else if (!head_checked_) {
      OnHead();
    } else {
      ReadBody();
    }
  }

  void OnHead() {
    head_checked_ = true;
    TakeHead();
    if (std::optional<Reply> refusal = HeadRefusal()) return Answer(std::move(*refusal), true);
    if (ExpectsContinue()) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](const error_code& ec, size_t) {
                          if (ec) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (parser_->is_done()) return Complete();
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](const error_code& ec, size_t) {
      if (ec) return self->Refuse(ec);
      self->Complete();
    });
  }

  // A request the parser refused: answered and the connection closed, or just closed.
  void Refuse(const error_code& ec) {
    const auto data = buffer_.data();
    const auto [status, why] = Refusal(ec, std::string_view(static_cast<const char*>(data.data()), data.size()),
                                       server_.settings.max_body_bytes);
    if (status == 0) return Close();
    Answer(ErrorReply(status, why), true);
  }

  // The request has arrived whole: its call goes to the workers. A call never runs on a loop:
  // it may wait, and every other connection of the loop would wait with it.
  void Complete() {
    Disarm();
    if (!IsCallVerb(parser_->get().method())) {
      // No method answers another verb: refused here at once.
      Request request;
      request.verb = parser_->get().method_string();
      request.target = parser_->get().target();
      return Answer(server_.router.Handle(request), false);
    }
    if (!EnterCall()) return Close();  // it made way meanwhile
    CallStarted();
    WatchOrNot();
    Dispatch();
  }

  void Dispatch() {
    const bool large = Large();
    on_worker_.store(true);
    if (!server_.workers->Submit([self = shared_from_this(), large] { self->Serve(large); }, large)) {
      on_worker_.store(false);
      Answer(ErrorReply(503, "The server is busy; try again in a moment"), false);
    }
  }

  // A reply made here (a refusal, or the answer to a verb no method takes).
  void Answer(Reply reply, bool close) {
    if (stage() != Stage::InCall) {
      // The connection is in its call while the reply goes out.
      if (!EnterCall()) return Close();
      CallStarted();
    }
    PrepareReply(std::move(reply), close, {}, false);
    SendRest();
  }

  // Sends what is left of the reply; the connection then goes on as its reply says.
  void SendRest() {
    Arm(server_.settings.read_timeout_ms);  // the reply must be taken in time
    http::async_write(socket_, *serializer_, [self = shared_from_this()](const error_code& ec, size_t) {
      if (ec) return self->Close();
      self->Disarm();
      if (const Step next = self->AfterReply()) (self.get()->*next)();
    });
  }

  // The last reply is out: the connection ends once the peer closes it, or after a moment. What
  // the peer still sends is dropped meanwhile, so that a reset does not take the reply with it.
  void End() {
    if (!StartEnding()) return Close();
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Arm(std::min(server_.settings.read_timeout_ms, kDrainMs));
    Drain();
  }

  void Drain() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(kReadChunk), [self = shared_from_this()](const error_code& ec, size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  // Ends the connection: what is under way on it fails and lets go of it. Its descriptor closes
  // with it, once it has left the table.
  void Close() {
    if (closed_) return;
    Shut();
    ::shutdown(socket_.native_handle(), SHUT_RDWR);
    // A worker holding it fails its reads and writes from now on, and gives it back.
    if (on_worker_.load()) return;
    closed_ = true;
    CallEnded();
    // The reply that was on its way out goes with the connection, which ends as soon as its
    // pending reads and writes have failed.
    kept_share_.Reset();
    Disarm();
    error_code ignored;
    socket_.cancel(ignored);
  }

  // ---- on a worker ----

  // Runs the call and sends its reply; then, while the same device's next request arrives at
  // once, that one too.
  void Serve(bool large) {
    // A call that waited for a worker is not run for a device that has gone meanwhile, nor for a
    // connection told to go (the server stops).
    if (stage() == Stage::Shut || (CallWorkers::ThisCallWaited() && watched_ && caller::PeerGone(socket_.native_handle())))
      return GiveBack(&Connection::Close);
    for (;;) {
      // What the call reserves for large documents stays its share until its reply is out: the
      // reply text, compressed or not, is as large as the document it was made from.
      MemoryBudget::Call share;
      std::string encoding;
      bool vary = false;
      Reply reply = RunCall(large, encoding, vary);
      PrepareReply(std::move(reply), false, encoding, vary);
      error_code ec;
      http::write(socket_, *serializer_, ec);
      if (ec == asio::error::would_block) {
        kept_share_ = share.Keep();  // the loop sends the rest
        return GiveBack(&Connection::SendRest);
      }
      if (ec) return GiveBack(&Connection::Close);
      if (const Step next = AfterReply()) return GiveBack(next);
      const Step next = NextRequestHere();
      if (next) return GiveBack(next);
      large = false;
    }
  }

  Reply RunCall(bool large, std::string& encoding, bool& vary) {
    auto& message = parser_->get();
    Reply reply;
    try {
      Request request;
      request.verb = message.method_string();
      request.target = message.target();
      request.body = message.body().text;
      const std::string pragma = Joined(message, http::field::pragma);
      request.pragma = pragma;
      request.remote_address = address();
      // The call's waits and large reads end early once the device has closed the connection.
      const caller::Watch watch(watched_ ? socket_.native_handle() : -1);
      reply = server_.router.Handle(request);
    } catch (const std::exception& e) {
      reply = ErrorReply(500, e.what());
    } catch (...) {
      reply = ErrorReply(500, "Connection error");
    }
    message.body().Release();
    try {
      if (reply.body.size() > server_.settings.compress_more_than) {
        vary = true;
        const Encoding e = ChooseEncoding(Joined(message, http::field::accept_encoding));
        if (e != Encoding::Identity) {
          reply.body = Compress(reply.body, e);
          encoding = EncodingName(e);
        }
      }
    } catch (...) {
      encoding.clear();  // sent as it is
    }
    // What a large call took goes back to the system, not kept by the allocator.
    if (large) ReturnFreeMemory();
    return reply;
  }

  // Takes the device's next request when it arrives whole within a moment and no other call
  // waits for a worker. Null when it did (the connection is in its call); otherwise what its
  // loop does next with it.
  Step NextRequestHere() {
    if (server_.workers->waiting() > 0 || server_.stopping.load()) return &Connection::WaitRequest;
    if (!DropBlankLines()) {
      pollfd ready{socket_.native_handle(), POLLIN, 0};
      if (::poll(&ready, 1, kLingerMs) <= 0) return &Connection::WaitRequest;
    }
    if (!StartRequest()) return &Connection::Close;
    NewParser();
    head_bytes_ += http::read_header(socket_, buffer_, *parser_, pending_);
    if (pending_) return &Connection::ResumeRequest;
    TakeHead();
    if (HeadRefusal() || ExpectsContinue()) return &Connection::ResumeRequest;  // answered by the loop
    head_checked_ = true;
    if (!parser_->is_done()) http::read(socket_, buffer_, *parser_, pending_);
    if (pending_) return &Connection::ResumeRequest;
    if (!IsCallVerb(parser_->get().method())) return &Connection::Complete;
    if (!EnterCall()) return &Connection::Close;
    CallStarted();
    WatchOrNot();
    if (Large()) return &Connection::Dispatch;  // it waits for a place among the large calls
    return nullptr;
  }

  // Hands the connection back to its loop, which goes on with `step` (or closes it, when it was
  // told to go meanwhile). The worker lets go of it here.
  void GiveBack(Step step) {
    on_worker_.store(false);
    asio::post(loop_, [self = shared_from_this(), step] {
      if (self->stage() == Stage::Shut) return self->Close();
      (self.get()->*step)();
    });
  }

  // ---- whichever holds it ----

  // Passes over empty lines before a request; true when some of a request has arrived.
  bool DropBlankLines() {
    while (buffer_.size() >= 2 && std::memcmp(buffer_.data().data(), "\r\n", 2) == 0) buffer_.consume(2);
    return buffer_.size() > 1 || (buffer_.size() == 1 && *static_cast<const char*>(buffer_.data().data()) != '\r');
  }

  void NewParser() {
    version_ = 11;
    head_only_ = false;
    head_checked_ = false;
    pending_ = {};
    head_bytes_ = 0;
    parser_.emplace();
    parser_->header_limit(kMaxHeadBytes);
    parser_->body_limit(server_.settings.max_body_bytes);
    parser_->get().body().budget = &server_.budget;
  }

  void TakeHead() {
    const auto& request = parser_->get();
    version_ = request.version();  // 10 or 11: the parser refuses any other
    keep_alive_ = request.keep_alive();
    head_only_ = request.method() == http::verb::head;
  }

  // The answer to a request refused on its head alone.
  std::optional<Reply> HeadRefusal() const {
    if (over())
      return ErrorReply(503, table_full() ? "Too many connections; try again in a moment"
                                          : "Too many connections from " + address() + "; try again in a moment");
    std::vector<std::string_view> codings;
    for (const auto& field : boost::make_iterator_range(parser_->get().equal_range(http::field::transfer_encoding)))
      codings.emplace_back(field.value().data(), field.value().size());
    if (const HeadRefusalReason why = CheckRequestHead(head_bytes_, codings, version_); why.status != 0)
      return ErrorReply(why.status, why.text);
    return std::nullopt;
  }

  bool ExpectsContinue() const {
    const auto expect = parser_->get()[http::field::expect];
    return version_ == 11 && !parser_->is_done() && expect.size() == 12 &&
           ::strncasecmp(expect.data(), "100-continue", 12) == 0;
  }

  bool Large() const { return parser_->get().body().text.size() > server_.settings.large_body_bytes; }

  void PrepareReply(Reply reply, bool close, const std::string& encoding, bool vary) {
    // A refused request's body is not read on: the connection cannot carry another request.
    close_after_ = close || !keep_alive_ || server_.stopping.load();
    serializer_.reset();
    response_.emplace();
    Response& r = *response_;
    r.version(version_);
    r.result(static_cast<unsigned>(reply.status));
    r.set(http::field::date, DateText());
    r.set(http::field::content_type, reply.content_type);
    if (!reply.pragma.empty()) r.set(http::field::pragma, reply.pragma);
    if (vary) r.set(http::field::vary, "Accept-Encoding");
    if (!encoding.empty()) r.set(http::field::content_encoding, encoding);
    r.set(http::field::server, "Mesavant");
    // A busy server, or an address past its share, is free again once idle connections end.
    if (reply.status == 503) r.set(http::field::retry_after, server_.retry_after);
    if (close_after_) r.set(http::field::connection, "close");
    else if (version_ == 10) r.set(http::field::connection, "keep-alive");
    r.content_length(reply.body.size());
    if (!head_only_) r.body() = std::move(reply.body);
    serializer_.emplace(r);
  }

  // The reply is out. Null when the connection waits for its next request and its holder may
  // read it; otherwise what its loop does next with it.
  Step AfterReply() {
    serializer_.reset();
    response_.reset();
    kept_share_.Reset();
    parser_.reset();
    // What many requests sent at once took of the buffer goes back; a small one stays for the
    // next request.
    if (buffer_.size() == 0 && buffer_.capacity() > kReadChunk) buffer_.shrink_to_fit();
    CallEnded();
    if (close_after_) return &Connection::End;
    if (!LeaveCall()) return &Connection::Close;  // told to go meanwhile
    first_ = false;
    return on_worker_.load() ? nullptr : &Connection::WaitRequest;
  }

  // A request read whole after its device closed its sending side is one whose device waits for
  // its reply with nothing more to send: a look at the socket cannot tell it from a device that
  // has gone, so its call is not watched and is answered whatever it waits for. A device that
  // closes once its request is read is taken as gone.
  void WatchOrNot() { watched_.store(!caller::PeerGone(socket_.native_handle())); }

  void CallStarted() {
    if (counted_in_call_) return;
    counted_in_call_ = true;
    ++server_.in_call;
  }
  void CallEnded() {
    if (!counted_in_call_) return;
    counted_in_call_ = false;
    --server_.in_call;
  }

  std::atomic<bool> watched_{true};  // whether its call ends once its device has gone (WatchOrNot)
  Impl& server_;
  asio::io_context& loop_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  std::optional<Response> response_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  MemoryBudget::Kept kept_share_;  // the share of the call whose reply the loop sends
  error_code pending_;  // how a read on a worker ended, for the loop to go on from
  std::atomic<bool> on_worker_{false};
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool head_only_ = false;
  bool head_checked_ = false;
  size_t head_bytes_ = 0;  // of the request under way, as the parser took them
  bool close_after_ = false;
  bool first_ = true;
  bool closed_ = false;
  bool counted_in_call_ = false;
  uint64_t armed_ = 0;  // the deadline set last
};

void Server::Impl::Listen() {
  const std::string where = (settings.ip.empty() ? std::string("*") : settings.ip) + ":" + std::to_string(settings.port);
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("Cannot start the HTTP server on " + where + ": " + why);
  };
  error_code ec;
  const asio::ip::address address =
      settings.ip.empty() ? asio::ip::address(asio::ip::address_v4::any()) : asio::ip::make_address(settings.ip, ec);
  if (ec) fail("not an address");
  const tcp::endpoint endpoint(address, settings.port);
  acceptor = std::make_unique<tcp::acceptor>(*loops.front());
  if (acceptor->open(endpoint.protocol(), ec)) fail(ec.message());
  acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (acceptor->bind(endpoint, ec)) fail(ec.message());
  if (acceptor->listen(1024, ec)) fail(ec.message());
  port = acceptor->local_endpoint(ec).port();
  accept_pause = std::make_unique<asio::steady_timer>(*loops.front());
}

// Takes the waiting connections one after another, dealing them out to the loops in turn.
void Server::Impl::Accept() {
  asio::io_context& loop = *loops[next_loop++ % loops.size()];
  acceptor->async_accept(loop, [this, &loop](const error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors or memory: the waiting connections stay queued a moment.
      accept_pause->expires_after(std::chrono::milliseconds(10));
      accept_pause->async_wait([this](const error_code& e) {
        if (!e) Accept();
      });
      return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    auto c = std::make_shared<Connection>(*this, loop, std::move(socket), AddressText(peer));
    table.Take(*c);
    asio::post(loop, [c] { c->Start(); });
    Accept();
  });
}

void Server::Impl::Run() {
  for (auto& loop : loops)
    loop_threads.emplace_back([&loop] {
      // The loop runs until the server stops, with or without connections.
      auto guard = asio::make_work_guard(*loop);
      loop->run();
    });
}

void Server::Impl::OnEveryLoop(const std::function<void()>& f) {
  for (auto& loop : loops) {
    if (loop->stopped()) continue;
    std::promise<void> done;
    asio::post(*loop, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }
}

void Server::Impl::StopAccepting() {
  if (!acceptor || loops.front()->stopped()) return;
  std::promise<void> done;
  asio::post(*loops.front(), [&] {
    error_code ignored;
    acceptor->close(ignored);
    accept_pause->cancel();
    done.set_value();
  });
  done.get_future().wait();
}

void Server::Impl::Shutdown() {
  for (auto& loop : loops) loop->stop();
  for (auto& t : loop_threads) t.join();
  loop_threads.clear();
  workers.reset();
  // What the loops still held (connections, the acceptor) goes with them.
  acceptor.reset();
  accept_pause.reset();
  loops.clear();
}

Server::Server(ServerSettings settings, const MethodTable& methods, SessionManager& sessions)
    : settings_(std::move(settings)), methods_(methods), sessions_(sessions) {
  const ServerSettings d;
  if (settings_.max_threads < 1) settings_.max_threads = 1;
  if (settings_.kept_threads < 1) settings_.kept_threads = 1;
  if (settings_.kept_threads > settings_.max_threads) settings_.kept_threads = settings_.max_threads;
  if (settings_.max_queued < 1) settings_.max_queued = 1;
  if (settings_.max_connections < 1) settings_.max_connections = d.max_connections;
  if (settings_.max_connections_per_address < 1) settings_.max_connections_per_address = d.max_connections_per_address;
  if (settings_.read_timeout_ms < 1) settings_.read_timeout_ms = d.read_timeout_ms;
  if (settings_.keep_alive_timeout_ms < 1) settings_.keep_alive_timeout_ms = d.keep_alive_timeout_ms;
  if (settings_.stop_timeout_ms < 0) settings_.stop_timeout_ms = 0;
  if (settings_.max_buffered_bytes < settings_.max_body_bytes) settings_.max_buffered_bytes = settings_.max_body_bytes;
}

Server::~Server() {
  Stop();
  std::lock_guard lock(mutex_);
  stopped_.clear();
}

void Server::Start() {
  std::lock_guard lock(mutex_);
  if (impl_) return;
  // Stopped servers whose last calls have ended go now.
  std::erase_if(stopped_, [](const std::unique_ptr<Impl>& s) { return s->workers->in_flight() == 0; });
  RaiseDescriptorLimit();
  auto impl = std::make_unique<Impl>(settings_, methods_, sessions_);
  impl->Listen();
  impl->Accept();
  impl->Run();
  impl_ = std::move(impl);
}

void Server::Stop() {
  std::lock_guard lock(mutex_);
  if (!impl_) return;
  Impl& s = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(s.settings.stop_timeout_ms);
  s.stopping.store(true);
  s.StopAccepting();
  s.workers->Close();
  // Connections outside a call end now; the others once their reply is out.
  s.table.ShutAll(false);
  const bool calls_ended = s.workers->WaitIdle(deadline);
  const auto replies_deadline =
      std::min(deadline, Clock::now() + std::chrono::milliseconds(std::min(s.settings.read_timeout_ms, kDrainMs)));
  while (s.in_call.load() > 0 && Clock::now() < replies_deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Whatever is left is closed: a call still running has no one to answer.
  s.table.ShutAll(true);
  s.OnEveryLoop([] {});
  for (auto& loop : s.loops) loop->stop();
  for (auto& t : s.loop_threads) t.join();
  s.loop_threads.clear();
  if (calls_ended) {
    impl_.reset();
  } else {
    stopped_.push_back(std::move(impl_));
  }
}

bool Server::running() const {
  std::lock_guard lock(mutex_);
  return impl_ != nullptr;
}

uint16_t Server::port() const {
  std::lock_guard lock(mutex_);
  return impl_ ? impl_->port : 0;
}

int Server::calls_waiting() const {
  std::lock_guard lock(mutex_);
  return impl_ && impl_->workers ? impl_->workers->waiting() : 0;
}

}  // namespace rest
