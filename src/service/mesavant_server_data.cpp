#include "service/mesavant_server_data.h"

#include <algorithm>
#include <fstream>
#include <atomic>
#include <cctype>

#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "foundation/vista_paths.h"
#include "platform/db/error.h"
#include "platform/ini_file.h"
#include "platform/notifier.h"
#include "platform/report/report_engine.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "platform/text.h"
#include "service/app_version_info.h"
#include "service/bloqueos_aparcados.h"
#include "service/device_notices.h"
#include "service/freno_login.h"
#include "service/service_health.h"
#include "service/service_log.h"
#include "service/sesion_dispositivo.h"

namespace fs = std::filesystem;

namespace {

std::atomic<TMesavantServerData*> gInstance{nullptr};

// Settings lose blanks and tabs around them.
std::string Trim(const std::string& s) { return std::string(text::Trim(s, text::Blanks::SpaceTab)); }

std::string UpperFirstFour(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 4)) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "1.2.3.4" into a version; missing or non-numeric parts count as 0.
TVersion ParseVersion(const std::string& text, bool withBuild) {
  TVersion v = *TVersion::Parse(text, TVersion::Reading::Lenient);
  if (!withBuild) v.Build = 0;
  return v;
}

// What business objects would show in a message box goes to the log: no dialog may hold a
// worker thread.
class LogNotifier : public Notifier {
 public:
  explicit LogNotifier(TMesavantServerData& data) : data_(data) {}
  void Message(Kind kind, const std::string& caption, const std::string& text) override {
    data_.WriteLog(kind == Kind::Error ? kLogError : kind == Kind::Warning ? kLogWarning : kLogInformation, caption, text);
  }
  bool Ask(const std::string& caption, const std::string& text, bool safeDefault) override {
    data_.WriteLog(kLogWarning, caption, text);
    return safeDefault;
  }

 private:
  TMesavantServerData& data_;
};

}  // namespace

TMesavantServerData* TMesavantServerData::Instance() { return gInstance.load(); }

TMesavantServerData::TMesavantServerData(Options options)
    : options_(std::move(options)), bloqueos_(std::make_unique<TBloqueosAparcados>(options_.sessions)) {
  gInstance.store(this);
  ReadVersions();

  TVistaPaths& paths = TVistaPaths::GetInstance();
  auto contextOfCall = [] {
    LogContext c;
    if (rest::Session* s = rest::CurrentSession()) {
      c.sessionName = s->id();
      c.databaseName = TSesionDispositivo(s).NombreBD();
    }
    return c;
  };
  // The service log in LogFolder, the folder made when missing.
  auto abrirLog = [&] {
    std::error_code ec;
    fs::create_directories(LogFolder, ec);
    LogFileName = LogFolder + "/" + ProductCode + ".log";
    ServiceLogOptions lo;
    lo.productCode = ProductCode;
    lo.context = contextOfCall;
    lo.rotate = !options_.console;
    log_ = std::make_unique<ServiceLog>(LogFileName, lo);
  };

  if (tillProgramExists_) {
    paths.SetRelativePath("/Pelkor/" + TillProductName);
    DataFolder = paths.CommonAppDataPath + paths.RelativePath;
    std::error_code ec;
    fs::create_directories(DataFolder, ec);
    serviceIni_ = std::make_unique<IniFile>(fs::path(DataFolder) / (ProductCode + ".ini"));
    LogFolder = DataFolder + "/Log";
    abrirLog();
    if (!options_.console) WriteLog(kLogInformation, "Estado", "Mesavant Server se está iniciando...");
    tillConfig_ = std::make_unique<TConfigFile>(DataFolder + "/" + TillProductName + ".ini");
    try {
      tillConfig_->Load();
    } catch (const std::exception& e) {
      WriteLog(kLogError, "Sistema", e.what());
    }
    OrdConfigFolder = DataFolder + "/OrdConfig";
    fs::create_directories(OrdConfigFolder, ec);
    DeviceRegistryFileName = OrdConfigFolder + "/sessions.dat";
    // The registry exists from start-up on (empty: no device yet), as the console expects.
    if (!fs::exists(DeviceRegistryFileName, ec)) std::ofstream(DeviceRegistryFileName, std::ios::app);
    MemoryLimitKB = static_cast<uint32_t>(serviceIni_->ReadInteger("DataSnap Server", "Memoria", 500)) * 1000;
    FreeMemoryMinKB = 100000;
    LoadConfig();
    log_->CleanOldLogs();  // the console's copy cleans up too
  } else {
    const std::string message = "No se encuentra el fichero " + TillProgramFile +
                                ".  Compruebe que Cart@va está instalado correctamente";
    paths.SetRelativePath("/Pelkor/Cartova");
    LogFolder = paths.CommonAppDataPath + paths.RelativePath + "/Log";
    // The record below is the only trace of why the service cannot run: make sure it lands.
    abrirLog();
    if (options_.console) Notifier::Current().Message(Notifier::Kind::Error, "Error", message);
    if (!options_.console) WriteLog(kLogInformation, "Estado", "Mesavant Server se está iniciando...");
    WriteLog(kLogError, "Sistema", message);
  }

  auto writer = [this](int level, std::string_view category, std::string_view message) {
    WriteLog(static_cast<LogLevel>(level), category, message);
  };
  rest::SessionManager* sessions = options_.sessions;
  notices_ = std::make_unique<DeviceNotices>(
      writer,
      [sessions] {
        std::vector<std::string> out;
        if (sessions)
          for (const auto& s : sessions->List()) out.push_back(s.remote_address);
        return out;
      },
      [this] { return serviceIni_ ? serviceIni_->ReadString("DataSnap Server", "HttpIp", "127.0.0.1") : std::string("127.0.0.1"); },
      options_.noticePort);

  ServiceHealthSettings hs;
  hs.memoryLimitKB = MemoryLimitKB;
  hs.freeMemoryMinKB = FreeMemoryMinKB;
  hs.rebootHoraStr = RebootHoraStr;
  hs.rebootCada = RebootCada;
  hs.endsApplication = !options_.console;
  static SignalServiceControl fallbackControl;
  health_ = std::make_unique<ServiceHealth>(options_.control ? *options_.control : fallbackControl,
                                            writer, hs);
  logins_ = std::make_unique<FrenoLogin>();
  if (!options_.console && options_.startTimers) health_->StartTimers();
  if (!options_.console) {
    notifier_ = std::make_unique<LogNotifier>(*this);
    Notifier::SetDefault(notifier_.get());
  }
}

