#include "service/mesavant.h"

#include <malloc.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/db/filas_retenidas.h"
#include "platform/folder_files.h"
#include "platform/ini_file.h"
#include "platform/machine_address.h"
#include "platform/rest/front_probe.h"
#include "platform/rest/server.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "platform/service_notify.h"
#include "platform/date_time.h"
#include "platform/text.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"
#include "service/service_health.h"
#include "service/service_log.h"

namespace fs = std::filesystem;

namespace {

// Why `host`:`port` cannot be listened on, asked of the system with a socket of our own (the
// HTTP server's error keeps only its text): the operator reads what to change.
std::string ListenProblem(const std::string& host, uint16_t port, const std::string& iniFile) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return "La dirección " + host + " (HttpIp de " + iniFile + ") no es una dirección conocida.";
  int error = 0;
  const int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd < 0) {
    error = errno;
  } else {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) error = errno;
    ::close(fd);
  }
  freeaddrinfo(found);
  switch (error) {
    case EADDRINUSE:
      return "El puerto " + std::to_string(port) + " de " + host +
             " ya está en uso por otro programa (¿otro Mesavant Server en marcha?). Cambie HttpPort en " + iniFile +
             " o detenga ese programa.";
    case EADDRNOTAVAIL:
      return "La dirección " + host + " (HttpIp de " + iniFile + ") no es de este equipo.";
    case EACCES:
      return "Sin permiso para escuchar en el puerto " + std::to_string(port) +
             ": los puertos por debajo de 1024 necesitan privilegios. Use otro HttpPort en " + iniFile + ".";
    case 0:
      return "";
    default:
      return "No se puede escuchar en " + where + ": " + std::strerror(error);
  }
}

// What the front's calls wait for when it does not answer: the rows another transaction holds.
struct EsperaDelFrente {
  bool ajena = false;   // one of them is held by another program: a restart would not free it
  std::string texto;    // the rows and who holds them, as the log says it
  std::string clave;    // the first holder of another program: its database and transaction
};

EsperaDelFrente QueEsperaElFrente() {
  EsperaDelFrente espera;
  std::vector<std::string> vistas;
  const auto ahora = std::chrono::steady_clock::now();
  for (const db::FilaEsperada& f : db::FilasEsperadas()) {
    const std::string clave = f.database.database + "#" + std::to_string(f.holder);
    if (f.holder == 0 || std::find(vistas.begin(), vistas.end(), clave) != vistas.end()) continue;
    vistas.push_back(clave);
    std::string fila = "una fila de " + f.database.database + " que retiene ";
    try {
      const std::optional<db::QuienRetiene> quien = db::QuienRetieneLaTransaccion(f.database, f.holder);
      if (!quien) continue;  // it has ended meanwhile
      fila += quien->Texto(f.holder);
      if (!quien->esteProceso && !espera.ajena) {
        espera.ajena = true;
        espera.clave = clave;
      }
    } catch (const std::exception& e) {
      fila += "la transacción " + std::to_string(f.holder) + " (no se sabe de quién: " + e.what() + ")";
    }
    fila += " desde hace " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ahora - f.since).count()) + " s";
    espera.texto += (espera.texto.empty() ? "" : "; ") + fila;
  }
  return espera;
}

}  // namespace

TMesavant::TMesavant(Options options) : options_(std::move(options)) {
  // Buffers of a request's size (bodies, their parsed JSON, replies) are mapped and unmapped
  // one by one, so what a burst of large requests took goes back to the system as each ends.
  // Left to itself the allocator raises this threshold after the first large buffer is freed,
  // and from then on keeps such buffers in its arenas, where the memory watch sees them.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Every call runs on a worker of the HTTP server (32 by default): left to itself the allocator
  // gives each of them an arena of its own, and each arena keeps what its calls freed. A few
  // arenas shared by all keep the service's memory near what its calls use at once.
  ::mallopt(M_ARENA_MAX, 4);
  data_ = options_.makeDataModule();
  KeepWatchdog();
  PrepareDataFolder();
  timer_ = std::thread([this] { TimerLoop(); });
}

