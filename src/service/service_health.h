// Keeps the service healthy without an operator: restarts it when the process grows past its
// memory limit or the machine runs short of free memory, stops it at the scheduled hours or
// after a number of hours (the service manager or the console's watchdog starts it again), and
// stops it after repeated runtime errors. A stop escalates through five methods, one further on
// each request, because a hung service may not react to the gentle ones.
//
// The data module owns one ServiceHealth. Every stop and restart goes through ServiceControl.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/date_time.h"
#include "service/service_log.h"

class ServiceControl;

// Reads memory figures in kilobytes of 1024 bytes, truncated.
class MemoryReader {
 public:
  struct SystemMemory {
    uint64_t totalKB = 0;  // physical memory
    uint64_t freeKB = 0;   // memory available to new work without swapping
  };
  virtual ~MemoryReader() = default;
  // Empty when the figures cannot be read.
  virtual std::optional<SystemMemory> ReadSystem() = 0;
  // The service process's private memory (anonymous resident memory plus what of it is swapped
  // out); empty when it cannot be read.
  virtual std::optional<uint64_t> ReadProcess() = 0;
};

// MemoryReader on /proc: MemTotal and MemAvailable of /proc/meminfo, RssAnon + VmSwap of
// /proc/self/status.
class ProcMemoryReader : public MemoryReader {
 public:
  explicit ProcMemoryReader(std::filesystem::path meminfo = "/proc/meminfo",
                            std::filesystem::path status = "/proc/self/status");
  std::optional<SystemMemory> ReadSystem() override;
  std::optional<uint64_t> ReadProcess() override;

 private:
  std::filesystem::path meminfo_, status_;
};

struct ServiceHealthSettings {
  uint32_t memoryLimitKB = 500 * 1000;  // "DataSnap Server"/"Memoria" (500) × 1000
  uint32_t freeMemoryMinKB = 100000;
  // "Debug"/"RebootHoraStr": hours 0-23 as a comma list (HourList); by default the text of "RebootHora"
  // (0), so a service ini without these keys stops the service in the hour after midnight.
  std::string rebootHoraStr = "0";
  int rebootCada = 0;  // "Debug"/"RebootCada": stop every so many hours; 0 = never
  // The last stop method ends the application; the console's copy never ends itself.
  bool endsApplication = true;

  // The value of a key of the service ini, empty when the key is missing.
  using IniLookup = std::function<std::optional<std::string>(std::string_view section, std::string_view key)>;
  // Reads the settings above from the service ini with their defaults.
  static ServiceHealthSettings Read(const IniLookup& ini);
};

class ServiceHealth {
 public:
  using Settings = ServiceHealthSettings;

  static constexpr std::chrono::milliseconds kMemoryInterval{60000};
  static constexpr std::chrono::milliseconds kRebootInterval{3600000};

  // `control` and whatever `log` writes to must outlive this object. Without a reader the
  // figures come from /proc.
  ServiceHealth(ServiceControl& control, LogWriter log, Settings settings = {},
                std::shared_ptr<MemoryReader> memory = nullptr);
  // Stops the timers.
  ~ServiceHealth();
  ServiceHealth(const ServiceHealth&) = delete;
  ServiceHealth& operator=(const ServiceHealth&) = delete;

  // Starts the two timers on a thread of their own: the memory watch every `memoryInterval`,
  // the scheduled-stop check every `rebootInterval`, both counted from now. The console never
  // starts them.
  void StartTimers(std::chrono::milliseconds memoryInterval = kMemoryInterval,
                   std::chrono::milliseconds rebootInterval = kRebootInterval);
  // Stops the timers and waits for a running check to end.
  void StopTimers();
  // Keeps the service manager's watchdog (service_notify::Watchdog) from the timers' thread,
  // every `interval` (from service_notify::WatchdogInterval; none keeps no watchdog), sent only
  // once the checks due at that moment have ended and `alive` says the service answers. A check
  // that hangs, or a service that no longer answers, stops the messages, and the manager ends the
  // service and starts it again. May be called before or after StartTimers; `alive` runs on the
  // timers' thread. Before it is called nothing is sent.
  void KeepWatchdog(std::optional<std::chrono::milliseconds> interval, std::function<bool()> alive);

  // The memory timer's tick: reads the service's state and, when it runs, checks the memory.
  void OnMemoryTimer() noexcept;
  // The memory watch: logs growth by tenths of the physical memory and restarts the service
  // when free memory is short or the process is past its limit, once the allocator has handed
  // its free memory back and the figures still say so at kMemoryChecksToRestart checks in a row:
  // a burst of requests passes within a check, the service's own growth stays. Requests can make
  // the process grow, so these restarts count among the stops of StopServiceFromRequest's
  // hourly bound.
  void CheckMemory() noexcept;
  static constexpr int kMemoryChecksToRestart = 2;
  // The hourly tick at local time `now`: stops the service at a listed hour, or every
  // `rebootCada` ticks.
  void OnRebootTimer(TDateTime now) noexcept;

