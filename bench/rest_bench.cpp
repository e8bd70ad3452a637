// The REST layer and its HTTP front over loopback, in two parts.
//
// 1. Dispatch: throughput and latency of a trivial published method with 64 concurrent
//    keep-alive clients, against a bare Poco handler that answers the same bytes (Poco's server
//    was the front before). The floor (the bare handler) and the path (the REST layer) run one
//    after the other in every round, so that other work on the machine slows both alike; the
//    ratio of each round is the REST layer's requests per second over the bare handler's, and the
//    median of the rounds is compared. Target: at least 1.
// 2. Another device under load: 1,000 idle sockets open (half of them sending a request head a
//    line at a time, never ending it) from 25 hosts, 16 devices sending calls that work (a reply
//    of some 20 KB, compressed) back to back, and 64 whose calls wait a second each (as held-back
//    prints and calls waiting for a place on a database do), while another device calls a probe
//    every 10 ms on a kept-alive connection of its own. Target: its p99 under 50 ms.
//
//   rest_bench [--seconds S (2)] [--rounds R (5)] [--clients N (64)] [--idle N (1000)]
//              [--busy N (16)] [--waiting N (64)]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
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
#include <Poco/ThreadPool.h>

#include "linea_ordenes.h"
#include "rondas.h"
#include "support/conexion_desde.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/rest/server.h"
#include "platform/rest/session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreads = 128;  // worker threads of the bare server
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
using testing_support::ConnectFrom;

class Client {
 public:
  Client(uint16_t port, std::string request, const std::string& from = "127.0.0.1")
      : fd_(ConnectFrom(port, from)), request_(std::move(request)) {
    if (fd_ < 0) throw std::runtime_error("cannot connect");
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and reads one whole reply; returns its head.
  std::string RoundTrip() {
    for (size_t at = 0; at < request_.size();) {
      const ssize_t n = ::send(fd_, request_.data() + at, request_.size() - at, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("connection closed");
      at += static_cast<size_t>(n);
    }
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
      char chunk[16384];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) throw std::runtime_error("connection closed");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string request_;
  std::string buffer_;
};

std::string RequestFor(const std::string& method, const std::string& session_id, bool gzip = false) {
  return "GET /datasnap/rest/TMesavantServerMethods/" + method + " HTTP/1.1\r\n"
         "Host: 127.0.0.1\r\n"
         "Connection: keep-alive\r\n" +
         std::string(gzip ? "Accept-Encoding: gzip\r\n" : "") + "Pragma: dssession=" + session_id + "\r\n\r\n";
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p))];
}

struct Result {
  double rps;
  double p50_us;
  double p99_us;
};

Result Load(uint16_t port, const std::string& request, int clients, double seconds) {
  std::atomic<bool> measuring{false}, stop{false};
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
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
          mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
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
  std::vector<double> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  return {static_cast<double>(all.size()) / elapsed, Percentile(all, 0.5), Percentile(all, 0.99)};
}

