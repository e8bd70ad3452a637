// Change notices to the handheld devices: the working databases post TICKET_APARC_CHANGES and
// COMANDA_CHANGES when parked tickets or kitchen orders change; each alert becomes a short UDP
// datagram ("BM_TICKETS_CHANGE", "BM_COMANDAS_CHANGE") sent once to every device address of the
// open HTTP sessions, and the devices then fetch fresh data. The test notice ("MSG_TEST") and
// the serving robot's notices ("MSG_BELLABOT_" + its JSON) take the same road. Nothing answers.
//
// The data module owns one DeviceNotices. Registration and sending may be called from any
// thread; both are serialised.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_log.h"

namespace db {
struct ConnectionSettings;
class EventListener;
}  // namespace db

class DeviceNotices {
 public:
  static constexpr uint16_t kDefaultPort = 18083;
  static constexpr const char* kTicketsEvent = "TICKET_APARC_CHANGES";
  static constexpr const char* kComandasEvent = "COMANDA_CHANGES";

  // The "RemoteIP" of every open HTTP session, in the order the sessions are listed (repeats
  // and empty values included).
  using SessionAddresses = std::function<std::vector<std::string>()>;
  // The address of the service ini's "DataSnap Server"/"HttpIp" (default "127.0.0.1"; "auto" is
  // the machine's address), read at each send.
  using HttpIpSource = std::function<std::string()>;

  // `log` and the sources must stay callable while this object lives. A listener checks its
  // attachment, and tries to attach again once it is lost, every `listenerCheck`.
  DeviceNotices(LogWriter log, SessionAddresses sessions, HttpIpSource httpIp = nullptr,
                uint16_t port = kDefaultPort, std::chrono::milliseconds listenerCheck = std::chrono::seconds(5));
  // Ends every listener (waiting for an alert being handled) before anything else goes.
  ~DeviceNotices();
  DeviceNotices(const DeviceNotices&) = delete;
  DeviceNotices& operator=(const DeviceNotices&) = delete;

  // Makes sure the listener of this working database exists: one per database for the life of
  // this object, on an attachment of its own. A failure is logged (level 1) and the next call
  // tries again. A listener that has lost its attachment goes on trying to register again by
  // itself, and a call made meanwhile replaces it with a new one when the database answers.
  // Never throws.
  void RegisterDBEvents(const db::ConnectionSettings& workingDatabase) noexcept;

  // The alert of every listener: "TICKET_APARC_CHANGES" sends "BM_TICKETS_CHANGE",
  // "COMANDA_CHANGES" sends "BM_COMANDAS_CHANGE"; any other name (other letter case included)
  // is ignored. Never throws.
  void OnEventAlert(std::string_view eventName) noexcept;

  // Sends `text` as one datagram to each distinct session address except HttpIp's, then writes
  // one record (level 2) with the number of addresses it went to. A sending error ends the round
  // quietly. Never throws.
  void SendNotification(std::string_view text) noexcept;

  // The recipients of a send now: distinct addresses in session order, without HttpIp's and
  // without empty ones.
  std::vector<std::string> Recipients() const;

  // The listener's name for a connection string: "IBEvent_" + its file name (after the last
  // "\", "/" or ":") with blanks and full stops removed.
  static std::string ListenerName(std::string_view connectionName);
  // Names of the listeners in place (in registration order).
  std::vector<std::string> Listeners() const;

 private:
  void Log(int level, std::string_view category, std::string_view message) noexcept;

  struct Listener {
    std::string name;
    std::unique_ptr<db::EventListener> events;
  };

  LogWriter log_;
  SessionAddresses sessions_;
  HttpIpSource httpIp_;
  uint16_t port_;
  std::chrono::milliseconds listenerCheck_;

  mutable std::mutex listenersMutex_;
  std::map<std::string, Listener> listeners_;  // by connection string
  std::vector<std::string> order_;
  std::mutex sendMutex_;
};