void TMesavant::KeepWatchdog() {
  // The data module's health thread tells the service manager the service is alive while its
  // front answers; a check of that thread that hangs stops the messages. The probe's deadline
  // leaves the next message due well within the manager's watchdog time (twice the interval).
  const std::optional<std::chrono::milliseconds> interval = service_notify::WatchdogInterval();
  const std::chrono::milliseconds deadline = interval ? *interval * 2 / 5 : std::chrono::milliseconds(0);
  data_->Health().KeepWatchdog(interval, [this, deadline] { return FrontAnswers(deadline); });
}

bool TMesavant::FrontAnswers(std::chrono::milliseconds deadline) {
  std::shared_ptr<rest::FrontProbe> probe;
  {
    std::lock_guard lock(mutex_);
    if (!server_ || !server_->running()) return false;
    probe = probe_;
  }
  const bool answers = probe && probe->Answers(deadline);
  const EsperaDelFrente espera = answers ? EsperaDelFrente{} : QueEsperaElFrente();
  const FrontState state = answers ? FrontState::Answers : espera.ajena ? FrontState::HeldOutside : FrontState::Silent;
  // Said when it changes, and again when another transaction holds the row.
  if (state != frontState_ || (state == FrontState::HeldOutside && espera.clave != frontHolder_)) {
    const std::string silent = "El servicio no contesta a OnLine en " + std::to_string(deadline.count()) + " ms";
    switch (state) {
      case FrontState::Answers:
        data_->WriteLog(kLogInformation, "Sistema", "El servicio vuelve a contestar a OnLine.");
        break;
      case FrontState::HeldOutside:
        data_->WriteLog(kLogError, "Sistema",
                        silent + ": sus llamadas esperan " + espera.texto +
                            ". Reiniciarlo no liberaría esa fila: se sigue avisando al gestor de servicios de que "
                            "está vivo.");
        break;
      case FrontState::Silent:
        data_->WriteLog(kLogError, "Sistema",
                        silent + " (" + (probe ? probe->problem() : std::string("sin servidor")) + ")" +
                            (espera.texto.empty() ? std::string() : "; sus llamadas esperan " + espera.texto) +
                            ": no se avisa al gestor de servicios de que sigue vivo, y lo reiniciará si sigue así.");
        break;
    }
  }
  frontState_ = state;
  frontHolder_ = espera.clave;
  return state != FrontState::Silent;
}

void TMesavant::TellReady() {
  const std::string where = "http://" + listenedAddress_ + ":" + std::to_string(Port());
  data_->WriteLog(kLogInformation, "Sistema", "Arranque: terminado; servicio en " + where + ".");
  service_notify::Ready("Sirviendo en " + where);
}

TMesavant::~TMesavant() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    wake_.notify_all();
  }
  if (timer_.joinable()) timer_.join();
  // The health thread asks the front and logs through the data module: it ends, a probe under way
  // with it, before either goes.
  data_->Health().StopTimers();
  if (server_) server_->Stop();
  server_.reset();
  data_.reset();
}