// The second phase: the probe's times (milliseconds) while the server is held as the header says.
std::vector<double> AnotherDevice(uint16_t port, const std::string& session_id, int idle, int busy, int waiting,
                                  double seconds) {
  std::vector<int> quiet;
  for (int i = 0; i < idle; ++i) {
    const int fd = ConnectFrom(port, "127.0.2." + std::to_string(1 + i % 25));
    if (fd < 0) continue;
    if (i % 2) {
      const std::string head = "GET /datasnap/rest/TMesavantServerMethods/Ping HTTP/1.1\r\nX-Slow: 1\r\n";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    }
    quiet.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> calls{0}, failures{0};
  std::vector<std::thread> senders;
  auto send_back_to_back = [&](const std::string& request, const std::string& from) {
    while (!stop.load()) {
      try {
        Client c(port, request, from);
        while (!stop.load()) {
          c.RoundTrip();
          ++calls;
        }
      } catch (const std::exception&) {
        ++failures;
        bench_support::Esperar(0.01);
      }
    }
  };
  for (int i = 0; i < busy; ++i)
    senders.emplace_back(send_back_to_back, RequestFor("Work", session_id, true), "127.0.3." + std::to_string(1 + i));
  for (int i = 0; i < waiting; ++i)
    senders.emplace_back(send_back_to_back, RequestFor("Wait", session_id), "127.0.4." + std::to_string(1 + i));
  std::thread trickle([&] {
    while (!stop.load() && bench_support::Esperar(0.2))
      for (size_t k = 1; k < quiet.size(); k += 2) ::send(quiet[k], "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
  });
  bench_support::Esperar(0.5);  // everyone under way
  std::vector<double> times;
  {
    Client device(port, RequestFor("Ping", session_id), "127.0.5.1");
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && !bench_support::Parado()) {
      const auto t0 = Clock::now();
      device.RoundTrip();
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  stop = true;
  trickle.join();
  for (auto& t : senders) t.join();
  for (int fd : quiet) ::close(fd);
  std::printf("another device: %zu calls while %zu idle sockets were open and %d busy and %d waiting devices made "
              "%ld calls (%ld connections failed)\n",
              times.size(), quiet.size(), busy, waiting, calls.load(), failures.load());
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  double seconds = 2.0;
  int rounds = 5, clients = 64, idle = 1000, busy = 16, waiting = 64;
  bench_support::LineaOrdenes(
      "rest_bench: requests per second of a trivial published method against a bare Poco handler answering\n"
      "the same bytes, and another device's calls among idle sockets, busy and waiting devices.")
      .Numero("--seconds", seconds, "seconds per measure")
      .Entero("--rounds", rounds, "rounds of the bare handler and the REST layer")
      .Entero("--clients", clients, "keep-alive clients at once")
      .Entero("--idle", idle, "idle sockets open while another device calls")
      .Entero("--busy", busy, "devices sending calls that work, back to back")
      .Entero("--waiting", waiting, "devices sending calls that wait a second, back to back")
      .Leer(argc, argv);
  clients = std::max(1, clients);
  rounds = std::max(1, rounds);

  rest::MethodTable table("TMesavantServerMethods");
  table.Add("Ping", {}, rest::Kind::Text, [](rest::Call& c) { c.ReturnText("pong"); });
  table.Add("Work", {}, rest::Kind::Text, [](rest::Call& c) {
    std::string text;
    for (int i = 0; text.size() < 20'000; ++i) text += "línea " + std::to_string(i * 7919 % 10007) + "; ";
    c.ReturnText(std::move(text));
  });
  table.Add("Wait", {}, rest::Kind::Text, [](rest::Call& c) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    c.ReturnText("waited");
  });
  rest::SessionManager sessions;
  rest::ServerSettings settings;
  settings.ip = "127.0.0.1";
  settings.port = 0;
  // The clients all come from one address; the connections of a round may still be closing when
  // the next round opens its own.
  settings.max_connections_per_address = 2 * clients + 1;
  rest::Server server(settings, table, sessions);
  server.Start();

  // Each device keeps one session; the clients share one here, which is the harder case for
  // the session store's locks.
  std::string session_id;
  {
    Client probe(server.port(), RequestFor("Ping", "none"));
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

  const std::string request = RequestFor("Ping", session_id);
  std::printf("1. dispatch: %d keep-alive clients, %.1f s per measure, GET of a method answering %s\n", clients,
              seconds, kBody.c_str());
  std::vector<double> ratios;
  const char* sinMedida = nullptr;
  for (int round = 0; round < rounds && !bench_support::Parado(); ++round) {
    const Result b = Load(socket.address().port(), request, clients, seconds);
    const Result r = Load(server.port(), request, clients, seconds);
    if (bench_support::Parado()) break;
    if (!(b.rps > 0) || !(r.rps > 0)) {
      sinMedida = "a round measured nothing";
      break;
    }
    ratios.push_back(r.rps / b.rps);
    std::printf("round %d  bare Poco handler: %9.0f req/s  p50 %7.1f us  p99 %7.1f us\n", round + 1, b.rps,
                b.p50_us, b.p99_us);
    std::printf("round %d  REST layer:        %9.0f req/s  p50 %7.1f us  p99 %7.1f us  ratio %.2f\n", round + 1,
                r.rps, r.p50_us, r.p99_us, ratios.back());
  }
  bare.stopAll(true);
  pool.joinAll();
  const double ratio = Percentile(ratios, 0.5);
  std::printf("median ratio of %zu rounds: %.2f\n", ratios.size(), ratio);

  std::printf("2. another device's probe every 10 ms for %.1f s among %d idle sockets, %d busy and %d waiting devices\n",
              2 * seconds, idle, busy, waiting);
  double p99 = 0;
  if (!bench_support::Parado()) {
    std::vector<double> times = AnotherDevice(server.port(), session_id, idle, busy, waiting, 2 * seconds);
    if (times.empty() && !sinMedida) sinMedida = "no probe of the other device ended";
    p99 = Percentile(times, 0.99);
    std::printf("another device: p50 %.1f ms  p99 %.1f ms  max %.1f ms\n", Percentile(times, 0.5), p99,
                times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
  }
  server.Stop();
  if (!sinMedida && ratios.empty()) sinMedida = bench_support::Parado() ? "stopped before a round ended" : "no round was made";
  if (!sinMedida && bench_support::Parado()) sinMedida = "stopped before the other device's probe";
  return bench_support::Veredicto(
      "target: the REST layer at least as fast as a bare Poco handler and another device under 50 ms among idle, "
      "busy and waiting ones",
      bench_support::Texto("median ratio %.2f, p99 %.1f ms", ratio, p99), sinMedida, ratio >= 1 && p99 < 50);
}
