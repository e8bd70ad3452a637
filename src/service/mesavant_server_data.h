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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/version.h"
#include "platform/db/database.h"
#include "platform/db/pool.h"
#include "platform/report/report_engine.h"
#include "platform/memory_budget.h"
#include "service/plazas_bd.h"
#include "service/service_log.h"

class IniFile;
class DeviceNotices;
class TBloqueosAparcados;
class TRecuerdoMesas;
class TCopiasDejadas;
class ServiceHealth;
class TTareaPeriodica;
class FrenoLogin;
class CuotaSubidas;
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
// A loan of the system database for one piece of work: an attachment from the shared pool of
// attachments, and the option store of its CONFIG table, handed back when the loan ends.
// Calls hold loans of their own at the same time; nothing is serialised between them.
class TSistemaBD {
 public:
  TSistemaBD();
  ~TSistemaBD();
  TSistemaBD(TSistemaBD&&) noexcept;
  TSistemaBD& operator=(TSistemaBD&&) noexcept;

  // Whether the system database could be reached.
  explicit operator bool() const { return static_cast<bool>(db_); }
  // Throws db::Error("No hay conexión con la base de datos de sistema.") on a loan that could
  // not reach the database.
  db::Database& Database();
  // The option store, made on first use. Throws as Database().
  TConfigStorage& Storage();
  // An attachment that failed in a way that may leave it unusable is dropped, not reused.
  void MarkBroken() { db_.MarkBroken(); }

 private:
  friend class TMesavantServerData;
  db::PooledDatabase db_;
  std::unique_ptr<TConfigStorage> storage_;
};

// Why a database could not be opened, in the words an operator and a waiter read: "no existe el
// fichero", "está en uso por otro proceso", "el servidor de bases de datos no responde", "no hay
// permiso para abrir el fichero", or else the first line of the engine's own text. `name` is
// the connection name that was tried (a plain path opens a file of this machine).
std::string DescribeOpenFailure(const std::string& name, const std::exception& error);

// One working database of the system database's list, as the start-up found it.
struct WorkingDatabaseCheck {
  int id = 0;
  std::string description;
  std::string name;            // the connection name: path, or address/port:path
  std::string terminalConfig;  // the terminal settings file of its configuration prefix
  std::string problem;         // empty when it opened; DescribeOpenFailure's text otherwise
};

