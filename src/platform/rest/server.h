// The HTTP server that publishes one method table to the devices (see router.h for the
// conventions on the wire). Connections are kept alive; replies over `compress_more_than` bytes
// go out gzip- or deflate-encoded when the request's Accept-Encoding allows it.
//
// Connections are watched by a few event loops (epoll), which only read and parse requests, so
// an idle or slow connection holds no thread. A request that has arrived whole is handed to one
// of `max_threads` workers, which runs the call and sends the reply itself (the loop sends what
// the socket did not take at once): a call that waits (a print, a locked row) never holds back
// the other connections of its loop. A worker that has sent a reply may wait a couple of
// milliseconds for the same device's next request and run it too, while no other call waits and
// another worker is free. Up to `max_queued` calls wait for a worker; past that a call is
// answered 503.
//
// Each address may keep `max_connections_per_address` connections open (handhelds behind one
// access point that masquerades share one address); a connection past that share is answered
// 503 with Retry-After and closed. The server keeps `max_connections` in all: when the table is
// full, a connection that is not in a call makes way, from the address holding the most, so a
// new connection from an address with none open is always served. A new connection's first request, and
// every request's head and body as a whole, must arrive within `read_timeout_ms`, and a
// kept-alive connection whose next request head has not arrived within `keep_alive_timeout_ms`
// ends.
//
// The memory that requests take is bounded: no body over `max_body_bytes` (413), no more than
// `max_buffered_bytes` of bodies held at once (503 past that), and at most `max_large_calls`
// calls whose body passes `large_body_bytes` run at once (a ticket of thousands of lines takes
// hundreds of megabytes while its call runs); after such a call the allocator hands its free
// memory back to the system.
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
  // Calls run at once, each on a worker of its own; a call that waits (a print, a locked row)
  // keeps its worker, so there are more of them than calls that may work on a database at once.
  int max_threads = 32;
  int max_queued = 512;  // calls waiting for a worker; past that a call gets 503
  int event_loops = 0;   // threads that read and write the connections; 0: one per core, up to 8
  int max_connections = 4096;
  int max_connections_per_address = 64;
  int read_timeout_ms = 10'000;
  int keep_alive_timeout_ms = 5'000;
  // Larger request bodies get 413 and a closed connection. A ticket takes a few kilobytes.
  size_t max_body_bytes = 1024 * 1024;
  size_t max_buffered_bytes = 64 * 1024 * 1024;
  size_t large_body_bytes = 64 * 1024;
  int max_large_calls = 1;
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
  // Stops accepting, lets the calls in progress end and their replies go out, closes the
  // connections. Sessions stay.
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
