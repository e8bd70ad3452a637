#include "service/service_health.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/db/error.h"
#include "platform/atomic_file.h"
#include "platform/folder_files.h"
#include "platform/free_memory.h"
#include "platform/service_control.h"
#include "platform/service_notify.h"
#include "platform/text.h"
#include "platform/waits_behind.h"

namespace {

constexpr const char* kSistema = "Sistema";

// Reads "<key>: <number> kB" lines of a /proc file into the keys asked for.
bool ReadProcKeys(const std::filesystem::path& file, std::vector<std::pair<std::string, std::optional<uint64_t>>>& keys) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    for (auto& [key, value] : keys) {
      if (key != name) continue;
      std::istringstream rest(line.substr(colon + 1));
      uint64_t number = 0;
      if (rest >> number) value = number;
    }
  }
  return true;
}

// An integer ini value as the ini reader of the service reads it: the default for a missing or
// non-numeric value.
long IniInteger(const ServiceHealthSettings::IniLookup& ini, std::string_view section,
                std::string_view key, long fallback) {
  const std::optional<std::string> text = ini(section, key);
  if (!text) return fallback;
  return text::ParseInteger<long>(*text, text::kSettingNumber).value_or(fallback);
}

}  // namespace

// ---- memory figures ----

ProcMemoryReader::ProcMemoryReader(std::filesystem::path meminfo, std::filesystem::path status)
    : meminfo_(std::move(meminfo)), status_(std::move(status)) {}

std::optional<MemoryReader::SystemMemory> ProcMemoryReader::ReadSystem() {
  std::vector<std::pair<std::string, std::optional<uint64_t>>> keys{{"MemTotal", {}}, {"MemAvailable", {}}};
  if (!ReadProcKeys(meminfo_, keys) || !keys[0].second || !keys[1].second) return std::nullopt;
  return SystemMemory{*keys[0].second, *keys[1].second};
}

std::optional<uint64_t> ProcMemoryReader::ReadProcess() {
  std::vector<std::pair<std::string, std::optional<uint64_t>>> keys{{"RssAnon", {}}, {"VmSwap", {}}, {"VmRSS", {}}};
  if (!ReadProcKeys(status_, keys)) return std::nullopt;
  if (keys[0].second) return *keys[0].second + keys[1].second.value_or(0);
  return keys[2].second;  // kernels without the split figures
}

// ---- settings ----

ServiceHealthSettings ServiceHealthSettings::Read(const IniLookup& ini) {
  ServiceHealthSettings s;
  const long rebootHora = IniInteger(ini, "Debug", "RebootHora", 0);
  const std::optional<std::string> horaStr = ini("Debug", "RebootHoraStr");
  s.rebootHoraStr = horaStr ? *horaStr : std::to_string(rebootHora);
  s.rebootCada = static_cast<int>(IniInteger(ini, "Debug", "RebootCada", 0));
  s.memoryLimitKB = static_cast<uint32_t>(IniInteger(ini, "DataSnap Server", "Memoria", 500) * 1000);
  return s;
}

// ---- the routines ----

ServiceHealth::ServiceHealth(ServiceControl& control, LogWriter log, Settings settings,
                             std::shared_ptr<MemoryReader> memory)
    : control_(control),
      log_(std::move(log)),
      memory_(memory ? std::move(memory) : std::make_shared<ProcMemoryReader>()),
      settings_(std::move(settings)) {}

ServiceHealth::~ServiceHealth() { StopTimers(); }

void ServiceHealth::Log(int level, std::string_view category, std::string_view message) noexcept {
  try {
    if (log_) log_(level, category, message);
  } catch (...) {
  }
}