class TMesavantServerData {
 public:
  // Another service runs on this data folder: what() says so. The program ends with
  // kExitCarpetaEnUso.
  class CarpetaEnUso : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  // Exit status of the program refused for it (EX_TEMPFAIL of sysexits.h: the folder may be free
  // later).
  static constexpr int kExitCarpetaEnUso = 75;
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
    // Calls that work on a database at once (see TPlazasBD).
    int databaseCalls = TPlazasBD::kPorDefecto;
    // Called with each step of the start once PasoDeArranque has logged and told it; tests hold a
    // start there. Empty in the program.
    std::function<void(const std::string&)> alPasoDeArranque;
    // The program's first module, before the process attaches any database: names the embedded
    // engine's folder of this process (db::OwnEngineFolder: the unit's runtime folder, else one
    // made fresh that only this user can change, never in the data folder, which another user may
    // own) and logs it with the engine's mode, in which it holds each database it opens alone. A
    // start that cannot have such a folder fails, said in the log. The engine keeps mutexes in
    // its lock files that a process killed while holding one never frees: shared with other
    // processes (the engine's default, /tmp/firebird, is the machine's), one run killed in the
    // middle of an attach left every later attach of each of them waiting for ever. The tests
    // name their process's folder before main.
    bool ownEngineLockFolder = false;
  };

  explicit TMesavantServerData(Options options);
  ~TMesavantServerData();
  TMesavantServerData(const TMesavantServerData&) = delete;
  TMesavantServerData& operator=(const TMesavantServerData&) = delete;

  // The module in force (the latest one made); null before the first.
  static TMesavantServerData* Instance();
  // What a service's module does as the last step of its making, its store open and its settings
  // read, before any call is served: set once by the layer that owns the task (the collections
  // left to finish by a stop). Not run by the console's copy. Thread-safe.
  static void AlArrancar(std::function<void(TMesavantServerData&)> tarea);
  // What a service's module repeats on a timer of its own (TTareaPeriodica), every
  // ReintentoCobros seconds once its start is done: set once by the layer that owns the task (the
  // collections' duties still due). Not run by the console's copy nor by a module without timers.
  // Thread-safe.
  static void CadaRato(std::function<void(TMesavantServerData&)> tarea);

  // Reads the service settings and probes the system database.
  void LoadConfig();
  // A step of the service's start ("Borrando las copias de impresión de /srv/bd/CASA.FDB"): logged
  // and told to the service manager as the service's status (service_notify::StartStep), so that a
  // start that never ends says, in its log and in "systemctl status", which step it stopped in.
  // Nothing for the console's copy. Never throws.
  void PasoDeArranque(const std::string& paso) noexcept;

  // Probes the system database at start-up (and for the console): logs the attempt and its
  // outcome; the connection name stays empty when it fails. The console's copy keeps no
  // attachment afterwards, and takes a file held by another process (the service) as reached.
  // Never throws.
  bool ConnectSystemDB();
  // Whether the last attempt reached the system database (its connection name is not empty).
  bool SystemDBReachable() const;
  // Removes the print copies (TICKET_TEMP, LINEAVENTA_TEMP and their property values) that a stop
  // in the middle of a print left in the working databases listed in the system database: each
  // copy lives for one print only. Run at start, before any call can print. A database that
  // cannot be reached is logged and left as it is; one whose copies another transaction holds (a
  // stopped service's, which the engine ends later) is logged and its copies noted as left
  // behind (TCopiasDejadas), for the first prints to remove. Never throws.
  void BorrarCopiasDeImpresion() noexcept;
  // Why the last attempt on the system database failed, as its log record says it and naming the
  // database ("No existe la base de datos de sistema /srv/bd/CARTOVA.SISTEMA.FDB."); empty after
  // a success.
  std::string SystemDBProblem() const;
  std::string SystemDBConnectionName() const;
  // A loan of the system database; empty (and the reason logged) when it cannot be reached, and
  // the connection name is then empty too. Never throws.
  TSistemaBD SystemDB();
  // The name of the system database for the configured host, port and folder.
  std::string SystemDBName() const;
  // Opens every working database the system database lists (CONEXIONBD, in their order) once,
  // and says how each went. Empty when the list cannot be read. Never throws.
  std::vector<WorkingDatabaseCheck> CheckWorkingDatabases();

  // The log writer of every part of the service. Never throws.
  void WriteLog(LogLevel level, std::string_view category, std::string_view message) noexcept;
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
  // The brake on password guessing of the logins of this service.
  FrenoLogin& Logins() { return *logins_; }
  // What each device may keep of its uploaded configurations in OrdConfigFolder.
  CuotaSubidas& Subidas() { return *subidas_; }
  // The tables that devices hold open; how long a hold lasts is the service ini's
  // "DataSnap Server"/"TicketLockTimeout" (milliseconds, 30 minutes when not set).
  TBloqueosAparcados& Bloqueos() { return *bloqueos_; }
  // What the service remembers of its tables across a restart (holds, tables merged or
  // cancelled, failed kitchen sends, parts collected), in the data folder's store kRecuerdoMesas,
  // opened once the service holds the folder (files::FolderLock on the folder itself, taken at the
  // start and held to the exit, the holder's process id written in kBloqueoCarpeta for the
  // message; a start that finds it held throws CarpetaEnUso). A start retry's fresh module
  // shares the running one's hold and store. The console, which never holds the folder, has no
  // store: its notes and reads are refused (TRecuerdoMesas::SinAlmacen). Handed to each call's
  // session data (TMesavantSessionData::Recuerdo), and through it to the engine.
  TRecuerdoMesas& Recuerdo() { return *recuerdo_; }
  static constexpr const char* kRecuerdoMesas = "mesas.db";
  // The print copies that could not be removed yet (TCopiasDejadas), while this module lives.
  TCopiasDejadas& CopiasDejadas() { return *copiasDejadas_; }
  static constexpr const char* kBloqueoCarpeta = "servicio.lock";
  // The places of the calls that work on a database at once.
  TPlazasBD& PlazasBD() { return *plazasBD_; }

  // Firebird login for the databases this service opens (service ini "Firebird"/"User" and
  // "Password", defaulting to the till product's built-in login).
  db::ConnectionSettings Credentials(const std::string& database) const;

  // The report engine every print goes through, made by LoadConfig from the service ini:
  // "Impresion"/"CarpetaFormatos" is the report folder (default: "Formatos" in the data folder),
  // "Impresion"/"CarpetaSpool", when set, a folder that takes every job as a file instead of the
  // CUPS queues; relative folders lie in the data folder. "Impresion"/"PaginaCodigos" is the
  // code page the printers are told to use and the jobs' text is written in (858, 850, 437,
  // 1252 or UTF-8; default 858, the one with the euro sign and Spanish letters that receipt
  // printers carry). A call keeps the engine it took even when a reload replaces it. Never null.
  std::shared_ptr<report::ReportEngine> Reports() const;
  // The settings the engine of Reports() was made with.
  report::TemplateReportEngine::Settings ReportSettings() const;

  IniFile* ServiceIni() const { return serviceIni_.get(); }
  // The till product's settings file (its "Sistema" section names the system database).
  std::string TillConfigFileName() const;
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
  // Kitchen-family prints that found the flag set and waited, since the start: what a look at the
  // service's load can tell apart from the time of the print itself.
  std::atomic<long> PrintsDelayed{0};
  // Seconds between the timer's retries of what is still due (service ini "Cobros"/"Reintento",
  // default 60; 0 retries nothing: only a repeat or a start does).
  std::atomic<int> ReintentoCobros{60};

  static constexpr const char* kSystemDBFile = "CARTOVA.SISTEMA.FDB";
  static constexpr const char* kTillProgram = "Brisomel.exe";

 private:
  // Notes every print copy of working database `base` as left behind (TCopiasDejadas).
  void AnotarCopiasDejadas(const std::string& base) noexcept;
  void ReadVersions();
  // Names the engine's folder of this process (Options::ownEngineLockFolder) and logs it; logs
  // and throws std::runtime_error when none can be had. REQUIRES: no database attached yet.
  void NombrarCarpetaMotor();
  static std::function<void(TMesavantServerData&)>& TareaDeArranqueGuardada();
  static std::function<void(TMesavantServerData&)> TareaDeArranque();

  Options options_;
  std::unique_ptr<IniFile> serviceIni_;
  std::unique_ptr<ServiceLog> log_;
  std::unique_ptr<TConfigFile> tillConfig_;
  std::unique_ptr<DeviceNotices> notices_;
  std::unique_ptr<ServiceHealth> health_;
  std::unique_ptr<TTareaPeriodica> repaso_;  // CadaRato's timer
  std::unique_ptr<FrenoLogin> logins_;
  std::unique_ptr<CuotaSubidas> subidas_;
  std::shared_ptr<TRecuerdoMesas> recuerdo_;  // the folder's store, or one that refuses everything
  std::unique_ptr<TCopiasDejadas> copiasDejadas_;
  std::unique_ptr<TBloqueosAparcados> bloqueos_;  // made before the settings are read
  std::unique_ptr<TPlazasBD> plazasBD_;
  std::unique_ptr<Notifier> notifier_;
  // This module's limit of the process's memory budget, while it lives.
  std::unique_ptr<MemoryBudget::Setting> memoria_;
  bool tillProgramExists_ = false;

  void LoadReportSettings();
  mutable std::mutex reportsMutex_;  // guards reports_ and reportSettings_
  std::shared_ptr<report::ReportEngine> reports_;
  report::TemplateReportEngine::Settings reportSettings_;

  TSistemaBD Lease(bool probe);
  // Logs why the system database could not be opened and keeps it as the last problem.
  void RecordSystemDBFailure(const std::string& name, const std::exception& e);
  mutable std::mutex systemMutex_;    // guards the connection name and the problem
  std::string systemConnectionName_;  // empty when the system database could not be reached
  std::string systemProblem_;
};
