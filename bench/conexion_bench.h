// A handheld device's connection as the benchmarks drive it: one keep-alive HTTP connection that
// posts a method's arguments and keeps the session id the server hands out; many devices run at
// once for a while, with the times of each call; and the percentiles they print.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <rapidjson/document.h>

#include "linea_ordenes.h"
#include "platform/rest/router.h"

namespace bench_support {

class ConexionBench {
 public:
  explicit ConexionBench(uint16_t port) : http_("127.0.0.1", port) { http_.setKeepAlive(true); }

  // The reply's body; empty when the exchange failed (the connection is then made again).
  std::string Post(const std::string& method, const std::string& arguments) {
    // The server ends a connection left idle past its keep-alive time (5 s); a device idle that
    // long connects again, as a handheld does, instead of posting into a closed connection.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ > std::chrono::seconds(4)) http_.reset();
    last_ = now;
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/datasnap/rest/TMesavantServerMethods/" + method,
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    request.setKeepAlive(true);
    if (!session_.empty()) request.set("Pragma", "dssession=" + session_);
    request.setContentType("application/json");
    request.setContentLength(static_cast<std::streamsize>(arguments.size()));
    try {
      http_.sendRequest(request) << arguments;
      Poco::Net::HTTPResponse response;
      std::istream& in = http_.receiveResponse(response);
      std::ostringstream body;
      Poco::StreamCopier::copyStream(in, body);
      if (response.has("Pragma")) {
        const std::string_view id = rest::SessionIdOf(response.get("Pragma"));
        if (!id.empty()) session_ = std::string(id);
      }
      return body.str();
    } catch (const std::exception&) {
      http_.reset();
      return {};
    }
  }

 private:
  Poco::Net::HTTPClientSession http_;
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
// failed calls' reasons), and how long it took.
struct Result {
  explicit Result(int calls = 0) : times(static_cast<size_t>(calls)) {}
  std::vector<std::vector<double>> times;
  long roads = 0;
  long failed = 0;
  Fallos fallos;
  double seconds = 0;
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
  for (Result& p : parts) {
    all.roads += p.roads;
    all.failed += p.failed;
    all.fallos.Sumar(p.fallos);
    for (int c = 0; c < calls; ++c) all.times[c].insert(all.times[c].end(), p.times[c].begin(), p.times[c].end());
  }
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