  // Performs the current stop method, then moves on to the next one for the next request:
  // 0 service manager stop, 1 detached stop command, 2 terminate the process, 3 detached kill,
  // 4 end the application (unless the settings say not to); then 0 again. Never throws.
  void StopService() noexcept;
  // Restarts the service: performs the current stop method, which under the unit is followed by
  // a start (the restart job, or the unit's Restart=always after a signal or an exit), so that
  // the service ends as any stop does, its calls finished and its stop logged. Nothing is killed
  // beside it: a stop that does not come is taken further by the next request (the next
  // method), and the service manager kills one that outlasts its TimeoutStopSec. Never throws.
  void RestartService() noexcept;

  // A stop asked for on a request's path (a server method), never by a timer: performs
  // StopService unless kMaxRequestStopsPerHour such stops were already performed in the last
  // hour, in which case the refusal is logged and nothing is stopped. Returns whether it stopped.
  // Never throws.
  bool StopServiceFromRequest() noexcept;

  // The error count of the server methods: three counted errors stop the service (on a
  // request's path, see above), and every further one without a reset stops it again with the
  // next method. Neither counts, logs nor stops anything for a call that gave its run up to wait
  // behind another (behind::RunsAgain): it runs again, and that is no failure.
  void CountRuntimeError() noexcept;
  // Counts `error` when the database engine raised it as a fault of its own (db::Error's
  // IsEngineFault), never by its text, which may carry what a request sent; then stops the
  // service whenever the count is 3 or more, counted now or not.
  void CountAccessViolation(const std::exception& error) noexcept;
  void ResetErrorCount() noexcept;

  // The most stops a request's path may cause within one hour: one full escalation through the
  // five stop methods.
  static constexpr int kMaxRequestStopsPerHour = 5;
  // The clock of the hourly stop budget (wall time, since it outlives the process); tests move
  // it. REQUIRES: set before use.
  void SetClock(std::function<std::chrono::system_clock::time_point()> clock) { clock_ = std::move(clock); }
  // Keeps the times of the stops that requests caused in `file` (one a line, seconds since the
  // epoch), so that the hourly bound holds across restarts: reads the stops of the last hour
  // that it holds, and writes it again at each stop. A file that cannot be read counts no stop;
  // one that cannot be written leaves the bound in memory. Never throws.
  void KeepRequestStopsIn(std::filesystem::path file) noexcept;

  // Replaces the settings (the data module re-reads its ini).
  void SetSettings(Settings settings);
  Settings settings() const;

  int stopMethodIndex() const;
  int runtimeErrorCount() const;
  int rebootHourCounter() const;
  uint64_t lastLoggedMemoryKB() const;
  int serviceState() const;  // last state seen by the memory timer (ServiceControl::State)

  // True when `hour` (0-23, written without a leading zero) is an item of the comma list
  // `list` (commas and blanks separate items; an item may be in double quotes).
  static bool HourListed(std::string_view list, int hour);
  // The hours of a daily-stop list when every item is an hour that HourListed can match (0-23,
  // no leading zero: "3,15", "3 15"); nullopt otherwise ("3;15", "03", "24"). The configuration
  // form accepts exactly these lists.
  static std::optional<std::vector<int>> HourList(std::string_view list);
  // What the configuration form and the service's start record say of a list that HourList
  // refuses: its first item that HourListed never matches, why, and how the hours are written;
  // empty when HourList accepts the list.
  static std::string HourListProblem(std::string_view list);

 private:
  void Log(int level, std::string_view category, std::string_view message) noexcept;
  // Takes one of the hourly stops that requests may cause; false (logged) when none is left.
  bool TakeRequestStop() noexcept;
  // Writes the stops of the last hour to the file. REQUIRES: mutex_ held.
  void SaveRequestStopsLocked() noexcept;
  void TimerLoop(std::chrono::milliseconds memoryInterval, std::chrono::milliseconds rebootInterval);

  ServiceControl& control_;
  LogWriter log_;
  std::shared_ptr<MemoryReader> memory_;

  mutable std::mutex mutex_;  // guards the settings and the counters below
  Settings settings_;
  int stopMethodIndex_ = 0;
  int runtimeErrorCount_ = 0;
  int rebootHourCounter_ = 0;
  uint64_t lastLoggedMemoryKB_ = 0;
  int serviceState_ = 0;
  int memoryOverChecks_ = 0;  // checks in a row that found the memory past its bounds
  std::vector<std::chrono::system_clock::time_point> requestStops_;  // within the last hour
  std::filesystem::path requestStopsFile_;
  std::function<std::chrono::system_clock::time_point()> clock_ = [] { return std::chrono::system_clock::now(); };

  std::mutex timerMutex_;  // guards the two flags and the watchdog below
  std::condition_variable timerWake_;
  bool timersStopping_ = false;
  bool watchdogChanged_ = false;
  std::optional<std::chrono::milliseconds> watchdogInterval_;
  std::function<bool()> alive_;
  std::thread timerThread_;
};
