// The HTTP server that publishes one method table to the devices (see router.h for the
// conventions on the wire). Connections are kept alive, and several requests may come one after
// another on a connection before the first is answered; they are answered in order. Replies over
// `compress_more_than` bytes go out gzip- or deflate-encoded when the request's Accept-Encoding
// allows it.
//
// A few event loops read the requests and write the replies, so an idle or slow connection holds
// no thread. A request that has arrived whole is handed to a worker, which runs the call and
// sends the reply (its loop sends what the socket did not take at once); a worker that has sent
// a reply may take the same device's next request when it arrives within a moment and no call
// waits for a worker. A call that waits (a kitchen print held back behind another, a place on a
// database, a locked row) holds its worker but never another call: a worker is started for
// every call that finds none free, up to `max_threads` calls at once, and only past that do
// calls wait for one, up to `max_queued`; past that a call is answered 503.
//
// Each address may keep `max_connections_per_address` connections open (handhelds behind one
// access point that masquerades share one address); a connection past that share has its request
// answered 503 with Retry-After and is closed. The server keeps `max_connections` in all: when
// the table is full, a connection that is not in a call makes way, from the address holding the
// most, so a new connection from an address with none open is always served. A request's head
// and body as a whole must arrive within `read_timeout_ms` of its first byte (a new connection's
// first request within that time of connecting), and a kept-alive connection whose next request
// has not begun within `keep_alive_timeout_ms` ends.
//
// The memory that requests take is bounded: no head over 32 KiB (431), no body over
// `max_body_bytes` (413), no more than `max_buffered_bytes` of bodies held at once (503 past
// that), and at most `max_large_calls` calls whose body passes `large_body_bytes` run at once (a
// ticket of thousands of lines takes hundreds of megabytes while its call runs); after such a
// call the allocator hands its free memory back to the system. A malformed request is answered
// 400 (505 for an HTTP version other than 1.0 and 1.1) and its connection closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
  // Calls run at once at most, each on a worker of its own; a call that waits (a print, a locked
  // row, a place on a database) keeps its worker, so there are many more of them than calls
  // that may work on a database at once. Workers are started as calls come; `kept_threads` stay
  // when the calls are over.
  int max_threads = 256;
  int kept_threads = 32;
  int max_queued = 512;  // calls waiting for a worker past max_threads; past that a call gets 503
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
  // How long Stop waits for the calls in progress to end and their replies to go out.
  int stop_timeout_ms = 10'000;
  TransportFilterSettings filters;
};

class Server {
 public:
  // REQUIRES: `methods` and `sessions` outlive the server.
  Server(ServerSettings settings, const MethodTable& methods, SessionManager& sessions);
  // Stops the server if it runs, and waits for any call that a stop left running.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts listening and serving. Throws std::runtime_error when the address cannot be bound.
  // Starting a running server does nothing; a stopped server may be started again.
  void Start();
  // Stops accepting and closes the connections that are not in a call; lets the calls in
  // progress end and their replies go out (closing their connections) for up to
  // `stop_timeout_ms`, then closes every connection. A call still running then goes on to its
  // end with no one to answer: the server waits for it only when it is destroyed. Returns
  // within stop_timeout_ms and a moment. Sessions stay.
  void Stop();
  bool running() const;

  // The port the server listens on (the one chosen when the setting is 0); 0 when stopped.
  uint16_t port() const;
  // Calls whose request has arrived whole and that wait for a worker (past max_threads) now; 0
  // when stopped.
  int calls_waiting() const;
  const ServerSettings& settings() const { return settings_; }

 private:
  struct Impl;
  ServerSettings settings_;
  const MethodTable& methods_;
  SessionManager& sessions_;
  mutable std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
  // Stopped servers whose calls were still running at the end of Stop.
  std::vector<std::unique_ptr<Impl>> stopped_;
};

}  // namespace rest