TMesavantServerData::~TMesavantServerData() {
  if (notifier_ && &Notifier::Current() == notifier_.get()) Notifier::SetDefault(nullptr);
  if (health_) health_->StopTimers();
  notices_.reset();
  TMesavantServerData* self = this;
  gInstance.compare_exchange_strong(self, nullptr);
}

void TMesavantServerData::ReadVersions() {
  TAppVersionInfo own;
  own.SetEnabled(true);
  const std::string productName = own.GetProductName();
  if (!productName.empty()) ProductCode = UpperFirstFour(productName);
  if (!own.GetFileDescription().empty()) ProductDescription = own.GetFileDescription();
  OwnVersion = ParseVersion(own.GetProductVersion(), true);

  TillProgramFile = (options_.executableFolder / kTillProgram).string();
  std::error_code ec;
  tillProgramExists_ = fs::exists(TillProgramFile, ec);
  TAppVersionInfo till;
  till.SetFileName(TillProgramFile);
  try {
    till.SetEnabled(true);
  } catch (const std::exception&) {
    // A till program whose version cannot be read gives empty texts and zero numbers.
  }
  TillProductCode = UpperFirstFour(till.GetProductName());
  if (!till.GetFileDescription().empty()) TillProductName = till.GetFileDescription();
  TillVersion = ParseVersion(till.GetProductVersion(), false);
}

void TMesavantServerData::LoadConfig() {
  try {
    if (serviceIni_) {
      serviceIni_->Reload();
      RebootHora = serviceIni_->ReadInteger("Debug", "RebootHora", 0);
      RebootHoraStr = serviceIni_->ReadString("Debug", "RebootHoraStr", std::to_string(RebootHora));
      RebootCada = serviceIni_->ReadInteger("Debug", "RebootCada", 0);
      TipoGuardian = serviceIni_->ReadInteger("Debug", "TipoGuardian", 0);
      EnvioMonitores = serviceIni_->ReadBool("Debug", "EnvioMonitores", false);
      const int porDefecto = static_cast<int>(TBloqueosAparcados::kDuracionDefecto.count());
      const int bloqueo = serviceIni_->ReadInteger("DataSnap Server", "TicketLockTimeout", porDefecto);
      bloqueos_->SetDuracion(std::chrono::milliseconds(bloqueo > 0 ? bloqueo : porDefecto));
      LogDebug = serviceIni_->ReadBool("Debug", "LogDebug", false);
      if (log_) log_->SetLogDebug(LogDebug);
    }
    LoadReportSettings();
    if (tillConfig_) {
      if (!options_.console && !tillConfig_->Ini->ValueExists("Sistema", "IPServidor"))
        WriteLog(kLogError, "Sistema", "Esta base de datos no está actualizada a la ultima versión de Cartova.");
      SystemDBHost = Trim(tillConfig_->Ini->ReadString("Sistema", "IPServidor", "127.0.0.1"));
      SystemDBPath = Trim(tillConfig_->Ini->ReadString("Sistema", "RutaBD", ""));
      SystemDBPort = tillConfig_->Ini->ReadInteger("Sistema", "PortServidor", 3050);
    }
  } catch (const std::exception&) {
    // Settings not read keep what they had.
  }
  if (options_.console) return;
  ConnectSystemDB();
  if (!RebootHoraStr.empty())
    WriteLog(kLogDebug, "Sistema", "Habilitado reinicio programado a las " + RebootHoraStr + " horas.");
  else if (RebootCada != 0)
    WriteLog(kLogDebug, "Sistema", "Habilitado reinicio programado cada " + std::to_string(RebootCada) + " horas.");
  if (TipoGuardian == 1) WriteLog(kLogDebug, "Sistema", "Habilitado método de control del servicio por URL.");
}

