#include "service/mesavant_server_data.h"
#include "service/tarea_periodica.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <map>
#include <fstream>
#include <functional>
#include <atomic>
#include <cctype>

#include "foundation/conexion_bd.h"
#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "foundation/conjunto_conexiones.h"
#include "foundation/vista_paths.h"
#include "platform/db/engine_folder.h"
#include "platform/db/error.h"
#include "platform/db/pool.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/folder_files.h"
#include "platform/folder_lock.h"
#include "platform/ini_file.h"
#include "platform/machine_address.h"
#include "platform/memory_budget.h"
#include "platform/notifier.h"
#include "platform/report/report_engine.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "platform/service_notify.h"
#include "service/copias_dejadas.h"
#include "platform/text.h"
#include "platform/waits_behind.h"
#include "service/app_version_info.h"
#include "service/bloqueos_aparcados.h"
#include "service/device_notices.h"
#include "service/cuota_subidas.h"
#include "service/freno_login.h"
#include "service/nota_de_cambio.h"
#include "service/notas_por_atar.h"
#include "service/service_health.h"
#include "service/service_log.h"
#include "service/sesion_dispositivo.h"

namespace fs = std::filesystem;

namespace {

std::atomic<TMesavantServerData*> gInstance{nullptr};

// The service's hold on its data folder and the store it keeps there: one per folder in this
// process, so that a start retry's fresh module takes the running one's over instead of being
// refused by it.
struct CarpetaServicio {
  files::FolderLock bloqueo;
  TRecuerdoMesas recuerdo;
  CarpetaServicio(const std::string& carpeta, const char* nombre) : bloqueo(carpeta, nombre) {}
};

std::shared_ptr<TRecuerdoMesas> RecuerdoDeCarpeta(const std::string& carpeta) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<CarpetaServicio>> abiertas;
  std::lock_guard lock(mutex);
  std::shared_ptr<CarpetaServicio> abierta = abiertas[carpeta].lock();
  if (!abierta) {
    try {
      abierta = std::make_shared<CarpetaServicio>(carpeta, TMesavantServerData::kBloqueoCarpeta);
    } catch (const files::FolderLock::Held& e) {
      throw TMesavantServerData::CarpetaEnUso(e.what());
    }
    // What the store reports goes to the running module's log, and to the standard error (the
    // journal under systemd), which still says it when the log cannot be written.
    abierta->recuerdo.Abrir(carpeta, [](const std::string& texto) {
      if (TMesavantServerData* datos = TMesavantServerData::Instance()) datos->WriteLog(kLogError, "Sistema", texto);
      std::fprintf(stderr, "%s\n", texto.c_str());
      std::fflush(stderr);
    });
    abiertas[carpeta] = abierta;
  }
  return std::shared_ptr<TRecuerdoMesas>(abierta, &abierta->recuerdo);
}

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

// The file of a connection name that opens a file of this machine (no "host:" or "host/port:"
// before it); empty for a database behind a server.
std::string LocalFile(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return name;
  // "C:\..." keeps its drive letter; anything longer before the colon is a server.
  if (colon == 1) return name;
  return {};
}

// Firebird's codes for an engine or server that cannot be reached.
bool ServerUnreachable(long code) { return code == 335544375 || code == 335544721; }

}  // namespace

std::string DescribeOpenFailure(const std::string& name, const std::exception& error) {
  const auto* engine = dynamic_cast<const db::Error*>(&error);
  const std::string text = error.what();
  if (engine && ServerUnreachable(engine->code())) return "el servidor de bases de datos no responde";
  const std::string file = LocalFile(name);
  std::error_code ec;
  if (!file.empty() && !fs::exists(file, ec)) return "no existe el fichero";
  // An embedded engine holds its files for itself: another process opened it first.
  if (text.find("already opened") != std::string::npos || text.find("\"lock\" operation") != std::string::npos)
    return "está en uso por otro proceso";
  if (text.find("Permission denied") != std::string::npos) return "no hay permiso para abrir el fichero";
  return text.substr(0, text.find('\n'));
}

