#include "service/mesavant.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/ini_file.h"
#include "platform/rest/server.h"
#include "platform/rest/session.h"
#include "platform/service_control.h"
#include "platform/date_time.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"
#include "service/service_log.h"

namespace fs = std::filesystem;

TMesavant::TMesavant(Options options) : options_(std::move(options)) {
  data_ = options_.makeDataModule();
  PrepareDataFolder();
  timer_ = std::thread([this] { TimerLoop(); });
}

TMesavant::~TMesavant() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    wake_.notify_all();
  }
  if (timer_.joinable()) timer_.join();
  if (server_) server_->Stop();
  server_.reset();
  data_.reset();
}

void TMesavant::StartHttp(bool announce) {
  IniFile* ini = data_->ServiceIni();
  rest::ServerSettings settings;
  settings.ip = ini ? ini->ReadString("DataSnap Server", "HttpIp", "127.0.0.1") : "127.0.0.1";
  settings.port = static_cast<uint16_t>(ini ? ini->ReadInteger("DataSnap Server", "HttpPort", 8083) : 8083);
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
  auto server = std::make_unique<rest::Server>(settings, *options_.methods, *options_.sessions);
  server->Start();
  {
    std::lock_guard lock(mutex_);
    server_ = std::move(server);
  }
  if (ini) {
    ini->WriteString("DataSnap Server", "StartTime", TDateTime::Now().FormatDateTime());
    ini->Save();
  }
}

bool TMesavant::ServiceStart() {
  std::lock_guard step(stepMutex_);
  try {
    if (!data_->SystemDBReachable()) {
      data_->WriteLog(kLogInformation, "Sistema", "Error conectando con base de datos de sistema. Reintentando...");
      std::lock_guard lock(mutex_);
      retries_ = 0;
      timerEnabled_ = true;
      wake_.notify_all();
      return false;
    }
    data_->BorrarCopiasDeImpresion();
    StartHttp(true);
    data_->WriteLog(kLogInformation, "Estado", "Mesavant Server se ha iniciado.");
    EnableTimer(false);
    return true;
  } catch (const std::exception& e) {
    data_->WriteLog(kLogError, "Sistema", std::string("Error iniciando servicio: ") + e.what());
  } catch (...) {
    data_->WriteLog(kLogError, "Sistema", "Error iniciando ... servicio");
  }
  // Nothing is served: say so to the service manager rather than pass for started.
  StopService();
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
    std::unique_ptr<TMesavantServerData> fresh = options_.makeDataModule();
    data_.swap(fresh);
    fresh.reset();
    if (!data_->SystemDBReachable()) return;
    data_->BorrarCopiasDeImpresion();
    // A start completed by the retry announces itself with its own record below.
    StartHttp(false);
    data_->WriteLog(kLogInformation, "Sistema", "Conectado. Servicio activo y configurado.");
    EnableTimer(false);
  } catch (const std::exception& e) {
    data_->WriteLog(kLogError, "Sistema", std::string("Error iniciando servicio: ") + e.what());
  } catch (...) {
    // The timer's thread must outlive any failure of one step.
    data_->WriteLog(kLogError, "Sistema", "Error iniciando ... servicio");
  }
}

void TMesavant::PrepareDataFolder() {
  std::error_code ec;
  auto narrow = [&](const std::string& path, fs::perms perms) {
    if (!path.empty() && fs::exists(path, ec)) fs::permissions(path, perms, fs::perm_options::replace, ec);
  };
  const fs::perms folder = fs::perms::owner_all;
  const fs::perms file = fs::perms::owner_read | fs::perms::owner_write;
  TMesavantServerData& d = *data_;
  narrow(d.DataFolder, folder);
  if (IniFile* ini = d.ServiceIni()) narrow(ini->path().string(), file);
  for (const std::string& sub : {d.LogFolder, d.OrdConfigFolder}) {
    if (sub.empty() || !fs::is_directory(sub, ec)) continue;
    narrow(sub, folder);
    for (fs::directory_iterator it(sub, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) narrow(it->path().string(), file);
  }
  if (!d.DeviceRegistryFileName.empty()) device_registry::Open(d.DeviceRegistryFileName);
}

rest::Server* TMesavant::CurrentServer() const {
  std::lock_guard lock(mutex_);
  return server_.get();
}

void TMesavant::DoStop() {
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