void TMesavantServerData::LoadReportSettings() {
  const auto folder = [this](const char* key, const std::string& def) {
    std::string value = serviceIni_ ? Trim(serviceIni_->ReadString("Impresion", key, def)) : def;
    if (!value.empty() && fs::path(value).is_relative()) value = (fs::path(DataFolder) / value).string();
    return value;
  };
  report::TemplateReportEngine::Settings settings;
  settings.reportFolder = folder("CarpetaFormatos", "Formatos");
  settings.spoolFolder = folder("CarpetaSpool", "");
  auto engine = std::make_shared<report::TemplateReportEngine>(std::move(settings));
  std::lock_guard lock(reportsMutex_);
  reports_ = std::move(engine);
}

std::shared_ptr<report::ReportEngine> TMesavantServerData::Reports() const {
  std::lock_guard lock(reportsMutex_);
  if (reports_) return reports_;
  // A module whose settings were never read prints nowhere until they are.
  static const auto none = std::make_shared<report::TemplateReportEngine>(report::TemplateReportEngine::Settings{});
  return none;
}

std::string TMesavantServerData::SystemDBName() const {
  const std::string file = SystemDBPath + "/" + kSystemDBFile;
  if (SystemDBHost == "0.0.0.0" || SystemDBHost.empty()) return file;
  return Trim(SystemDBHost) + "/" + std::to_string(SystemDBPort) + ":" + file;
}

db::ConnectionSettings TMesavantServerData::Credentials(const std::string& database) const {
  db::ConnectionSettings cs;
  cs.database = database;
  if (serviceIni_) {
    cs.user = serviceIni_->ReadString("Firebird", "User", cs.user);
    cs.password = serviceIni_->ReadString("Firebird", "Password", cs.password);
  }
  return cs;
}

TSistemaBD::TSistemaBD() = default;
TSistemaBD::~TSistemaBD() = default;
TSistemaBD::TSistemaBD(TSistemaBD&&) noexcept = default;
TSistemaBD& TSistemaBD::operator=(TSistemaBD&&) noexcept = default;

db::Database& TSistemaBD::Database() {
  if (!db_) throw db::Error("Database not connected");
  return *db_;
}

TConfigStorage& TSistemaBD::Storage() {
  if (!storage_) storage_ = std::make_unique<TConfigStorage>(Database());
  return *storage_;
}

TSistemaBD TMesavantServerData::Lease(bool probe) {
  const std::string name = SystemDBName();
  const bool logSteps = probe && !options_.console;
  TSistemaBD lease;
  try {
    if (logSteps) {
      WriteLog(kLogInformation, "Sistema", "Intentando conectarse a la BD Sistema");
      WriteLog(kLogInformation, "Sistema", name);
    }
    lease.db_ = db::ConnectionPool::Shared().Acquire(Credentials(name));
    if (logSteps) {
      WriteLog(kLogInformation, "Sistema", "BD Sistema conectada");
      WriteLog(kLogDebug, "Sistema", "BD Sistema conexión completa");
    }
    std::lock_guard lock(systemMutex_);
    systemConnectionName_ = name;
    return lease;
  } catch (const db::Error& e) {
    // Firebird's codes for a missing file and for an engine or network that cannot be reached.
    if (e.code() == 335544344)
      WriteLog(kLogError, "Sistema", "Error abriendo BD de sistema: No existe la base de datos de sistema.");
    else if (e.code() == 335544375 || e.code() == 335544721)
      WriteLog(kLogError, "Sistema",
               "Error abriendo BD de sistema: No está instalado el Firebird o los servicios no se están ejecutando.");
    else
      WriteLog(kLogError, "Sistema", "Error abriendo BD de sistema: BDSistema: " + name +
                                         "; ErrorCode: " + std::to_string(e.code()));
  } catch (const std::exception& e) {
    WriteLog(kLogError, "Sistema", std::string("Error abriendo BD de sistema: ") + e.what());
  }
  std::lock_guard lock(systemMutex_);
  systemConnectionName_.clear();
  return TSistemaBD();
}

bool TMesavantServerData::ConnectSystemDB() { return static_cast<bool>(Lease(true)); }

TSistemaBD TMesavantServerData::SystemDB() { return Lease(false); }

bool TMesavantServerData::SystemDBReachable() const {
  std::lock_guard lock(systemMutex_);
  return !systemConnectionName_.empty();
}

std::string TMesavantServerData::SystemDBConnectionName() const {
  std::lock_guard lock(systemMutex_);
  return systemConnectionName_;
}

void TMesavantServerData::WriteLog(LogLevel level, std::string_view category, std::string_view message) noexcept {
  if (log_) log_->WriteLog(level, category, message);
}

// The console's copy neither listens for database events nor sends notices: the console
// reaches single devices with its own commands.
void TMesavantServerData::RegisterDBEvents(const db::ConnectionSettings& workingDatabase) noexcept {
  if (notices_ && !options_.console) notices_->RegisterDBEvents(workingDatabase);
}

void TMesavantServerData::SendNotification(std::string_view text) noexcept {
  if (notices_ && !options_.console) notices_->SendNotification(text);
}
