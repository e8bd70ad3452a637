#include "service/device_notices.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "platform/db/database.h"
#include "platform/db/event_listener.h"

DeviceNotices::DeviceNotices(LogWriter log, SessionAddresses sessions, HttpIpSource httpIp, uint16_t port,
                             std::chrono::milliseconds listenerCheck)
    : log_(std::move(log)),
      sessions_(std::move(sessions)),
      httpIp_(std::move(httpIp)),
      port_(port),
      listenerCheck_(listenerCheck) {}

DeviceNotices::~DeviceNotices() {
  std::map<std::string, Listener> ending;
  {
    std::lock_guard lock(listenersMutex_);
    ending.swap(listeners_);
    order_.clear();
  }
  ending.clear();  // each listener waits for an alert it is handling
}

void DeviceNotices::Log(int level, std::string_view category, std::string_view message) noexcept {
  try {
    if (log_) log_(level, category, message);
  } catch (...) {
  }
}

std::string DeviceNotices::ListenerName(std::string_view connectionName) {
  const size_t cut = connectionName.find_last_of("\\/:");
  const std::string_view file = cut == std::string_view::npos ? connectionName : connectionName.substr(cut + 1);
  std::string name = "IBEvent_";
  for (char c : file)
    if (c != ' ' && c != '.') name += c;
  return name;
}

std::vector<std::string> DeviceNotices::Listeners() const {
  std::lock_guard lock(listenersMutex_);
  std::vector<std::string> names;
  for (const std::string& key : order_) names.push_back(listeners_.at(key).name);
  return names;
}

void DeviceNotices::RegisterDBEvents(const db::ConnectionSettings& workingDatabase) noexcept {
  try {
    // Keyed by the whole connection string: two databases with the same file name in
    // different folders or on different servers each get their own listener.
    std::lock_guard lock(listenersMutex_);
    const auto found = listeners_.find(workingDatabase.database);
    if (found != listeners_.end() && found->second.events->Registered()) return;
    // A new listener, or one in place of a listener whose attachment was lost; when the
    // database does not answer yet, the lost one stays and keeps trying by itself.
    auto events = std::make_unique<db::EventListener>(
        workingDatabase, std::vector<std::string>{kTicketsEvent, kComandasEvent},
        [this](const std::string& name, int) { OnEventAlert(name); }, listenerCheck_);
    if (found != listeners_.end()) {
      found->second.events = std::move(events);
      return;
    }
    listeners_.emplace(workingDatabase.database, Listener{ListenerName(workingDatabase.database), std::move(events)});
    order_.push_back(workingDatabase.database);
  } catch (const std::exception& e) {
    Log(kLogWarning, "Sistema",
        std::string("No se ha podido registrar la BBDD para la recepción de eventos. ") + e.what());
  } catch (...) {
    Log(kLogWarning, "Sistema", "No se ha podido registrar la BBDD para la recepción de eventos. ");
  }
}

void DeviceNotices::OnEventAlert(std::string_view eventName) noexcept {
  // One alert gives one notice, however many times the event was posted.
  if (eventName == kTicketsEvent)
    SendNotification("BM_TICKETS_CHANGE");
  else if (eventName == kComandasEvent)
    SendNotification("BM_COMANDAS_CHANGE");
}

std::vector<std::string> DeviceNotices::Recipients() const {
  std::string httpIp = "127.0.0.1";
  std::vector<std::string> addresses;
  try {
    if (httpIp_) httpIp = httpIp_();
  } catch (...) {
  }
  try {
    if (sessions_) addresses = sessions_();
  } catch (...) {
    addresses.clear();  // the session list could not be read: nobody to send to this round
  }
  // Each address once, in the order of its first session: a busy evening keeps hundreds of
  // sessions from as many devices, and a notice goes out at every change of a parked ticket.
  std::vector<std::string> out;
  std::unordered_set<std::string_view> vistas;
  vistas.reserve(addresses.size());
  for (const std::string& a : addresses) {
    // A session that never served a request has no address: there is nobody to reach there.
    if (a.empty() || a == httpIp) continue;
    if (vistas.insert(a).second) out.push_back(a);
  }
  return out;
}

void DeviceNotices::SendNotification(std::string_view text) noexcept {
  // One record per notice, however many devices it reached: a busy evening sends hundreds of
  // notices an hour, and a record per address would fill the log in less than an hour.
  size_t sent = 0;
  auto record = [&] {
    if (sent > 0)
      Log(kLogInformation, "Sistema",
          "Mensaje enviado a " + std::to_string(sent) + (sent == 1 ? " ip" : " ips"));
  };
  try {
    std::lock_guard lock(sendMutex_);
    const std::vector<std::string> recipients = Recipients();
    if (recipients.empty()) return;
    // Sockets made for this send only, one per address family in use.
    std::optional<Poco::Net::DatagramSocket> v4, v6;
    for (const std::string& address : recipients) {
      const Poco::Net::IPAddress ip(address);  // throws for a text that is no address
      std::optional<Poco::Net::DatagramSocket>& socket = ip.family() == Poco::Net::IPAddress::IPv6 ? v6 : v4;
      if (!socket) {
        socket.emplace(ip.family());
        socket->setBroadcast(true);
      }
      socket->sendTo(text.data(), static_cast<int>(text.size()), Poco::Net::SocketAddress(ip, port_));
      ++sent;
    }
  } catch (...) {
    // A device that misses a notice catches up at its next fetch.
  }
  record();
}
