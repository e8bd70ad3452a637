// A handheld device as the notice sender sees it: a UDP socket on a loopback address that
// collects every datagram reaching it.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace testing_support {

class UdpDevice {
 public:
  // Port 0 takes a free one (see port()).
  UdpDevice(const std::string& address, uint16_t port) : socket_(Poco::Net::SocketAddress(address, port), true) {
    socket_.setReceiveTimeout(Poco::Timespan(0, 50000));
  }
  uint16_t port() const { return socket_.address().port(); }
  // Waits up to `wait` for `count` datagrams, then keeps listening `settle` for extra ones.
  std::vector<std::string> Receive(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(10),
                                   std::chrono::milliseconds settle = std::chrono::milliseconds(300)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto settleUntil = std::chrono::steady_clock::time_point::max();
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (received_.size() >= count && settleUntil == std::chrono::steady_clock::time_point::max())
        settleUntil = now + settle;
      if (now > settleUntil || now > deadline) break;
      char buffer[65536];
      Poco::Net::SocketAddress from;
      try {
        const int n = socket_.receiveFrom(buffer, sizeof buffer, from);
        if (n >= 0) received_.emplace_back(buffer, static_cast<size_t>(n));
      } catch (const Poco::TimeoutException&) {
      }
    }
    return std::exchange(received_, {});
  }

 private:
  Poco::Net::DatagramSocket socket_;
  std::vector<std::string> received_;
};

}  // namespace testing_support