void TMesavant::StartHttp(bool announce) {
  IniFile* ini = data_->ServiceIni();
  const std::string iniFile = ini ? ini->path().string() : std::string("KSRV.ini");
  rest::ServerSettings settings;
  // "auto": the machine's address, the one the console writes there at its start.
  const std::string ipSetting = ini ? ini->ReadString("DataSnap Server", "HttpIp", "127.0.0.1") : "127.0.0.1";
  settings.ip = net::AddressOf(ipSetting);
  if (net::IsAutoAddress(ipSetting) && settings.ip == "127.0.0.1")
    data_->WriteLog(kLogWarning, "Sistema",
                    "HttpIp=auto en " + iniFile + ": la máquina no tiene ninguna dirección de red activa; el "
                    "servicio escucha solo en 127.0.0.1 y los dispositivos no lo alcanzarán.");
  settings.port = 8083;
  if (ini) {
    // A port the system cannot give (or a text) would end in a server that listens on a port
    // nobody set up, or in none.
    const std::string text = ini->ReadString("DataSnap Server", "HttpPort", "8083");
    const std::optional<int> port = text::ParseInteger<int>(text, text::NumberRules{text::Blanks::SpaceTab, false});
    if (!options_.anyFreePort && (!port || *port < 1 || *port > 65535))
      throw StartFailure("HttpPort=" + text + " en " + iniFile + " no es un puerto válido (de 1 a 65535).");
    if (port && *port >= 0 && *port <= 65535) settings.port = static_cast<uint16_t>(*port);
  }
  if (options_.anyFreePort) settings.port = 0;
  settings.max_threads = options_.maxThreads;
  if (ini) {
    const char* section = "DataSnap Server";
    settings.max_threads = std::max(1, ini->ReadInteger(section, "HttpMaxThreads", settings.max_threads));
    settings.max_queued = std::max(1, ini->ReadInteger(section, "HttpMaxQueued", settings.max_queued));
    settings.max_connections = std::max(1, ini->ReadInteger(section, "HttpMaxConnections", settings.max_connections));
    settings.max_connections_per_address =
        std::max(1, ini->ReadInteger(section, "HttpMaxConnectionsPerAddress", settings.max_connections_per_address));
    settings.read_timeout_ms = std::max(100, ini->ReadInteger(section, "HttpReadTimeout", settings.read_timeout_ms));
    settings.keep_alive_timeout_ms =
        std::max(100, ini->ReadInteger(section, "HttpKeepAliveTimeout", settings.keep_alive_timeout_ms));
    settings.max_body_bytes = static_cast<size_t>(std::max(
        1024, ini->ReadInteger(section, "HttpMaxBodyBytes", static_cast<int>(settings.max_body_bytes))));
    if (ServiceLog* log = data_->Log())
      log->SetMaxFolderBytes(static_cast<uint64_t>(std::max(0, ini->ReadInteger(section, "LogFolderMaxMB", 100))) *
                             1'000'000);
  }
  if (ini && options_.sessions)
    options_.sessions->set_timeout_ms(ini->ReadInteger("DataSnap Server", "SessionTimeout", 3600000));
  if (announce)
    data_->WriteLog(kLogInformation, "Sistema", "Iniciando Mesavant Server en http://" + settings.ip + ":" +
                                      std::to_string(settings.port));
  data_->PasoDeArranque("Abriendo el puerto " + std::to_string(settings.port) + " de " + settings.ip);
  listenedAddress_ = settings.ip;
  auto server = std::make_unique<rest::Server>(settings, *options_.methods, *options_.sessions);
  try {
    server->Start();
  } catch (const std::exception& e) {
    const std::string problem = ListenProblem(settings.ip, settings.port, iniFile);
    throw StartFailure(problem.empty() ? std::string(e.what()) : problem);
  }
  {
    std::lock_guard lock(mutex_);
    probe_ = std::make_shared<rest::FrontProbe>(settings.ip, server->port(),
                                                "/datasnap/rest/TMesavantServerMethods/OnLine");
    server_ = std::move(server);
  }
  if (ini) {
    try {
      // Written into the file as it is now, so that what the console saved meanwhile stays.
      ini->Update([](IniFile& f) {
        f.WriteString("DataSnap Server", "StartTime", TDateTime::Now().FormatDateTime());
        return true;
      });
    } catch (const std::exception& e) {
      // The moment of the start is kept for people to read: settings the service may not
      // rewrite (another user's file) go without it, and the service serves all the same.
      data_->WriteLog(kLogWarning, "Sistema", std::string("No se ha guardado StartTime: ") + e.what());
    }
  }
}

void TMesavant::Tell(LogLevel level, const std::string& category, const std::string& text) {
  data_->WriteLog(level, category, text);
  if (options_.console) options_.console(text);
}

