#include "platform/rest/server.h"

#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponseImpl.h>
#include <Poco/Net/HTTPServerSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>

#include "platform/rest/http_compression.h"
#include "platform/rest/router.h"

namespace rest {
namespace {

using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

void SendReply(HTTPServerResponse& response, Reply& reply, const ServerSettings& settings,
               const std::string& accept_encoding) {
  response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status));
  response.setContentType(reply.content_type);
  if (!reply.pragma.empty()) response.set("Pragma", reply.pragma);
  if (reply.body.size() > settings.compress_more_than) {
    response.set("Vary", "Accept-Encoding");
    const Encoding e = ChooseEncoding(accept_encoding);
    if (e != Encoding::Identity) {
      reply.body = Compress(reply.body, e);
      response.set("Content-Encoding", EncodingName(e));
    }
  }
  // sendBuffer sets Content-Length, which keeps the connection alive.
  response.sendBuffer(reply.body.data(), reply.body.size());
}

void TrySendError(HTTPServerResponse& response, const ServerSettings& settings,
                  const char* what = "Connection error") {
  try {
    response.setKeepAlive(false);
    Reply r = ErrorReply(500, what);
    SendReply(response, r, settings, {});
  } catch (...) {
  }
}

// Reads the request body, at most `limit` bytes. False when the body is larger.
bool ReadBody(HTTPServerRequest& request, size_t limit, std::string& body) {
  if (request.hasContentLength()) {
    const auto length = request.getContentLength64();
    if (length < 0 || static_cast<uint64_t>(length) > limit) return false;
    body.reserve(static_cast<size_t>(length));
  }
  std::istream& in = request.stream();
  char buffer[16384];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    if (body.size() + got > limit) return false;
    body.append(buffer, got);
  }
  return true;
}

// A Content-Length that is there must be a plain decimal number.
bool ValidContentLength(const HTTPServerRequest& request) {
  const auto it = request.find("Content-Length");
  if (it == request.end()) return true;
  const std::string& text = it->second;
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Writes a whole error reply on a socket without an HTTP exchange around it (a connection refused
// before its request was read, or one whose request head could not be taken). Never blocks, never
// throws: what the socket does not take at once is lost.
void SendRawError(int fd, int status, const char* reason, std::string_view message) {
  const Reply r = ErrorReply(status, message);
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                     "\r\nContent-Type: " + r.content_type +
                     "\r\nContent-Length: " + std::to_string(r.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + r.body;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Takes what the client already sent, so that closing the socket does not reset the connection
// before the client reads the reply.
void DrainAvailable(int fd) {
  char buffer[4096];
  for (int i = 0; i < 16; ++i)
    if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return;
}

// Bounds the time a connection holds its worker while no call runs. A connection is armed while
// it reads a request and while it sends the reply; past its deadline its socket is shut down,
// which ends the blocked read or write and frees the worker. A client that trickles a byte now
// and then never trips a per-read timeout; this catches it. When the server stops, connections
// outside a call are shut down at once and the others end after their reply.
class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // One watched connection. Its own thread changes its state without taking the watch's lock.
  class Entry {
   public:
    // The connection reads or writes from now on, for at most `ms`. A call that has ended
    // counts as running until its reply is sent.
    void Arm(int ms) {
      deadline_.store((Clock::now() + std::chrono::milliseconds(ms)).time_since_epoch().count());
    }
    // A call runs on the connection.
    void InCall() {
      deadline_.store(kNever);
      in_call_.store(true);
    }
    // The connection waits for the next request; the wait bounds itself. A stopping server
    // ends the connection here.
    void Idle() {
      deadline_.store(kNever);
      in_call_.store(false);
      if (watch_.stopping_.load()) Shut();
    }

   private:
    friend class ConnectionWatch;
    static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
    Entry(ConnectionWatch& watch, int fd) : watch_(watch), fd_(fd) {}
    void Shut() {
      if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }

    ConnectionWatch& watch_;
    const int fd_;  // the watch's own descriptor of the socket
    std::atomic<Clock::rep> deadline_{kNever};
    std::atomic<bool> in_call_{false};
  };

  ConnectionWatch() : thread_([this] { Loop(); }) {}
  ~ConnectionWatch() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
    for (auto& [entry, owned] : entries_)
      if (entry->fd_ >= 0) ::close(entry->fd_);
  }
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Watches a connection's socket until Remove. The watch keeps a descriptor of its own for it,
  // so the one it shuts down is always this connection's socket, even after the connection
  // closed its own.
  Entry* Add(int socket_fd) {
    auto entry = std::unique_ptr<Entry>(new Entry(*this, ::fcntl(socket_fd, F_DUPFD_CLOEXEC, 0)));
    Entry* e = entry.get();
    std::lock_guard lock(mutex_);
    entries_.emplace(e, std::move(entry));
    if (stopping_.load()) e->Shut();
    return e;
  }
  void Remove(Entry* e) {
    std::lock_guard lock(mutex_);
    if (e->fd_ >= 0) ::close(e->fd_);
    entries_.erase(e);
  }

  // The server stops: connections outside a call end now, the others after their reply.
  void Stop() {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    for (auto& [entry, owned] : entries_)
      if (!entry->in_call_.load()) entry->Shut();
  }
  bool stopping() const { return stopping_.load(); }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
      wake_.wait_for(lock, std::chrono::milliseconds(100));
      const auto now = Clock::now().time_since_epoch().count();
      for (auto& [entry, owned] : entries_)
        if (entry->deadline_.load() <= now) {
          entry->Shut();
          entry->deadline_.store(Entry::kNever);
        }
    }
  }

  std::mutex mutex_;  // guards entries_ and closing_
  std::condition_variable wake_;
  std::unordered_map<Entry*, std::unique_ptr<Entry>> entries_;
  std::atomic<bool> stopping_{false};
  bool closing_ = false;
  std::thread thread_;
};

