// Throughput and p99 latency of a trivial published method with 64 concurrent keep-alive
// clients on loopback, through the REST layer and its HTTP front, against a bare Poco handler
// that answers the same bytes (Poco's server was the front before), in one run.
// Target: the REST layer at least as fast as the bare handler (requests per second, ratio >= 1).
//
//   rest_bench [--seconds S (3)] [--clients N (64)]
// Three rounds alternate the two servers; the best of each is compared, since other work on the
// machine slows either one at random.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/ThreadPool.h>

#include "linea_ordenes.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/rest/server.h"
#include "platform/rest/session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 128;  // worker threads of either server
const std::string kBody = R"({"result":["pong"]})";

// The bare server: what Poco costs alone, with the reply the REST layer gives.
class BareHandler final : public Poco::Net::HTTPRequestHandler {
 public:
  explicit BareHandler(const std::string& pragma) : pragma_(pragma) {}
  void handleRequest(Poco::Net::HTTPServerRequest& request,
                     Poco::Net::HTTPServerResponse& response) override {
    response.setContentType("application/json; charset=utf-8");
    response.set("Pragma", pragma_);
    response.sendBuffer(kBody.data(), kBody.size());
  }

 private:
  const std::string& pragma_;
};

class BareFactory final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit BareFactory(const std::string& pragma) : pragma_(pragma) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new BareHandler(pragma_);
  }

 private:
  const std::string& pragma_;
};

// A minimal keep-alive client: one prebuilt request, replies read by their Content-Length, so
// that the clients cost as little as possible of the shared processors.
class Client {
 public:
  Client(uint16_t port, const std::string& request)
      : socket_(Poco::Net::SocketAddress("127.0.0.1", port)), request_(request) {
    socket_.setNoDelay(true);
  }

  // Sends the request and reads one whole reply; returns its head.
  std::string RoundTrip() {
    socket_.sendBytes(request_.data(), static_cast<int>(request_.size()));
    for (;;) {
      const size_t head_end = buffer_.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const size_t cl = buffer_.find("Content-Length: ");
        if (cl == std::string::npos || cl > head_end) throw std::runtime_error("reply without length");
        const size_t length = std::strtoul(buffer_.c_str() + cl + 16, nullptr, 10);
        const size_t total = head_end + 4 + length;
        if (buffer_.size() >= total) {
          std::string head = buffer_.substr(0, head_end);
          buffer_.erase(0, total);
          return head;
        }
      }
      char chunk[4096];
      const int n = socket_.receiveBytes(chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("connection closed");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  Poco::Net::StreamSocket socket_;
  std::string request_;
  std::string buffer_;
};

struct Result {
  double rps;
  double p50_us;
  double p99_us;
};

Result Load(uint16_t port, const std::string& request, int clients, double seconds) {
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::vector<float>> latencies(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Client client(port, request);
      auto& mine = latencies[static_cast<size_t>(c)];
      mine.reserve(1 << 16);
      while (!stop.load(std::memory_order_relaxed)) {
        const auto t0 = Clock::now();
        client.RoundTrip();
        const auto t1 = Clock::now();
        if (measuring.load(std::memory_order_relaxed))
          mine.push_back(std::chrono::duration<float, std::micro>(t1 - t0).count());
      }
    });
  }
  bench_support::Esperar(0.5);  // warm-up
  const auto start = Clock::now();
  measuring = true;
  bench_support::Esperar(seconds);
  measuring = false;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  for (auto& t : threads) t.join();
  std::vector<float> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  if (all.empty()) return {0, 0, 0};
  return {static_cast<double>(all.size()) / elapsed, all[all.size() / 2],
          all[std::min(all.size() - 1, all.size() * 99 / 100)]};
}

std::string RequestFor(const std::string& session_id) {
  return "GET /datasnap/rest/TMesavantServerMethods/Ping HTTP/1.1\r\n"
         "Host: 127.0.0.1\r\n"
         "Connection: keep-alive\r\n"
         "Pragma: dssession=" + session_id + "\r\n"
         "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  double seconds = 3.0;
  int clients = 64;
  bench_support::LineaOrdenes(
      "rest_bench: requests per second and latency of a trivial published method, against a bare Poco\n"
      "handler answering the same bytes.")
      .Numero("--seconds", seconds, "seconds per round")
      .Entero("--clients", clients, "keep-alive clients at once")
      .Leer(argc, argv);
  clients = std::max(1, clients);

  rest::MethodTable table("TMesavantServerMethods");
  table.Add("Ping", {}, rest::Kind::Text, [](rest::Call& c) { c.ReturnText("pong"); });
  rest::SessionManager sessions;
  rest::ServerSettings settings;
  settings.ip = "127.0.0.1";
  settings.port = 0;
  settings.max_threads = kThreads;
  // The clients all come from one address; the connections of a round may still be closing when
  // the next round opens its own.
  settings.max_connections_per_address = 2 * clients + 1;
  rest::Server server(settings, table, sessions);
  server.Start();

  // Each device keeps one session; the clients share one here, which is the harder case for
  // the session store's locks.
  std::string session_id;
  {
    Client probe(server.port(), RequestFor("none"));
    const std::string head = probe.RoundTrip();
    const size_t at = head.find("dssession=");
    session_id = head.substr(at + 10, 32);
  }
  const std::string pragma = "dssession=" + session_id + ",dssessionexpires=3600000";

  Poco::ThreadPool pool(2, kThreads);
  auto* params = new Poco::Net::HTTPServerParams;
  params->setMaxThreads(kThreads);
  params->setMaxQueued(512);
  params->setKeepAlive(true);
  params->setMaxKeepAliveRequests(0);
  params->setServerName("Mesavant");
  Poco::Net::ServerSocket socket;
  socket.bind(Poco::Net::SocketAddress("127.0.0.1", 0), true, false);
  socket.listen(256);
  Poco::Net::HTTPServer bare(new BareFactory(pragma), pool, socket, params);
  bare.start();

  const std::string request = RequestFor(session_id);
  std::printf("%d keep-alive clients, %.1f s per round, GET of a method answering %s\n", clients,
              seconds, kBody.c_str());
  Result best_bare{0, 0, 0}, best_rest{0, 0, 0};
  for (int round = 0; round < 3 && !bench_support::Parado(); ++round) {
    const Result b = Load(socket.address().port(), request, clients, seconds);
    const Result r = Load(server.port(), request, clients, seconds);
    std::printf("round %d  bare Poco handler: %9.0f req/s  p50 %7.1f us  p99 %7.1f us\n", round + 1,
                b.rps, b.p50_us, b.p99_us);
    std::printf("round %d  REST layer:        %9.0f req/s  p50 %7.1f us  p99 %7.1f us\n", round + 1,
                r.rps, r.p50_us, r.p99_us);
    if (b.rps > best_bare.rps) best_bare = b;
    if (r.rps > best_rest.rps) best_rest = r;
  }
  const double ratio = best_bare.rps > 0 ? best_rest.rps / best_bare.rps : 0;
  std::printf("best     bare %9.0f req/s p99 %.1f us | REST %9.0f req/s p99 %.1f us | ratio %.2f\n",
              best_bare.rps, best_bare.p99_us, best_rest.rps, best_rest.p99_us, ratio);
  bare.stopAll(true);
  pool.joinAll();
  server.Stop();
  std::printf("target: the REST layer at least as fast as a bare Poco handler (ratio %.2f): %s\n", ratio,
              ratio >= 1 ? "met" : "not met");
  return bench_support::Salida();
}