TMesavantServerData* TMesavantServerData::Instance() { return gInstance.load(); }

namespace {
std::mutex& MutexTareaPeriodica() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(TMesavantServerData&)>& TareaPeriodicaGuardada() {
  static std::function<void(TMesavantServerData&)> tarea;
  return tarea;
}
std::function<void(TMesavantServerData&)> TareaPeriodica() {
  std::lock_guard lock(MutexTareaPeriodica());
  return TareaPeriodicaGuardada();
}
}  // namespace

TMesavantServerData::TMesavantServerData(Options options)
    : options_(std::move(options)),
      recuerdo_(TRecuerdoMesas::SinAlmacen("este proceso no tiene la carpeta de datos del servicio")),
      copiasDejadas_(std::make_unique<TCopiasDejadas>()),
      bloqueos_(std::make_unique<TBloqueosAparcados>(options_.sessions, recuerdo_.get())),
      plazasBD_(std::make_unique<TPlazasBD>(options_.databaseCalls)) {
  gInstance.store(this);
  ReadVersions();

  TVistaPaths& paths = TVistaPaths::GetInstance();
  auto contextOfCall = [] {
    LogContext c;
    if (rest::Session* s = rest::CurrentSession()) {
      c.sessionName = s->id();
      const TSesionDispositivo sesion(s);
      c.databaseName = sesion.NombreBD();
      // The service's own calls (a receipt it prints itself) are no anonymous device's: each
      // record of what it finished is kept, whatever anonymous callers wrote in the window.
      c.anonymous = sesion.Usuario().empty() && !sesion.DelServicio();
    }
    return c;
  };
  // The service log in LogFolder, the folder made when missing (never through a link, and the
  // data folder's user's when root makes it).
  auto abrirLog = [&] {
    files::MakeFolder(LogFolder);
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
    files::MakeFolders(DataFolder, 0755);
    LogFolder = DataFolder + "/Log";
    abrirLog();
    // Named before any thread of this module reads the environment and before anything attaches.
    if (options_.ownEngineLockFolder) NombrarCarpetaMotor();
    // The folder is this service's before it writes anything else there, and what decided
    // earlier replies is read before any call is answered.
    if (!options_.console) {
      PasoDeArranque("Tomando la carpeta de datos " + DataFolder + " y su almacén " + kRecuerdoMesas);
      try {
        recuerdo_ = RecuerdoDeCarpeta(DataFolder);
      } catch (const CarpetaEnUso& e) {
        WriteLog(kLogError, "Sistema", std::string(e.what()) + " Este servicio no arranca.");
        throw;
      }
      bloqueos_ = std::make_unique<TBloqueosAparcados>(options_.sessions, recuerdo_.get());
    }
    // Settings that cannot be read stop the start; the log says why before it stops.
    try {
      serviceIni_ = std::make_unique<IniFile>(fs::path(DataFolder) / (ProductCode + ".ini"));
      // A save that waits for the lock another program keeps says so in the log.
      serviceIni_->SetLockWait(IniFile::kLockWait,
                               [this](const std::string& text) { WriteLog(kLogWarning, "Sistema", text); });
    } catch (const std::exception& e) {
      WriteLog(kLogError, "Sistema", e.what());
      throw;
    }
    if (!options_.console) WriteLog(kLogInformation, "Estado", "Mesavant Server se está iniciando...");
    tillConfig_ = std::make_unique<TConfigFile>(DataFolder + "/" + TillProductName + ".ini");
    try {
      tillConfig_->Load();
    } catch (const std::exception& e) {
      WriteLog(kLogError, "Sistema", e.what());
    }
    OrdConfigFolder = DataFolder + "/OrdConfig";
    files::MakeFolder(OrdConfigFolder);
    DeviceRegistryFileName = OrdConfigFolder + "/sessions.dat";
    // The registry exists from start-up on (empty: no device yet), as the console expects.
    if (const int registro = files::OpenInFolder(DeviceRegistryFileName, O_WRONLY | O_CREAT, 0600); registro >= 0)
      ::close(registro);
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
        return sessions ? sessions->RemoteAddresses() : std::vector<std::string>();
      },
      [this] {
        return serviceIni_ ? net::AddressOf(serviceIni_->ReadString("DataSnap Server", "HttpIp", "127.0.0.1"))
                           : std::string("127.0.0.1");
      },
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
  // The stops that requests caused in the last hour outlive a restart, so that restarting does
  // not give requests a fresh hour of stops.
  if (!options_.console && !DataFolder.empty())
    health_->KeepRequestStopsIn(fs::path(DataFolder) / "paradas.dat");
  logins_ = std::make_unique<FrenoLogin>();
  subidas_ = std::make_unique<CuotaSubidas>();
  if (!options_.console && options_.startTimers) health_->StartTimers();
  if (!options_.console) {
    // Large documents may take half the memory the watch allows the service; the rest is the
    // service's own (its code, the database engine's caches, the attachments of the places) and
    // the replies on their way out. A call that waits behind another (for that memory, a row's or
    // a ticket's turn) keeps its database place, not counted meanwhile. The limit is this
    // module's while it lives: a start that retries builds its fresh module before this one
    // goes, and this one's end leaves the fresh one's limit in place.
    memoria_ = std::make_unique<MemoryBudget::Setting>(MemoryBudget::Process(), uint64_t{MemoryLimitKB} * 1024 / 2);
    behind::SetHook(&TPlazasBD::EsperarDetrasDeOtra);
  }
  if (!options_.console) {
    notifier_ = std::make_unique<LogNotifier>(*this);
    Notifier::SetDefault(notifier_.get());
  }
  // The notes whose change's end a kill (or a database out of reach) left unsettled are settled by
  // what the rows say committed, before anything reads them (service/nota_de_cambio.h).
  if (!options_.console && tillProgramExists_)
    AsentarPendientes(*recuerdo_, [this](const std::string& bd) { return db::Database::Attach(Credentials(bd)); });
  // The notes whose table the store does not know yet are tied to it by what the till says,
  // before any call reads them.
  if (!options_.console && tillProgramExists_) {
    PasoDeArranque("Atando a sus mesas las notas del almacén que no la dicen");
    notas_por_atar::Atar(
        *recuerdo_, [this](const std::string& bd) { return db::Database::Attach(Credentials(bd)); },
        [this](const std::string& texto) { WriteLog(kLogWarning, "Sistema", texto); });
  }
  // What the store says is left to do is done once the settings are read, before any call.
  if (!options_.console && tillProgramExists_)
    if (const auto tarea = TareaDeArranque()) {
      PasoDeArranque("Terminando lo que quedó pendiente de la parada anterior");
      tarea(*this);
    }
  // And retried on a timer from then on, while it is still due.
  if (!options_.console && options_.startTimers && tillProgramExists_)
    if (auto tarea = TareaPeriodica())
      repaso_ = std::make_unique<TTareaPeriodica>([this] { return std::chrono::seconds(ReintentoCobros.load()); },
                                                  [this, tarea = std::move(tarea)] { tarea(*this); });
}

