// The service's one process-wide data module: who the program is and where everything lives
// (data folder, service ini, log, device registry), the till product's configuration, the
// system database, and the shared services of every call: the log writer, the change notices
// to the devices, the scheduled stops and memory watch.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/version.h"
#include "platform/db/database.h"

class IniFile;
class ServiceLog;
class DeviceNotices;
class ServiceHealth;
class ServiceControl;
class TConfigFile;
class TConfigStorage;
class TAppVersionInfo;
class TMesavantSessionData;
class Notifier;
namespace db {
class Query;
}
namespace rest {
class SessionManager;
}

class TMesavantServerData {
 public:
  struct Options {
    // Folder of the running program; the till program's version file lies beside it.
    std::filesystem::path executableFolder;
    // Stops and restarts go through it. REQUIRES: outlives the module.
    ServiceControl* control = nullptr;
    // The HTTP sessions, whose remote addresses receive the change notices. May be null.
    rest::SessionManager* sessions = nullptr;
    uint16_t noticePort = 18083;
    // The console's copy runs no timers, writes no start record and probes nothing.
    bool console = false;
    // Start the memory watch and the hourly stop check.
    bool startTimers = true;
  };

  explicit TMesavantServerData(Options options);
  ~TMesavantServerData();
  TMesavantServerData(const TMesavantServerData&) = delete;
  TMesavantServerData& operator=(const TMesavantServerData&) = delete;

  // The module in force (the latest one made); null before the first.
  static TMesavantServerData* Instance();

  // Reads the service settings and probes the system database.
  void LoadConfig();

  // Opens the system database; the connection name stays empty when that fails, and the reason is
  // logged. Never throws. REQUIRES: the caller holds SystemDBMutex() from here to Disconnect.
  bool ConnectSystemDB();
  void DisconnectSystemDB();
  // Whether the last attempt reached the system database (its connection name is not empty).
  bool SystemDBReachable() const;
  std::string SystemDBConnectionName() const;
  // The open system database and its option store. REQUIRES: connected, lock held.
  db::Database& SystemDB();
  TConfigStorage& APPStorage();
  // Serialises the uses of the shared system-database connection between threads.
  std::recursive_mutex& SystemDBMutex() const { return systemMutex_; }
  // The name of the system database for the configured host, port and folder.
  std::string SystemDBName() const;

  // The log writer of every part of the service. Never throws.
  void WriteLog(int level, std::string_view category, std::string_view message) noexcept;
  ServiceLog* Log() const { return log_.get(); }
  // Records a user operation as a LOG row of the caller's working database when the session's
  // options ask for it ("LOG_ENABLED" "S", operation in "LOG_OPER", object in "LOG_OBJ"), in a
  // transaction of its own. Never throws; a failure leaves no row and no trace.
  void WriteOperationLog(const std::string& login, const std::string& terminal, const std::string& operacion,
                         const std::string& objeto, const std::string& descripcion, bool visible,
                         TMesavantSessionData& sesion) noexcept;

  // Change notices (registration per working database, the UDP sender).
  void RegisterDBEvents(const db::ConnectionSettings& workingDatabase) noexcept;
  void SendNotification(std::string_view text) noexcept;
  DeviceNotices& Notices() { return *notices_; }
  ServiceHealth& Health() { return *health_; }

  // Firebird login for the databases this service opens (service ini "Firebird"/"User" and
  // "Password", defaulting to the till product's built-in login).
  db::ConnectionSettings Credentials(const std::string& database) const;

  IniFile* ServiceIni() const { return serviceIni_.get(); }
  TConfigFile* TillConfig() const { return tillConfig_.get(); }
  bool TillProgramExists() const { return tillProgramExists_; }

  std::string ProductCode = "KSRV";
  std::string ProductDescription = "Mesavant Server - Telecomandas para Cartova";
  std::string TillProductCode;
  std::string TillProductName = "Cartova";
  TVersion OwnVersion;
  TVersion TillVersion;
  std::string TillProgramFile;
  std::string DataFolder;
  std::string LogFolder;
  std::string LogFileName;
  std::string OrdConfigFolder;
  std::string DeviceRegistryFileName;
  uint32_t MemoryLimitKB = 500 * 1000;
  uint32_t FreeMemoryMinKB = 100000;
  int RebootHora = 0;
  std::string RebootHoraStr;
  int RebootCada = 0;
  int TipoGuardian = 0;
  bool EnvioMonitores = false;
  bool LogDebug = false;
  std::string SystemDBHost;
  std::string SystemDBPath;
  int SystemDBPort = 3050;
  std::atomic<int> ConnectionAttempts{0};
  std::atomic<bool> Printing{false};

  static constexpr const char* kSystemDBFile = "CARTOVA.SISTEMA.FDB";
  static constexpr const char* kTillProgram = "Brisomel.exe";

 private:
  void ReadVersions();
  Options options_;
  std::unique_ptr<IniFile> serviceIni_;
  std::unique_ptr<ServiceLog> log_;
  std::unique_ptr<TConfigFile> tillConfig_;
  std::unique_ptr<DeviceNotices> notices_;
  std::unique_ptr<ServiceHealth> health_;
  std::unique_ptr<Notifier> notifier_;
  bool tillProgramExists_ = false;

  mutable std::recursive_mutex systemMutex_;
  std::string systemConnectionName_;  // empty when the system database could not be reached
  std::unique_ptr<db::Database> systemDB_;
  std::unique_ptr<TConfigStorage> appStorage_;
};