// One HTTP exchange: the request's body, the call, the reply.
void Exchange(const Router& router, const ServerSettings& settings, ConnectionWatch& watch,
              ConnectionWatch::Entry& watched, HTTPServerRequest& request, HTTPServerResponse& response) {
  try {
    if (!ValidContentLength(request)) {
      response.setKeepAlive(false);
      Reply r = ErrorReply(400, "Invalid Content-Length");
      SendReply(response, r, settings, {});
      return;
    }
    std::string body;
    if (!ReadBody(request, settings.max_body_bytes, body)) {
      // The rest of the body is never read, so the connection cannot carry another request.
      response.setKeepAlive(false);
      Reply r = ErrorReply(413, "The request body is larger than " +
                                    std::to_string(settings.max_body_bytes) + " bytes");
      SendReply(response, r, settings, {});
      return;
    }
    std::string pragma;
    for (auto it = request.find("Pragma"); it != request.end() && Poco::icompare(it->first, "Pragma") == 0; ++it) {
      if (!pragma.empty()) pragma.push_back(',');
      pragma += it->second;
    }
    Request req;
    req.verb = request.getMethod();
    req.target = request.getURI();
    req.body = body;
    req.pragma = pragma;
    req.remote_address = request.clientAddress().host().toString();
    watched.InCall();
    Reply reply = router.Handle(req);
    watched.Arm(settings.read_timeout_ms);
    if (watch.stopping()) response.setKeepAlive(false);
    SendReply(response, reply, settings, request.get("Accept-Encoding", std::string()));
  } catch (const Poco::Exception&) {
    // The connection broke while reading or writing: nothing can be answered on it.
    if (!response.sent()) TrySendError(response, settings);
  } catch (const std::exception& e) {
    if (!response.sent()) TrySendError(response, settings, e.what());
  }
}

// A connection from a device: its requests one after the other while it is kept alive.
class RestConnection final : public Poco::Net::TCPServerConnection {
 public:
  RestConnection(const Poco::Net::StreamSocket& socket, const Router& router,
                 const ServerSettings& settings, Poco::Net::HTTPServerParams::Ptr params,
                 ConnectionWatch& watch)
      : TCPServerConnection(socket), router_(router), settings_(settings), params_(params), watch_(watch) {}

  void run() override {
    ConnectionWatch::Entry* watched = watch_.Add(socket().impl()->sockfd());
    struct Unwatch {
      ConnectionWatch& w;
      ConnectionWatch::Entry* e;
      ~Unwatch() { w.Remove(e); }
    } unwatch{watch_, watched};
    try {
      socket().setSendTimeout(params_->getTimeout());
      Poco::Net::HTTPServerSession session(socket(), params_);
      while (!watch_.stopping() && session.hasMoreRequests()) {
        watched->Arm(settings_.read_timeout_ms);
        Poco::Net::HTTPServerResponseImpl response(session);
        std::unique_ptr<Poco::Net::HTTPServerRequestImpl> request;
        try {
          request = std::make_unique<Poco::Net::HTTPServerRequestImpl>(response, session, params_.get());
        } catch (const Poco::Net::NoMessageException&) {
          break;  // the client closed the connection
        } catch (const Poco::Net::MessageException&) {
          SendRawError(socket().impl()->sockfd(), 400, "Bad Request", "Malformed HTTP request");
          break;
        } catch (const Poco::SyntaxException&) {
          // A header whose value the request needs cannot be read (a Content-Length that is no
          // number, say).
          SendRawError(socket().impl()->sockfd(), 400, "Bad Request", "Malformed HTTP request");
          break;
        }
        response.setDate(Poco::Timestamp());
        response.setVersion(request->getVersion());
        response.setKeepAlive(params_->getKeepAlive() && request->getKeepAlive() && session.canKeepAlive());
        if (!params_->getSoftwareVersion().empty()) response.set("Server", params_->getSoftwareVersion());
        if (request->getExpectContinue() && response.getStatus() == Poco::Net::HTTPResponse::HTTP_OK)
          response.sendContinue();
        Exchange(router_, settings_, watch_, *watched, *request, response);
        session.setKeepAlive(params_->getKeepAlive() && response.getKeepAlive() && session.canKeepAlive());
        watched->Idle();
      }
    } catch (const Poco::Exception&) {
      // A broken or shut-down connection ends here.
    } catch (const std::exception&) {
    }
  }