void TMesavantServerData::PasoDeArranque(const std::string& paso) noexcept {
  if (options_.console) return;
  WriteLog(kLogInformation, "Sistema", "Arranque: " + paso + ".");
  service_notify::StartStep(paso);
  try {
    if (options_.alPasoDeArranque) options_.alPasoDeArranque(paso);
  } catch (...) {
  }
}

void TMesavantServerData::NombrarCarpetaMotor() {
  try {
    const db::EngineFolder& carpeta = db::OwnEngineFolder();
    if (!carpeta.passedOver.empty()) WriteLog(kLogWarning, "Sistema", carpeta.passedOver + ".");
    // The mode is the engine's own word: one that would share the files it opens (its settings
    // read before these were named) is said, and every open of a local file is then refused.
    const std::string modo = db::EngineServerMode();
    const bool solo = modo == "Super" || modo == "ThreadedShared";
    WriteLog(solo ? kLogInformation : kLogError, "Sistema",
             "El motor de bases de datos trabaja en " + carpeta.path +
                 (carpeta.made ? " (hecha para este proceso)" : "") + ", que solo puede cambiar este usuario, en modo " +
                 modo +
                 (solo ? ": tiene para sí solo cada base de datos que abre en este equipo, y no abre ninguna que otro "
                         "motor pudiera abrir a la vez."
                       : ": compartiría con otros motores cada base de datos de este equipo, y no abre ninguna."));
  } catch (const std::exception& e) {
    WriteLog(kLogError, "Sistema", std::string(e.what()) + " Este servicio no arranca.");
    throw;
  }
}