void TMesavant::AnnounceSetup() {
  TMesavantServerData& d = *data_;
  Tell(kLogInformation, "Sistema", "Versión " + d.OwnVersion.ToString() + " de Mesavant Server, para " +
                                       d.TillProductName + " " + d.TillVersion.ToString() + ".");
  const std::string serviceIni = d.ServiceIni() ? d.ServiceIni()->path().string() : std::string();
  Tell(kLogInformation, "Sistema", "Configuración: " + serviceIni + " y " + d.TillConfigFileName() +
                                       "; base de datos de sistema " + d.SystemDBConnectionName() + ".");
  const std::vector<WorkingDatabaseCheck> checks = d.CheckWorkingDatabases();
  if (checks.empty())
    Tell(kLogWarning, "Sistema", "La base de datos de sistema no lista ninguna base de datos de trabajo (CONEXIONBD): "
                                 "ningún dispositivo podrá hacer login.");
  for (const WorkingDatabaseCheck& c : checks) {
    const std::string which = "Base de datos " + std::to_string(c.id) + " (" + c.description + ") " + c.name;
    if (c.problem.empty())
      Tell(kLogInformation, "Sistema", which + "; ajustes del terminal en " + c.terminalConfig + ".");
    else
      Tell(kLogError, "Sistema", "No se puede abrir la base de datos " + std::to_string(c.id) + " (" + c.description +
                                     ") " + c.name + ": " + c.problem + ".");
  }
  const report::TemplateReportEngine::Settings prints = d.ReportSettings();
  Tell(kLogInformation, "Sistema",
       "Impresión: formatos de " + prints.reportFolder + "; " +
           (prints.spoolFolder.empty() ? std::string("trabajos a las colas de CUPS con el nombre de sistema de cada impresora")
                                       : "trabajos como ficheros en " + prints.spoolFolder) +
           "; página de códigos " + report::CodePageName(prints.codePage) + ".");
}

void TMesavant::FailStart(const std::string& record) {
  data_->WriteLog(kLogError, "Sistema", record);
  service_notify::Status(record);
  if (options_.console) options_.console(record);
  {
    std::lock_guard lock(mutex_);
    failed_ = true;
  }
  EnableTimer(false);
  // Nothing is served: say so to the service manager rather than pass for started.
  StopService();
}

bool TMesavant::ServiceStart() {
  std::lock_guard step(stepMutex_);
  try {
    if (!data_->SystemDBReachable()) {
      data_->WriteLog(kLogInformation, "Sistema", "Error conectando con base de datos de sistema. Reintentando...");
      service_notify::Status("Esperando la base de datos de sistema: " + data_->SystemDBProblem());
      if (options_.console)
        options_.console("Error abriendo BD de sistema: " + data_->SystemDBProblem() + " Reintentando cada " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options_.retryInterval).count()) +
                         " s, 5 veces...");
      std::lock_guard lock(mutex_);
      retries_ = 0;
      timerEnabled_ = true;
      wake_.notify_all();
      return false;
    }
    data_->BorrarCopiasDeImpresion();
    AnnounceSetup();
    StartHttp(true);
    data_->WriteLog(kLogInformation, "Estado", "Mesavant Server se ha iniciado.");
    EnableTimer(false);
    TellReady();
    return true;
  } catch (const std::exception& e) {
    FailStart(std::string("Error iniciando servicio: ") + e.what());
  } catch (...) {
    FailStart("Error iniciando ... servicio");
  }
  return false;
}

void TMesavant::TimerStartTimer() {
  // The tick replaces the data module: a stop arriving meanwhile waits for it to end.
  std::lock_guard step(stepMutex_);
  int tick;
  {
    std::lock_guard lock(mutex_);
    tick = ++retries_;
  }
  if (tick >= 6) {
    data_->WriteLog(kLogError, "Sistema", "Error. No se ha podido conectar con la base de datos de sistema.");
    service_notify::Status("No se ha podido conectar con la base de datos de sistema: " + data_->SystemDBProblem());
    if (options_.console)
      options_.console("Error. No se ha podido conectar con la base de datos de sistema: " + data_->SystemDBProblem());
    EnableTimer(false);
    {
      std::lock_guard lock(mutex_);
      gaveUp_ = true;
    }
    StopService();
    return;
  }
  try {
    data_->LoadConfig();
    // A fresh module repeats the whole start-up, with another attempt on the system database.
    data_->PasoDeArranque("Reintento " + std::to_string(tick) + " de 5 con la base de datos de sistema");
    std::unique_ptr<TMesavantServerData> fresh = options_.makeDataModule();
    data_.swap(fresh);
    fresh.reset();
    KeepWatchdog();
    if (!data_->SystemDBReachable()) return;
    data_->BorrarCopiasDeImpresion();
    AnnounceSetup();
    // A start completed by the retry announces itself with its own record below.
    StartHttp(false);
    data_->WriteLog(kLogInformation, "Sistema", "Conectado. Servicio activo y configurado.");
    if (options_.console) options_.console("Conectado. Servicio activo y configurado.");
    EnableTimer(false);
    TellReady();
  } catch (const StartFailure& e) {
    // Waiting longer cannot mend the port's settings.
    FailStart(std::string("Error iniciando servicio: ") + e.what());
  } catch (const std::exception& e) {
    data_->WriteLog(kLogError, "Sistema", std::string("Error iniciando servicio: ") + e.what());
  } catch (...) {
    // The timer's thread must outlive any failure of one step.
    data_->WriteLog(kLogError, "Sistema", "Error iniciando ... servicio");
  }
}