void ServiceHealth::SetSettings(Settings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

ServiceHealth::Settings ServiceHealth::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

int ServiceHealth::stopMethodIndex() const {
  std::lock_guard lock(mutex_);
  return stopMethodIndex_;
}
int ServiceHealth::runtimeErrorCount() const {
  std::lock_guard lock(mutex_);
  return runtimeErrorCount_;
}
int ServiceHealth::rebootHourCounter() const {
  std::lock_guard lock(mutex_);
  return rebootHourCounter_;
}
uint64_t ServiceHealth::lastLoggedMemoryKB() const {
  std::lock_guard lock(mutex_);
  return lastLoggedMemoryKB_;
}
int ServiceHealth::serviceState() const {
  std::lock_guard lock(mutex_);
  return serviceState_;
}

void ServiceHealth::OnMemoryTimer() noexcept {
  int state = ServiceControl::Unknown;
  try {
    state = control_.QueryStatus();
  } catch (const std::exception& e) {
    Log(kLogError, kSistema, std::string("Error en GetMesavantSVCStatus : ") + e.what());
    state = ServiceControl::Unknown;
  } catch (...) {
    state = ServiceControl::Unknown;
  }
  {
    std::lock_guard lock(mutex_);
    serviceState_ = state;
  }
  if (state == ServiceControl::Running) CheckMemory();
}

void ServiceHealth::CheckMemory() noexcept {
  try {
    // What the calls and connections freed goes back to the system before the figures are read,
    // whatever path freed it: the allocator otherwise keeps the free space of its arenas resident
    // (a crowd of slow request bodies dropped before their calls left a fifth of the memory limit
    // there for good), and the process would be judged by memory it no longer uses.
    ReturnAllFreeMemory();
    uint64_t total = 2000000, free = 2000000, used = 0;
    if (std::optional<MemoryReader::SystemMemory> system = memory_->ReadSystem()) {
      total = system->totalKB;
      free = system->freeKB;
    }
    if (std::optional<uint64_t> process = memory_->ReadProcess()) {
      used = *process;
      Log(kLogDebug, kSistema, "Memoria utilizada (kb): " + std::to_string(used));
    }

    bool report = false;
    Settings s;
    {
      std::lock_guard lock(mutex_);
      s = settings_;
      // Report once the process passes a tenth of the physical memory, and again each time it
      // has grown by another tenth since the last report.
      if (total / 10 + lastLoggedMemoryKB_ < used) {
        report = true;
        lastLoggedMemoryKB_ = used;
      }
    }
    if (report) {
      Log(kLogInformation, kSistema, "Memoria del sistema (kb): " + std::to_string(total));
      Log(kLogInformation, kSistema, "Memoria utilizada por Mesavant (kb): " + std::to_string(used));
      Log(kLogInformation, kSistema, "Memoria libre (kb): " + std::to_string(free));
    }

    if (free >= s.freeMemoryMinKB && s.memoryLimitKB >= used) {
      std::lock_guard lock(mutex_);
      memoryOverChecks_ = 0;
      return;
    }
    const bool shortOfFree = free < s.freeMemoryMinKB, pastLimit = s.memoryLimitKB < used;
    int overChecks;
    {
      std::lock_guard lock(mutex_);
      overChecks = memoryOverChecks_ = (shortOfFree || pastLimit) ? memoryOverChecks_ + 1 : 0;
    }
    if (!shortOfFree && !pastLimit) return;
    // A burst of large requests takes its memory for seconds and gives it back; the service's
    // own growth stays. Only memory still past its bounds at the next check restarts.
    if (overChecks < kMemoryChecksToRestart) {
      Log(kLogWarning, kSistema,
          "Memoria por encima del límite (kb): utilizada " + std::to_string(used) + ", libre " + std::to_string(free) +
              ". Se reiniciará el servicio si sigue así en la próxima comprobación.");
      return;
    }
    {
      std::lock_guard lock(mutex_);
      memoryOverChecks_ = 0;
    }
    // Requests can make the process grow, so these restarts count among the stops that requests
    // may cause in an hour.
    if (shortOfFree) {
      Log(kLogInformation, kSistema,
          "El sistema se está quedando sin memoria disponible. Liberando memoria de Mesavant");
      if (TakeRequestStop()) RestartService();
    } else {
      Log(kLogInformation, kSistema, "El servicio Mesavant se reiniciará para liberar memoria.");
      if (TakeRequestStop()) RestartService();
    }
  } catch (...) {
    // The watch runs again at the next tick.
  }
}

namespace {

// The items of a comma list as the platform's comma text reads it: commas and blanks separate
// items, an item may be in double quotes (a doubled quote inside stands for one).
std::vector<std::string> CommaItems(std::string_view list) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ',' || static_cast<unsigned char>(list[i]) <= 32)) ++i;
    if (i >= list.size()) break;
    std::string item;
    if (list[i] == '"') {
      ++i;
      while (i < list.size()) {
        if (list[i] == '"') {
          if (i + 1 < list.size() && list[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += list[i++];
      }
    } else {
      while (i < list.size() && list[i] != ',' && static_cast<unsigned char>(list[i]) > 32) item += list[i++];
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

bool ServiceHealth::HourListed(std::string_view list, int hour) {
  const std::string wanted = std::to_string(hour);
  for (const std::string& item : CommaItems(list))
    if (item == wanted) return true;
  return false;
}

std::optional<std::vector<int>> ServiceHealth::HourList(std::string_view list) {
  std::vector<int> hours;
  for (const std::string& item : CommaItems(list)) {
    int hour = -1;
    for (int h = 0; h < 24 && hour < 0; ++h)
      if (item == std::to_string(h)) hour = h;
    if (hour < 0) return std::nullopt;
    hours.push_back(hour);
  }
  return hours;
}

std::string ServiceHealth::HourListProblem(std::string_view list) {
  for (const std::string& item : CommaItems(list)) {
    if (HourList(item)) continue;
    // The hourly check compares texts: an item is an hour only written as the clock's hour is.
    std::string text = "Horas de reinicio diario: el servicio no se reiniciaría nunca con \"" + item +
                       "\", porque compara cada hora, tal como está escrita, con la hora del reloj escrita 0, 1, "
                       "2 ... 23";
    const std::optional<int> value = text::ParseInteger<int>(item, text::NumberRules{text::Blanks::None, false});
    if (value && *value >= 0 && *value <= 23) text += "; escriba " + std::to_string(*value);
    return text + ". Separe las horas con comas (por ejemplo 3,15).";
  }
  return {};
}

void ServiceHealth::OnRebootTimer(TDateTime now) noexcept {
  try {
    Settings s = settings();
    if (!s.rebootHoraStr.empty()) {
      if (HourListed(s.rebootHoraStr, now.Decode().hour)) {
        Log(kLogInformation, kSistema, "Reinicio programado a las " + s.rebootHoraStr + " h.");
        StopService();
      }
    } else if (s.rebootCada != 0) {
      bool due = false;
      {
        std::lock_guard lock(mutex_);
        if (++rebootHourCounter_ == s.rebootCada) {
          rebootHourCounter_ = 0;
          due = true;
        }
      }
      if (due) {
        Log(kLogInformation, kSistema, "Reinicio programado cada " + std::to_string(s.rebootCada) + " horas.");
        StopService();
      }
    }
  } catch (const std::exception& e) {
    Log(kLogError, kSistema, std::string("Error en TimerRebootServicio ") + e.what());
  } catch (...) {
    Log(kLogError, kSistema, "Error en TimerRebootServicio ");
  }
}

void ServiceHealth::StopService() noexcept {
  int method;
  {
    // Two requests at the same moment take two different methods.
    std::lock_guard lock(mutex_);
    if (stopMethodIndex_ < 0 || stopMethodIndex_ > 4) stopMethodIndex_ = 0;
    method = stopMethodIndex_++;
  }
  try {
    switch (method) {
      case 0:
        Log(kLogInformation, kSistema, "Deteniendo servicio");
        try {
          if (control_.StopService() == ServiceControl::Result::AccessDenied)
            Log(kLogError, "Mesavant GUI", "Se requieren privilegios de Administrador.");
        } catch (...) {
        }
        break;
      case 1:
        Log(kLogInformation, kSistema, "Deteniendo servicio por línea de comandos");
        control_.StopServiceDetached();
        break;
      case 2:
        Log(kLogInformation, kSistema, "Terminando proceso del servicio");
        control_.TerminateProcess();
        break;
      case 3:
        Log(kLogInformation, kSistema, "Terminando proceso por línea de comandos");
        control_.KillProcessDetached();
        break;
      default:
        Log(kLogInformation, kSistema, "Terminando servicio");
        if (settings().endsApplication) control_.EndApplication();
        break;
    }
  } catch (...) {
  }
}

void ServiceHealth::RestartService() noexcept { StopService(); }

namespace {

// Whether a stop at `t` falls outside the hour before `now`. A time ahead of `now` by more than
// an hour (the clock was set back) no longer counts either.
bool OutsideTheHour(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  return now - t >= std::chrono::hours(1) || t - now >= std::chrono::hours(1);
}

}  // namespace

void ServiceHealth::KeepRequestStopsIn(std::filesystem::path file) noexcept {
  try {
    std::vector<std::chrono::system_clock::time_point> read;
    {
      // Never through a link; an hour's stops take a few lines.
      std::istringstream in(files::ReadInFolder(file.string(), 65536).value_or(std::string()));
      long long seconds = 0;
      while (in >> seconds)
        read.push_back(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
    }
    std::lock_guard lock(mutex_);
    requestStopsFile_ = std::move(file);
    const auto now = clock_();
    for (const auto t : read)
      if (!OutsideTheHour(t, now)) requestStops_.push_back(t);
  } catch (...) {
  }
}

void ServiceHealth::SaveRequestStopsLocked() noexcept {
  if (requestStopsFile_.empty()) return;
  try {
    // A new file renamed over the old one: a stop that ends the process mid-write never leaves
    // half a list behind, and nothing is written through a link.
    std::string text;
    for (const auto t : requestStops_)
      text += std::to_string(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count()) + "\n";
    files::WriteAtomically(requestStopsFile_.string(), text, requestStopsFile_.string() + ".tmp");
  } catch (...) {
  }
}

bool ServiceHealth::TakeRequestStop() noexcept {
  bool allowed;
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    std::erase_if(requestStops_, [&](auto t) { return OutsideTheHour(t, now); });
    allowed = static_cast<int>(requestStops_.size()) < kMaxRequestStopsPerHour;
    if (allowed) {
      requestStops_.push_back(now);
      // Written before the stop is performed: the stop may end this process.
      SaveRequestStopsLocked();
    }
  }
  if (!allowed)
    Log(kLogError, kSistema,
        "Parada del servicio no realizada: ya se ha detenido " + std::to_string(kMaxRequestStopsPerHour) +
            " veces en la última hora a petición de las llamadas.");
  return allowed;
}

bool ServiceHealth::StopServiceFromRequest() noexcept {
  if (!TakeRequestStop()) return false;
  StopService();
  return true;
}

void ServiceHealth::CountRuntimeError() noexcept {
  // A call that gave its run up to wait behind another runs again: nothing failed.
  if (behind::RunsAgain()) return;
  Log(kLogError, kSistema, "Excepción de ejecución.");
  bool stop;
  {
    std::lock_guard lock(mutex_);
    stop = ++runtimeErrorCount_ >= 3;
  }
  if (stop) StopServiceFromRequest();
}

void ServiceHealth::CountAccessViolation(const std::exception& error) noexcept {
  if (behind::RunsAgain()) return;
  bool stop;
  {
    const auto* engine = dynamic_cast<const db::Error*>(&error);
    const bool counted = engine && engine->IsEngineFault();
    std::lock_guard lock(mutex_);
    if (counted) ++runtimeErrorCount_;
    stop = runtimeErrorCount_ >= 3;
  }
  if (stop) StopServiceFromRequest();
}

void ServiceHealth::ResetErrorCount() noexcept {
  std::lock_guard lock(mutex_);
  runtimeErrorCount_ = 0;
}

// ---- timers ----

void ServiceHealth::StartTimers(std::chrono::milliseconds memoryInterval,
                                std::chrono::milliseconds rebootInterval) {
  StopTimers();
  {
    std::lock_guard lock(timerMutex_);
    timersStopping_ = false;
  }
  timerThread_ = std::thread([this, memoryInterval, rebootInterval] { TimerLoop(memoryInterval, rebootInterval); });
}

void ServiceHealth::StopTimers() {
  {
    std::lock_guard lock(timerMutex_);
    timersStopping_ = true;
  }
  timerWake_.notify_all();
  if (!timerThread_.joinable()) return;
  if (timerThread_.get_id() == std::this_thread::get_id())
    timerThread_.detach();  // a check that ended the application is tearing us down
  else
    timerThread_.join();
}

void ServiceHealth::KeepWatchdog(std::optional<std::chrono::milliseconds> interval, std::function<bool()> alive) {
  {
    std::lock_guard lock(timerMutex_);
    watchdogInterval_ = interval;
    alive_ = std::move(alive);
    watchdogChanged_ = true;
  }
  timerWake_.notify_all();
}

void ServiceHealth::TimerLoop(std::chrono::milliseconds memoryInterval, std::chrono::milliseconds rebootInterval) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point nextMemory = Clock::now() + memoryInterval;
  Clock::time_point nextReboot = Clock::now() + rebootInterval;
  // Due at once, and again at once whenever the watchdog is handed over.
  Clock::time_point nextPing = Clock::now();
  std::unique_lock lock(timerMutex_);
  for (;;) {
    Clock::time_point next = std::min(nextMemory, nextReboot);
    if (watchdogInterval_) next = std::min(next, nextPing);
    if (timerWake_.wait_until(lock, next, [&] { return timersStopping_ || watchdogChanged_; })) {
      if (timersStopping_) return;
      watchdogChanged_ = false;
      nextPing = Clock::now();
      continue;
    }
    const Clock::time_point now = Clock::now();
    const bool memoryDue = now >= nextMemory, rebootDue = now >= nextReboot;
    const bool pingDue = watchdogInterval_ && now >= nextPing;
    const std::function<bool()> alive = pingDue ? alive_ : nullptr;
    lock.unlock();
    if (memoryDue) {
      OnMemoryTimer();
      nextMemory += memoryInterval;
    }
    if (rebootDue) {
      OnRebootTimer(TDateTime::Now());
      nextReboot += rebootInterval;
    }
    // Sent on this thread after the checks: one that hangs keeps the message from being sent.
    if (pingDue) {
      bool answers = false;
      try {
        answers = alive && alive();
      } catch (...) {
      }
      if (answers) service_notify::Watchdog();
    }
    // A tick that ran late is not made up for several times.
    const Clock::time_point after = Clock::now();
    if (nextMemory < after) nextMemory = after + memoryInterval;
    if (nextReboot < after) nextReboot = after + rebootInterval;
    lock.lock();
    if (pingDue && watchdogInterval_) nextPing = after + *watchdogInterval_;
  }
}
