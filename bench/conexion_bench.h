// A handheld device's connection as the benchmarks drive it: one keep-alive HTTP connection that
// posts a method's arguments and keeps the session id the server hands out; many devices run at
// once for a while, with the times of each call; and the percentiles they print.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include "linea_ordenes.h"
#include "platform/rest/router.h"

namespace bench_support {

// Sends and reads whole buffers on a socket with a receive time-out; false when the peer closed,
// reset or said nothing in time.
inline bool EnviarTodo(int fd, const std::string& bytes) {
  size_t hecho = 0;
  while (hecho < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + hecho, bytes.size() - hecho, MSG_NOSIGNAL);
    if (n <= 0) return false;
    hecho += static_cast<size_t>(n);
  }
  return true;
}

// A TCP connection to 127.0.0.1:`port` from `origen` (a loopback address; empty for the
// system's choice): the descriptor, or -1.
inline int Conectar(uint16_t port, const std::string& origen = {}, int esperaMs = 30000) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!origen.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, origen.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in servidor{};
  servidor.sin_family = AF_INET;
  servidor.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &servidor.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&servidor), sizeof servidor) != 0) {
    ::close(fd);
    return -1;
  }
  const int uno = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
  timeval tv{esperaMs / 1000, (esperaMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Receives what the peer sent into `trozo`, as recv does, waiting at most `espera` in all; a stop
// of the benchmark ends the wait within a tenth of a second (-1), so that no reply still awaited
// holds the stop up. `fd` must have been made by Conectar with a wait of 100 ms.
inline ssize_t Recibir(int fd, char* trozo, size_t largo, std::chrono::seconds espera = std::chrono::seconds(30)) {
  const auto fin = std::chrono::steady_clock::now() + espera;
  for (;;) {
    const ssize_t n = ::recv(fd, trozo, largo, 0);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    if (Parado() || std::chrono::steady_clock::now() >= fin) return -1;
  }
}

// Device d's own loopback address, 127.0.<1 + d / 250>.<1 + d % 250>: many devices come from as
// many hosts, as a restaurant's handhelds do, and no one address holds more than the server lets it.
inline std::string Origen(int d) { return "127.0." + std::to_string(1 + d / 250) + "." + std::to_string(1 + d % 250); }

class ConexionBench {
 public:
  // From `origen` (a loopback address such as "127.0.0.7", so that many devices come from as
  // many hosts), or from the system's choice when empty.
  explicit ConexionBench(uint16_t port, std::string origen = {}) : port_(port), origen_(std::move(origen)) {}
  ~ConexionBench() { Cerrar(); }
  ConexionBench(const ConexionBench&) = delete;
  ConexionBench& operator=(const ConexionBench&) = delete;

  // How long a reply is waited for (30 s unless said): a patient device waits out a queue.
  void Esperar(std::chrono::seconds espera) { espera_ = espera; }

  // The reply's body; empty when the exchange failed (the connection is then made again).
  std::string Post(const std::string& method, const std::string& arguments) {
    int status = 0;
    std::string body = Exchange("POST", "/datasnap/rest/TMesavantServerMethods/" + method, arguments, status);
    return status == 0 ? std::string() : body;
  }

  // One exchange: the reply's status (0 when the exchange failed) and body.
  std::string Exchange(const std::string& verb, const std::string& target, const std::string& body, int& status) {
    status = 0;
    // The server ends a connection left idle past its keep-alive time (5 s); a device idle that
    // long connects again, as a handheld does, instead of posting into a closed connection.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ > std::chrono::seconds(4)) Cerrar();
    last_ = now;
    if (fd_ < 0) fd_ = Conectar(port_, origen_, 100);
    if (fd_ < 0) return {};
    std::string request = verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n";
    if (!session_.empty()) request += "Pragma: dssession=" + session_ + "\r\n";
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    std::string reply;
    if (!EnviarTodo(fd_, request) || !Leer(status, reply)) {
      Cerrar();
      status = 0;
      return {};
    }
    return reply;
  }

 private:
  void Cerrar() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
  }

  // Reads one reply sent with a Content-Length.
  bool Leer(int& status, std::string& body) {
    char trozo[65536];
    size_t fin = std::string::npos;
    while ((fin = buffer_.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = Recibir(fd_, trozo, sizeof trozo, espera_);
      if (n <= 0) return false;
      buffer_.append(trozo, static_cast<size_t>(n));
    }
    const std::string cabeza = buffer_.substr(0, fin);
    if (cabeza.size() < 12) return false;
    status = std::atoi(cabeza.c_str() + 9);
    size_t longitud = 0;
    for (size_t at = 0; (at = cabeza.find("\r\n", at)) != std::string::npos;) {
      at += 2;
      if (strncasecmp(cabeza.c_str() + at, "Content-Length:", 15) == 0) longitud = std::strtoul(cabeza.c_str() + at + 15, nullptr, 10);
      else if (strncasecmp(cabeza.c_str() + at, "Pragma:", 7) == 0) {
        // The view points into the head itself, which outlives it (a view of a temporary
        // substring would dangle, and the device would send back a garbled id).
        const std::string_view linea = std::string_view(cabeza).substr(at + 7, cabeza.find("\r\n", at) - at - 7);
        const std::string_view id = rest::SessionIdOf(linea);
        if (!id.empty()) session_ = std::string(id);
      }
    }
    const bool cierra = cabeza.find("Connection: close") != std::string::npos ||
                        cabeza.find("connection: close") != std::string::npos;
    while (buffer_.size() < fin + 4 + longitud) {
      const ssize_t n = Recibir(fd_, trozo, sizeof trozo, espera_);
      if (n <= 0) return false;
      buffer_.append(trozo, static_cast<size_t>(n));
    }
    body = buffer_.substr(fin + 4, longitud);
    buffer_.erase(0, fin + 4 + longitud);
    if (cierra) Cerrar();
    return true;
  }

  uint16_t port_;
  std::string origen_;
  std::chrono::seconds espera_{30};
  int fd_ = -1;
  std::string buffer_;
  std::string session_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// A device's pace. Back to back, every device is always waiting for a reply, so a call's time is
// the whole queue's; a restaurant's devices are mostly idle between a waiter's taps. When a run
// offers a set number of roads per second in all, each device starts a road every
// devices / rate seconds, from a phase of its own; a road that ends late starts the next one at
// once, and the starts it missed are not made up. Rate 0: back to back.
class Ritmo {
 public:
  using Clock = std::chrono::steady_clock;

  Ritmo(double rate, int devices, int device) {
    if (rate <= 0) return;
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(devices / rate));
    const double phase = std::fmod(device * 0.6180339887, 1.0);  // spread evenly over the period
    next_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(period_ * phase);
  }

  // Waits for this device's next start; false when `stop` came first.
  bool Esperar(const std::atomic<bool>& stop) {
    if (period_ == Clock::duration::zero()) return !stop.load(std::memory_order_relaxed);
    for (Clock::time_point now = Clock::now(); now < next_; now = Clock::now()) {
      if (stop.load(std::memory_order_relaxed)) return false;
      std::this_thread::sleep_for(std::min<Clock::duration>(next_ - now, std::chrono::milliseconds(50)));
    }
    next_ = std::max(next_ + period_, Clock::now());
    return !stop.load(std::memory_order_relaxed);
  }

 private:
  Clock::duration period_{};
  Clock::time_point next_;
};

// Why a call's reply is a failure, or empty when it is not: no reply at all, the server's error,
// or the error text a method answers last (every call of the roads answers an empty one).
inline std::string MotivoFallo(const std::string& call, const std::string& body) {
  if (body.empty()) return call + ": no reply (the connection failed or timed out)";
  rapidjson::Document reply;
  reply.Parse(body.c_str());
  if (reply.HasParseError() || !reply.IsObject()) return call + ": a reply that is not JSON: " + body.substr(0, 80);
  if (reply.HasMember("error") && reply["error"].IsString()) return call + ": " + reply["error"].GetString();
  if (!reply.HasMember("result") || !reply["result"].IsArray() || reply["result"].Empty())
    return call + ": a reply without a result: " + body.substr(0, 80);
  const rapidjson::Value& last = reply["result"][reply["result"].Size() - 1];
  if (!last.IsString()) return call + ": a reply without its error text: " + body.substr(0, 80);
  if (last.GetStringLength() > 0) return call + ": " + last.GetString();
  return {};
}

// What a run measured: each call's times in microseconds, the roads done and failed (with the
// failed calls' reasons), and how long it took. A run with a measuring window (RunVentana) keeps
// only what ended inside it, and also counts the calls (or steps) that ended there.
struct Result {
  using Clock = std::chrono::steady_clock;
  explicit Result(int calls = 0) : times(static_cast<size_t>(calls)) {}
  std::vector<std::vector<double>> times;
  long roads = 0;
  long failed = 0;
  long llamadas = 0;  // calls or steps ended inside the window
  Fallos fallos;
  double seconds = 0;
  Clock::time_point desde{}, hasta = Clock::time_point::max();
  // Whether something that ended at `t` is measured.
  bool Dentro(Clock::time_point t) const { return t >= desde && t <= hasta; }
  bool Dentro() const { return Dentro(Clock::now()); }
  // Adds what `otro` measured (of as many calls) to this one: the threads of a run, or the rounds
  // of a benchmark.
  void Sumar(const Result& otro) {
    roads += otro.roads;
    failed += otro.failed;
    llamadas += otro.llamadas;
    seconds += otro.seconds;
    fallos.Sumar(otro.fallos);
    for (size_t c = 0; c < times.size() && c < otro.times.size(); ++c)
      times[c].insert(times[c].end(), otro.times[c].begin(), otro.times[c].end());
  }
};

// `devices` threads run `road` (thread index, its Result, the stop flag) for `seconds`, or until
// the benchmark is stopped; their results added up.
template <class Road>
Result Run(int calls, int devices, double seconds, Road road) {
  std::vector<Result> parts(static_cast<size_t>(devices), Result(calls));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int d = 0; d < devices; ++d) threads.emplace_back([&, d] { road(d, parts[d], stop); });
  Esperar(seconds);
  stop = true;
  for (auto& t : threads) t.join();
  Result all(calls);
  all.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const Result& p : parts) all.Sumar(p);
  return all;
}

