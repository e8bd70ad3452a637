// The HTTP server that publishes one method table to the devices (see router.h for the
// conventions on the wire). Worker threads of its own run the methods concurrently; connections
// are kept alive; replies over `compress_more_than` bytes go out gzip- or deflate-encoded when
// the request's Accept-Encoding allows it.
//
// A connection holds a worker while it is open, so nothing a client does may keep one for long
// without a call running: a new connection's first request, and every request's head and body
// as a whole, must arrive within `read_timeout_ms`; an idle kept-alive connection ends after
// `keep_alive_timeout_ms`. When every worker is busy and `max_queued` connections already wait,
// a new connection is answered 503 and closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace rest {

class MethodTable;
class SessionManager;

// The platform's binary tunnel filters. No peer of this system speaks that tunnel (REST requests
// travel without them), so their values are only kept as settings; nothing applies or logs them.
struct TransportFilterSettings {
  std::string pc1_key = "Hn4TbW8xcRm2PkLz";  // the till product's default
  bool rsa_use_global_key = true;
  int rsa_key_length = 1024;
  int rsa_key_exponent = 3;
  size_t zlib_compress_more_than = 1024;  // its REST counterpart: ServerSettings::compress_more_than
};

struct ServerSettings {
  std::string ip;        // address to listen on; empty for every interface
  uint16_t port = 8083;  // 0 picks a free port (see Server::port)
  // Worker threads; a kept-alive connection holds one while it is open: 200 devices on keep-alive
  // and room for the ones connecting.
  int max_threads = 256;
  int max_queued = 64;  // connections waiting for a worker; past that a new one gets 503
  int read_timeout_ms = 10'000;
  int keep_alive_timeout_ms = 5'000;
  // Larger request bodies get 413 and a closed connection. A ticket takes a few kilobytes.
  size_t max_body_bytes = 1024 * 1024;
  size_t compress_more_than = 1024;
  TransportFilterSettings filters;
};

class Server {
 public:
  // REQUIRES: `methods` and `sessions` outlive the server.
  Server(ServerSettings settings, const MethodTable& methods, SessionManager& sessions);
  // Stops the server if it runs.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts listening and serving. Throws std::runtime_error when the address cannot be bound.
  // Starting a running server does nothing; a stopped server may be started again.
  void Start();
  // Stops accepting, lets the calls in progress end, closes the connections. Sessions stay.
  void Stop();
  bool running() const;

  // The port the server listens on (the one chosen when the setting is 0); 0 when stopped.
  uint16_t port() const;
  const ServerSettings& settings() const { return settings_; }

 private:
  struct Impl;
  ServerSettings settings_;
  const MethodTable& methods_;
  SessionManager& sessions_;
  mutable std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rest