std::function<void(TMesavantServerData&)>& TMesavantServerData::TareaDeArranqueGuardada() {
  static std::function<void(TMesavantServerData&)> tarea;
  return tarea;
}

namespace {
std::mutex& MutexTareaDeArranque() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

void TMesavantServerData::AlArrancar(std::function<void(TMesavantServerData&)> tarea) {
  std::lock_guard lock(MutexTareaDeArranque());
  TareaDeArranqueGuardada() = std::move(tarea);
}

void TMesavantServerData::CadaRato(std::function<void(TMesavantServerData&)> tarea) {
  std::lock_guard lock(MutexTareaPeriodica());
  TareaPeriodicaGuardada() = std::move(tarea);
}

std::function<void(TMesavantServerData&)> TMesavantServerData::TareaDeArranque() {
  std::lock_guard lock(MutexTareaDeArranque());
  return TareaDeArranqueGuardada();
}

TMesavantServerData::~TMesavantServerData() {
  repaso_.reset();
  memoria_.reset();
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
      ReintentoCobros = serviceIni_->ReadInteger("Cobros", "Reintento", 60);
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
  } catch (const std::exception& e) {
    // Settings not read keep what they had; the log says why.
    WriteLog(kLogError, "Sistema", e.what());
  }
  if (options_.console) return;
  ConnectSystemDB();
  if (const std::string problem = ServiceHealth::HourListProblem(RebootHoraStr); !problem.empty())
    WriteLog(kLogWarning, "Sistema", "RebootHoraStr=" + RebootHoraStr + ". " + problem);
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
  settings.codePage = report::CodePage::Cp858;
  const std::string page = serviceIni_ ? Trim(serviceIni_->ReadString("Impresion", "PaginaCodigos", "")) : "";
  if (!page.empty()) {
    if (const auto chosen = report::CodePageFromName(page))
      settings.codePage = *chosen;
    else
      WriteLog(kLogWarning, "Sistema", "Impresion/PaginaCodigos \"" + page +
                                          "\" no es una página de códigos conocida (858, 850, 437, 1252, UTF-8): se usa la 858.");
  }
  auto engine = std::make_shared<report::TemplateReportEngine>(settings);
  std::lock_guard lock(reportsMutex_);
  reports_ = std::move(engine);
  reportSettings_ = std::move(settings);
}

report::TemplateReportEngine::Settings TMesavantServerData::ReportSettings() const {
  std::lock_guard lock(reportsMutex_);
  return reportSettings_;
}

std::string TMesavantServerData::TillConfigFileName() const {
  return tillConfig_ ? tillConfig_->Ini->path().string() : std::string();
}

std::shared_ptr<report::ReportEngine> TMesavantServerData::Reports() const {
  std::lock_guard lock(reportsMutex_);
  if (reports_) return reports_;
  // A module whose settings were never read prints nowhere until they are.
  static const auto none = std::make_shared<report::TemplateReportEngine>(report::TemplateReportEngine::Settings{});
  return none;
}