// `devices` threads run `road` as Run does, for `warmup` and then `seconds`, without a pause
// between the two; only what ends inside the measured `seconds` counts. The threads start one
// after another, evenly over the warm-up: a server that serves its calls in arrival order keeps
// devices that all began at one instant in step for good (every device makes the same call in the
// same round, and every road ends in the same round), which no restaurant's devices do, and which
// makes a count of whole roads in a window jump by all the devices at once.
template <class Road>
Result RunVentana(int calls, int devices, double warmup, double seconds, Road road) {
  using Clock = std::chrono::steady_clock;
  std::vector<Result> parts(static_cast<size_t>(devices), Result(calls));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto desde = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
  const auto hasta = desde + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (Result& p : parts) {
    p.desde = desde;
    p.hasta = hasta;
  }
  for (int d = 0; d < devices; ++d)
    threads.emplace_back([&, d] {
      const auto mio = start + (desde - start) * d / devices;
      while (Clock::now() < mio && !stop.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::min<Clock::duration>(mio - Clock::now(), std::chrono::milliseconds(20)));
      if (!stop.load(std::memory_order_relaxed)) road(d, parts[d], stop);
    });
  Esperar(warmup + seconds);
  const auto fin = std::min(Clock::now(), hasta);
  stop = true;
  for (auto& t : threads) t.join();
  Result all(calls);
  all.desde = desde;
  all.hasta = hasta;
  all.seconds = std::max(0.0, std::chrono::duration<double>(fin - desde).count());
  for (const Result& p : parts) all.Sumar(p);
  return all;
}

// The `p` percentile (0..1) of times in microseconds, in milliseconds; 0 for none.
inline double Percentil(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i] / 1000.0;
}

}  // namespace bench_support
