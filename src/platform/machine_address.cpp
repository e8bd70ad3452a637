#include "platform/machine_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/text.h"

namespace net {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Closes the socket on every way out.
struct Socket {
  int fd;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string MachineAddress() {
  // The interface list of an IPv4 socket: it needs no netlink socket, which the service's unit
  // does not allow, and lists the interfaces in the system's order with their IPv4 addresses.
  const Socket s{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return kLoopback;
  std::vector<ifreq> requests(64);
  ifconf list{};
  for (;;) {
    list.ifc_len = static_cast<int>(requests.size() * sizeof(ifreq));
    list.ifc_req = requests.data();
    if (::ioctl(s.fd, SIOCGIFCONF, &list) != 0) return kLoopback;
    // A full buffer may have cut the list short.
    if (static_cast<size_t>(list.ifc_len) < requests.size() * sizeof(ifreq) || requests.size() >= 4096) break;
    requests.resize(requests.size() * 2);
  }
  const size_t count = static_cast<size_t>(list.ifc_len) / sizeof(ifreq);
  for (size_t i = 0; i < count; ++i) {
    const ifreq& found = requests[i];
    if (found.ifr_addr.sa_family != AF_INET) continue;
    ifreq flags{};
    std::memcpy(flags.ifr_name, found.ifr_name, IFNAMSIZ);
    if (::ioctl(s.fd, SIOCGIFFLAGS, &flags) != 0) continue;
    const auto f = flags.ifr_flags;
    if (!(f & IFF_UP) || !(f & IFF_RUNNING) || (f & IFF_LOOPBACK)) continue;
    sockaddr_in address{};
    std::memcpy(&address, &found.ifr_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return text;
  }
  return kLoopback;
}

bool IsAutoAddress(std::string_view setting) {
  return text::SameText(std::string(text::Trim(setting, text::Blanks::Control)), "auto");
}

std::string AddressOf(const std::string& setting, const std::function<std::string()>& machine) {
  return IsAutoAddress(setting) ? machine() : setting;
}

}  // namespace net