std::string TMesavantServerData::SystemDBName() const {
  return NombreConexionBD(Trim(SystemDBHost), SystemDBPort, SystemDBPath + "/" + kSystemDBFile);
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
  if (!db_) throw db::Error("No hay conexión con la base de datos de sistema.");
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
      PasoDeArranque("Conectando con la base de datos de sistema " + name);
      WriteLog(kLogInformation, "Sistema", "Intentando conectarse a la BD Sistema");
      WriteLog(kLogInformation, "Sistema", name);
    }
    // A start (the probe) opens the file anew: an idle attachment may hold one since removed or
    // replaced, and the start would report a database it has not opened.
    lease.db_ = probe ? db::ConnectionPool::Shared().AcquireFresh(Credentials(name))
                      : db::ConnectionPool::Shared().Acquire(Credentials(name));
    if (logSteps) {
      WriteLog(kLogInformation, "Sistema", "BD Sistema conectada");
      WriteLog(kLogDebug, "Sistema", "BD Sistema conexión completa");
    }
    std::lock_guard lock(systemMutex_);
    systemConnectionName_ = name;
    systemProblem_.clear();
    return lease;
  } catch (const std::exception& e) {
    RecordSystemDBFailure(name, e);
    return TSistemaBD();
  }
}

void TMesavantServerData::RecordSystemDBFailure(const std::string& name, const std::exception& e) {
  {
    // The reason names the file, so that the log and the console say what to look at.
    const std::string reason = DescribeOpenFailure(name, e);
    const auto* engine = dynamic_cast<const db::Error*>(&e);
    std::string problem;
    if (reason == "no existe el fichero")
      problem = "No existe la base de datos de sistema " + name + ".";
    else if (reason == "está en uso por otro proceso")
      problem = "La base de datos de sistema " + name +
                " está en uso por otro proceso (¿otro Mesavant Server en marcha con los mismos datos?).";
    else if (engine && ServerUnreachable(engine->code()))
      problem = "No está instalado el Firebird o los servicios no se están ejecutando.";
    else if (engine && engine->code() != 0)
      problem = "BDSistema: " + name + "; ErrorCode: " + std::to_string(engine->code());
    else
      problem = e.what();
    WriteLog(kLogError, "Sistema", "Error abriendo BD de sistema: " + problem);
    std::lock_guard lock(systemMutex_);
    systemConnectionName_.clear();
    // What the operator reads always names the database that was looked for.
    systemProblem_ = problem.find(name) == std::string::npos ? problem + " (" + name + ": " + reason + ")" : problem;
  }
}

bool TMesavantServerData::ConnectSystemDB() {
  if (!options_.console) return static_cast<bool>(Lease(true));
  // The console only wants to know that the system database is there. It attaches for that
  // moment and lets go at once: an attachment kept in the pool would hold an embedded file for
  // the console's whole run, and the service could then never open it again. A file that the
  // service holds is there: the console neither waits for it nor calls it an error.
  const std::string name = SystemDBName();
  try {
    db::Database::Attach(Credentials(name)).reset();
  } catch (const std::exception& e) {
    if (DescribeOpenFailure(name, e) != "está en uso por otro proceso") {
      RecordSystemDBFailure(name, e);
      return false;
    }
  }
  std::lock_guard lock(systemMutex_);
  systemConnectionName_ = name;
  systemProblem_.clear();
  return true;
}

TSistemaBD TMesavantServerData::SystemDB() { return Lease(false); }

bool TMesavantServerData::SystemDBReachable() const {
  std::lock_guard lock(systemMutex_);
  return !systemConnectionName_.empty();
}

