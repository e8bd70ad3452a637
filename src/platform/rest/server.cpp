#include "platform/rest/server.h"

#include <stdexcept>
#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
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

class RestHandler final : public Poco::Net::HTTPRequestHandler {
 public:
  RestHandler(const Router& router, const ServerSettings& settings)
      : router_(router), settings_(settings) {}

  void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
    try {
      std::string body;
      if (!ReadBody(request, settings_.max_body_bytes, body)) {
        // The rest of the body is never read, so the connection cannot carry another request.
        response.setKeepAlive(false);
        Reply r = ErrorReply(413, "The request body is larger than " +
                                      std::to_string(settings_.max_body_bytes) + " bytes");
        SendReply(response, r, settings_, {});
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
      Reply reply = router_.Handle(req);
      SendReply(response, reply, settings_, request.get("Accept-Encoding", std::string()));
    } catch (const Poco::Exception&) {
      // The connection broke while reading or writing: nothing can be answered on it.
      if (!response.sent()) TrySendError(response);
    } catch (const std::exception& e) {
      if (!response.sent()) TrySendError(response, e.what());
    }
  }

 private:
  void TrySendError(HTTPServerResponse& response, const char* what = "Connection error") {
    try {
      response.setKeepAlive(false);
      Reply r = ErrorReply(500, what);
      SendReply(response, r, settings_, {});
    } catch (...) {
    }
  }

  const Router& router_;
  const ServerSettings& settings_;
};

class RestHandlerFactory final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  RestHandlerFactory(const Router& router, const ServerSettings& settings)
      : router_(router), settings_(settings) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
    return new RestHandler(router_, settings_);
  }

 private:
  const Router& router_;
  const ServerSettings& settings_;
};

}  // namespace

struct Server::Impl {
  Router router;
  Poco::ThreadPool pool;
  std::unique_ptr<Poco::Net::HTTPServer> http;
  uint16_t port = 0;

  Impl(const MethodTable& methods, SessionManager& sessions, int threads)
      : router(methods, sessions), pool(2, threads < 2 ? 2 : threads, 60) {}
};

Server::Server(ServerSettings settings, const MethodTable& methods, SessionManager& sessions)
    : settings_(std::move(settings)), methods_(methods), sessions_(sessions) {}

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

    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(settings_.max_threads);
    params->setMaxQueued(settings_.max_queued);
    params->setKeepAlive(true);
    params->setMaxKeepAliveRequests(0);
    params->setKeepAliveTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(
        settings_.keep_alive_timeout_ms) * 1000));
    params->setServerName("Mesavant");
    impl->http = std::make_unique<Poco::Net::HTTPServer>(
        new RestHandlerFactory(impl->router, settings_), impl->pool, socket, params);
    impl->http->start();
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
  impl_->http->stopAll(true);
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
