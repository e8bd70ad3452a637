// The tables whose last kitchen send did not reach the kitchen (the printer failed, or the send
// was refused after its table was stored), while the service runs. Their lines stay unsent on the
// table; when another device collects the table instead of sending it again, the collection tells
// it which dishes the kitchen never got. A service that starts again knows none.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class TEnviosFallidos {
 public:
  using Clock = std::chrono::steady_clock;
  // How long and how many are remembered.
  static constexpr std::chrono::hours kDuracion{12};
  static constexpr size_t kMaximo = 50000;

  // The service's own, shared by every call. Thread-safe.
  static TEnviosFallidos& Servicio();

  // The kitchen send of the table with GUID `guid` of database `bd` failed (`fallido`), or went
  // through (which forgets an earlier failure). An empty GUID is not kept.
  void Anotar(const std::string& bd, const std::string& guid, bool fallido);
  // Whether the last send of that table failed.
  bool Fallido(const std::string& bd, const std::string& guid) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Clock::time_point> fallidos_;
};