void TMesavantServerData::BorrarCopiasDeImpresion() noexcept {
  std::vector<std::string> bases;
  try {
    PasoDeArranque("Leyendo la lista de bases de datos de trabajo");
    TSistemaBD sistema = SystemDB();
    if (!sistema) return;
    db::Transaction tr(sistema.Database(), {.readOnly = true});
    db::Query q(tr);
    TConjuntoConexiones conexiones;
    conexiones.Load(q);
    for (int i = 0; i < conexiones.GetCount(); ++i) {
      const TConexionBD& c = *conexiones.GetItem(i);
      if (!c.GetPath().empty()) bases.push_back(c.GetNombreConexion());
    }
  } catch (const std::exception& e) {
    WriteLog(kLogError, "Sistema", std::string("Error leyendo las bases de datos de trabajo: ") + e.what());
    return;
  }
  std::sort(bases.begin(), bases.end());
  bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
  for (const std::string& base : bases) {
    try {
      PasoDeArranque("Borrando las copias de impresión de " + base);
      db::PooledDatabase bd = db::ConnectionPool::Shared().Acquire(Credentials(base));
      db::Transaction tr(*bd);
      db::Statement st(tr);
      int copias = 0;
      for (const char* tabla : {"VAL_PROP_LINEAVENTA_TEMP", "LINEAVENTA_TEMP", "TICKET_TEMP"}) {
        st.SetSql(std::string("DELETE FROM ") + tabla);
        const int filas = db::ExecuteAndClose(st);
        if (std::string_view(tabla) == "TICKET_TEMP") copias = filas;
      }
      tr.Commit();
      if (copias > 0)
        WriteLog(kLogInformation, "Sistema",
                 "Borradas " + std::to_string(copias) + " copias de impresión de una parada anterior en " + base);
    } catch (const std::exception& e) {
      WriteLog(kLogError, "Sistema", "Error borrando las copias de impresión de " + base + ": " + e.what());
      AnotarCopiasDejadas(base);
    }
  }
}

void TMesavantServerData::AnotarCopiasDejadas(const std::string& base) noexcept {
  // No print runs yet: every copy there is was left by a stopped service, and the first prints
  // remove it once the engine has ended the transactions that hold it (TCopiasDejadas).
  try {
    db::PooledDatabase bd = db::ConnectionPool::Shared().Acquire(Credentials(base));
    db::Transaction tr(*bd, {.readOnly = true});
    db::Query q(tr);
    q.SetSql(
        "SELECT TICKET_, CAJA_, SERIE_ FROM TICKET_TEMP UNION SELECT TICKET_, CAJA_, SERIE_ FROM LINEAVENTA_TEMP "
        "UNION SELECT TICKET_, CAJA_, SERIE_ FROM VAL_PROP_LINEAVENTA_TEMP");
    for (q.Open(); !q.Eof(); q.Next())
      CopiasDejadas().Anotar({base, q.FieldByName("TICKET_").AsInteger(), q.FieldByName("CAJA_").AsInteger(),
                                         q.FieldByName("SERIE_").AsInteger()});
  } catch (const std::exception& e) {
    WriteLog(kLogError, "Sistema", "Error leyendo las copias de impresión de " + base + ": " + e.what());
  }
}

std::string TMesavantServerData::SystemDBProblem() const {
  std::lock_guard lock(systemMutex_);
  return systemProblem_;
}

std::vector<WorkingDatabaseCheck> TMesavantServerData::CheckWorkingDatabases() {
  std::vector<WorkingDatabaseCheck> checks;
  try {
    TSistemaBD sistema = SystemDB();
    if (!sistema) return checks;
    db::Transaction tr(sistema.Database(), db::Transaction::Options{.readOnly = true});
    db::Query q(tr);
    q.SetSql("SELECT * FROM CONEXIONBD ORDER BY ORDEN, ID");
    for (q.Open(); !q.Eof(); q.Next()) {
      TConexionBD entrada;
      entrada.LoadFromDataSet(q);
      WorkingDatabaseCheck c;
      c.id = entrada.Id;
      c.description = entrada.Descripcion;
      c.name = entrada.GetNombreConexion();
      c.terminalConfig = DataFolder + "/" + std::to_string(entrada.PrefijoCfg) + TillProductName + ".ini";
      checks.push_back(std::move(c));
    }
    q.Close();
    tr.Rollback();
  } catch (const std::exception& e) {
    WriteLog(kLogError, "Sistema", std::string("Error leyendo la lista de bases de datos: ") + e.what());
    return {};
  }
  for (WorkingDatabaseCheck& c : checks) {
    try {
      if (c.name.empty()) throw std::runtime_error("no tiene ruta");
      PasoDeArranque("Abriendo la base de datos de trabajo " + c.name);
      // Handed back to the pool: the first devices find it attached.
      db::PooledDatabase d = db::ConnectionPool::Shared().Acquire(Credentials(c.name));
    } catch (const std::exception& e) {
      c.problem = DescribeOpenFailure(c.name, e);
    }
  }
  return checks;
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