 private:
  const Router& router_;
  const ServerSettings& settings_;
  Poco::Net::HTTPServerParams::Ptr params_;
  ConnectionWatch& watch_;
};

class RestConnectionFactory final : public Poco::Net::TCPServerConnectionFactory {
 public:
  RestConnectionFactory(const Router& router, const ServerSettings& settings,
                        Poco::Net::HTTPServerParams::Ptr params, ConnectionWatch& watch)
      : router_(router), settings_(settings), params_(params), watch_(watch) {}
  Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override {
    return new RestConnection(socket, router_, settings_, params_, watch_);
  }

 private:
  const Router& router_;
  const ServerSettings& settings_;
  Poco::Net::HTTPServerParams::Ptr params_;
  ConnectionWatch& watch_;
};

// Refuses a new connection with 503 when every worker is busy and the queue of waiting
// connections is full (the dispatcher would close it without a word).
class BusyRefusal final : public Poco::Net::TCPServerConnectionFilter {
 public:
  BusyRefusal(const Poco::Net::TCPServer& server, int max_queued) : server_(server), max_queued_(max_queued) {}
  bool accept(const Poco::Net::StreamSocket& socket) override {
    if (server_.queuedConnections() < max_queued_) return true;
    const int fd = socket.impl()->sockfd();
    DrainAvailable(fd);
    SendRawError(fd, 503, "Service Unavailable", "The server is busy; try again in a moment");
    ::shutdown(fd, SHUT_WR);
    DrainAvailable(fd);
    return false;
  }

 private:
  const Poco::Net::TCPServer& server_;
  const int max_queued_;
};

}  // namespace

struct Server::Impl {
  Router router;
  Poco::ThreadPool pool;
  ConnectionWatch watch;
  std::unique_ptr<Poco::Net::TCPServer> tcp;
  uint16_t port = 0;

  Impl(const MethodTable& methods, SessionManager& sessions, int threads)
      : router(methods, sessions), pool(2, threads < 2 ? 2 : threads, 60) {}
};

Server::Server(ServerSettings settings, const MethodTable& methods, SessionManager& sessions)
    : settings_(std::move(settings)), methods_(methods), sessions_(sessions) {
  if (settings_.max_threads < 1) settings_.max_threads = 1;
  if (settings_.max_queued < 1) settings_.max_queued = 1;
  if (settings_.read_timeout_ms < 1) settings_.read_timeout_ms = ServerSettings{}.read_timeout_ms;
  if (settings_.keep_alive_timeout_ms < 1) settings_.keep_alive_timeout_ms = ServerSettings{}.keep_alive_timeout_ms;
}

Server::~Server() { Stop(); }

void Server::Start() {
  std::lock_guard lock(mutex_);
  if (impl_) return;
  auto impl = std::make_unique<Impl>(methods_, sessions_, settings_.max_threads);
  try {
    const Poco::Net::SocketAddress address =
        settings_.ip.empty() ? Poco::Net::SocketAddress(settings_.port)
                             : Poco::Net::SocketAddress(settings_.ip, settings_.port);
    Poco::Net::ServerSocket socket;
    socket.bind(address, /*reuseAddress=*/true, /*reusePort=*/false);
    socket.listen(256);
    impl->port = socket.address().port();

    auto milliseconds = [](int ms) {
      return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000);
    };
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(settings_.max_threads);
    params->setMaxQueued(settings_.max_queued);
    params->setTimeout(milliseconds(settings_.read_timeout_ms));
    params->setKeepAlive(true);
    params->setMaxKeepAliveRequests(0);
    params->setKeepAliveTimeout(milliseconds(settings_.keep_alive_timeout_ms));
    params->setServerName("Mesavant");
    impl->tcp = std::make_unique<Poco::Net::TCPServer>(
        new RestConnectionFactory(impl->router, settings_, params, impl->watch), impl->pool, socket,
        params);
    impl->tcp->setConnectionFilter(new BusyRefusal(*impl->tcp, settings_.max_queued));
    impl->tcp->start();
  } catch (const Poco::Exception& e) {
    throw std::runtime_error("Cannot start the HTTP server on " +
                             (settings_.ip.empty() ? std::string("*") : settings_.ip) + ":" +
                             std::to_string(settings_.port) + ": " + e.displayText());
  }
  impl_ = std::move(impl);
}

void Server::Stop() {
  std::lock_guard lock(mutex_);
  if (!impl_) return;
  impl_->tcp->stop();
  impl_->watch.Stop();
  impl_->pool.joinAll();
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