void TMesavant::PrepareDataFolder() {
  // A link in the data folder is left as it is: narrowing through it would change the mode of a
  // file elsewhere, with root's rights when the service runs as root.
  auto narrow = [](const std::string& path, mode_t mode) {
    if (!path.empty()) files::NarrowMode(path, mode);
  };
  const mode_t folder = 0700;
  const mode_t file = 0600;
  TMesavantServerData& d = *data_;
  narrow(d.DataFolder, folder);
  if (IniFile* ini = d.ServiceIni()) narrow(ini->path().string(), file);
  for (const std::string& sub : {d.LogFolder, d.OrdConfigFolder}) {
    if (sub.empty()) continue;
    const files::Folder opened(sub);  // never a link at the folder's name
    if (!opened.opened()) continue;
    narrow(sub, folder);
    // Each file narrowed by NarrowMode, which leaves a link or a file with a second name as it is.
    for (const files::Folder::Entry& e : opened.Entries())
      if (S_ISREG(e.st.st_mode)) narrow(sub + "/" + e.name, file);
  }
  if (!d.DeviceRegistryFileName.empty()) device_registry::Open(d.DeviceRegistryFileName);
}

rest::Server* TMesavant::CurrentServer() const {
  std::lock_guard lock(mutex_);
  return server_.get();
}

void TMesavant::DoStop() {
  service_notify::Stopping();
  service_notify::Status("Deteniendo");
  std::lock_guard step(stepMutex_);
  if (rest::Server* s = CurrentServer()) s->Stop();
  data_->WriteLog(kLogInformation, "Estado", "Mesavant Server se ha detenido");
}

void TMesavant::DoPause() {
  std::lock_guard step(stepMutex_);
  if (rest::Server* s = CurrentServer()) s->Stop();
}

void TMesavant::DoContinue() {
  std::lock_guard step(stepMutex_);
  if (rest::Server* s = CurrentServer()) s->Start();
}

void TMesavant::StopService() {
  if (options_.control) options_.control->StopService();
}

bool TMesavant::Serving() const {
  std::lock_guard lock(mutex_);
  return server_ && server_->running();
}

bool TMesavant::Waiting() const {
  std::lock_guard lock(mutex_);
  return timerEnabled_;
}

uint16_t TMesavant::Port() const {
  std::lock_guard lock(mutex_);
  return server_ ? server_->port() : 0;
}

int TMesavant::RetryCount() const {
  std::lock_guard lock(mutex_);
  return retries_;
}

bool TMesavant::GaveUp() const {
  std::lock_guard lock(mutex_);
  return gaveUp_;
}

bool TMesavant::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void TMesavant::EnableTimer(bool on) {
  std::lock_guard lock(mutex_);
  timerEnabled_ = on;
  wake_.notify_all();
}

void TMesavant::TimerLoop() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    if (!timerEnabled_) {
      wake_.wait(lock, [this] { return closing_ || timerEnabled_; });
      continue;
    }
    if (wake_.wait_for(lock, options_.retryInterval, [this] { return closing_ || !timerEnabled_; }))
      continue;
    lock.unlock();
    TimerStartTimer();
    lock.lock();
  }
}
