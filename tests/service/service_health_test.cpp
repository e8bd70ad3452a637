#include "service/service_health.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <fstream>
#include <map>
#include <thread>

#include "platform/db/error.h"
#include "platform/waits_behind.h"
#include "support/hasta.h"
#include "support/notify_socket.h"
#include "support/recording_service_control.h"
#include "support/sanitizer.h"
#include "support/test_database.h"

using testing_support::RecordingServiceControl;

namespace {

struct Record {
  int level;
  std::string category, message;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Record& r) {
  return o << r.level << " " << r.category << " " << r.message;
}

class RecordedLog {
 public:
  LogWriter Writer() {
    return [this](int level, std::string_view category, std::string_view message) {
      std::lock_guard lock(mutex_);
      records_.push_back({level, std::string(category), std::string(message)});
    };
  }
  std::vector<Record> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Record> records_;
};

class FakeMemory : public MemoryReader {
 public:
  std::optional<SystemMemory> system = SystemMemory{8000000, 4000000};
  std::optional<uint64_t> process = 100000;
  int reads = 0;
  std::optional<SystemMemory> ReadSystem() override {
    ++reads;
    return system;
  }
  std::optional<uint64_t> ReadProcess() override { return process; }
};

// A restart is the current stop method alone: under the unit, each is followed by a start.
const std::vector<std::string> kRestart = {"StopService"};

TDateTime At(int hour, int minute = 0) { return TDateTime::FromParts(2024, 3, 5, hour, minute, 0); }

class Health : public ::testing::Test {
 protected:
  RecordingServiceControl control;
  RecordedLog log;
  std::shared_ptr<FakeMemory> memory = std::make_shared<FakeMemory>();

  std::unique_ptr<ServiceHealth> Make(ServiceHealth::Settings s = {}) {
    return std::make_unique<ServiceHealth>(control, log.Writer(), s, memory);
  }
  // The local hours (0-23) of one day whose tick stops the service.
  std::vector<int> StoppingHours(ServiceHealth& h) {
    std::vector<int> hours;
    for (int hour = 0; hour < 24; ++hour) {
      control.Clear();
      h.OnRebootTimer(At(hour, 17));
      if (!control.actions().empty()) hours.push_back(hour);
    }
    return hours;
  }
};

}  // namespace

// ---- settings ----

TEST(ServiceHealthSettings, AreReadFromTheServiceIniWithTheirDefaults) {
  using Ini = std::map<std::pair<std::string, std::string>, std::string>;
  struct Case {
    const char* what;
    Ini ini;
    std::string horaStr;
    int cada;
    uint32_t limit;
  } cases[] = {
      {"no key at all: the stop after midnight", {}, "0", 0, 500000},
      {"RebootHora alone", {{{"Debug", "RebootHora"}, "3"}}, "3", 0, 500000},
      {"RebootHoraStr wins over RebootHora", {{{"Debug", "RebootHora"}, "3"}, {{"Debug", "RebootHoraStr"}, "3,15"}}, "3,15", 0, 500000},
      {"RebootHoraStr present but empty", {{{"Debug", "RebootHoraStr"}, ""}, {{"Debug", "RebootCada"}, "12"}}, "", 12, 500000},
      {"Memoria 800", {{{"DataSnap Server", "Memoria"}, "800"}}, "0", 0, 800000},
      {"a bad number keeps the default", {{{"DataSnap Server", "Memoria"}, "mucha"}, {{"Debug", "RebootCada"}, "x"}}, "0", 0, 500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ServiceHealth::Settings s = ServiceHealth::Settings::Read(
        [&](std::string_view section, std::string_view key) -> std::optional<std::string> {
          auto it = c.ini.find({std::string(section), std::string(key)});
          if (it == c.ini.end()) return std::nullopt;
          return it->second;
        });
    EXPECT_EQ(s.rebootHoraStr, c.horaStr);
    EXPECT_EQ(s.rebootCada, c.cada);
    EXPECT_EQ(s.memoryLimitKB, c.limit);
    EXPECT_EQ(s.freeMemoryMinKB, 100000u);
  }
}

// ---- scheduled stops ----

TEST_F(Health, ListedHoursStopTheServiceAtTheirTicks) {
  struct Case {
    const char* list;
    std::vector<int> hours;
  } cases[] = {
      {"3,15", {3, 15}},  {"03", {}},          {"3 15", {3, 15}}, {" 0 ", {0}},
      {"\"7\",22", {7, 22}}, {"3,,15", {3, 15}}, {"24,-1,x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    ServiceHealth::Settings s;
    s.rebootHoraStr = c.list;
    s.rebootCada = 2;  // ignored while there is an hour list
    auto h = Make(s);
    EXPECT_EQ(StoppingHours(*h), c.hours);
  }
}

// The list the configuration form accepts is exactly one whose every item the hourly check
// matches; the sample settings write it in this form.
TEST(HealthHours, AHourListIsAcceptedOnlyWhenEveryItemCanMatch) {
  struct Case {
    const char* list;
    std::optional<std::vector<int>> hours;
  } cases[] = {
      {"", std::vector<int>{}},  {"3,15", std::vector<int>{3, 15}}, {"3 15", std::vector<int>{3, 15}},
      {"\"7\",22", std::vector<int>{7, 22}}, {"3;15", std::nullopt}, {"03", std::nullopt},
      {"24", std::nullopt}, {"3,x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceHealth::HourList(c.list), c.hours) << c.list;
}

TEST_F(Health, TheDefaultSettingsStopOnceADayInTheHourAfterMidnight) {
  auto h = Make();
  EXPECT_EQ(StoppingHours(*h), std::vector<int>{0});
}

TEST_F(Health, AScheduledHourLogsItsRecordAndStops) {
  ServiceHealth::Settings s;
  s.rebootHoraStr = "3,15";
  auto h = Make(s);
  h->OnRebootTimer(At(15, 42));
  EXPECT_EQ(log.records(), (std::vector<Record>{{2, "Sistema", "Reinicio programado a las 3,15 h."},
                                                {2, "Sistema", "Deteniendo servicio"}}));
  EXPECT_EQ(control.actions(), std::vector<std::string>{"StopService"});
}

TEST_F(Health, APeriodStopsEverySoManyTicks) {
  ServiceHealth::Settings s;
  s.rebootHoraStr = "";
  s.rebootCada = 5;
  auto h = Make(s);
  std::vector<int> stoppingTicks;
  for (int tick = 1; tick <= 16; ++tick) {
    control.Clear();
    h->OnRebootTimer(At(tick % 24));
    if (!control.actions().empty()) stoppingTicks.push_back(tick);
  }
  EXPECT_EQ(stoppingTicks, (std::vector<int>{5, 10, 15}));
  EXPECT_EQ(h->rebootHourCounter(), 1);
  EXPECT_EQ(log.records()[0], (Record{2, "Sistema", "Reinicio programado cada 5 horas."}));
}

TEST_F(Health, NoHoursAndNoPeriodNeverStop) {
  ServiceHealth::Settings s;
  s.rebootHoraStr = "";
  s.rebootCada = 0;
  auto h = Make(s);
  for (int tick = 0; tick < 48; ++tick) h->OnRebootTimer(At(tick % 24));
  EXPECT_TRUE(control.calls().empty());
  EXPECT_TRUE(log.records().empty());
}

// ---- the stop methods ----

TEST_F(Health, SuccessiveStopsEscalateThroughTheFiveMethodsAndStartOver) {
  auto h = Make();
  for (int i = 0; i < 7; ++i) h->StopService();
  EXPECT_EQ(control.actions(), (std::vector<std::string>{"StopService", "StopServiceDetached", "TerminateProcess",
                                                         "KillProcessDetached", "EndApplication", "StopService",
                                                         "StopServiceDetached"}));
  std::vector<std::string> texts;
  for (const Record& r : log.records()) {
    EXPECT_EQ(r.level, 2);
    EXPECT_EQ(r.category, "Sistema");
    texts.push_back(r.message);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Deteniendo servicio", "Deteniendo servicio por línea de comandos",
                                             "Terminando proceso del servicio",
                                             "Terminando proceso por línea de comandos", "Terminando servicio",
                                             "Deteniendo servicio", "Deteniendo servicio por línea de comandos"}));
  EXPECT_EQ(h->stopMethodIndex(), 2);
}

TEST_F(Health, AStopRefusedForLackOfRightsIsLoggedAndTheNextRequestMovesOn) {
  control.stopResult = ServiceControl::Result::AccessDenied;
  auto h = Make();
  h->StopService();
  EXPECT_EQ(log.records(), (std::vector<Record>{{2, "Sistema", "Deteniendo servicio"},
                                                {0, "Mesavant GUI", "Se requieren privilegios de Administrador."}}));
  h->StopService();
  EXPECT_EQ(control.actions(), (std::vector<std::string>{"StopService", "StopServiceDetached"}));
}

TEST_F(Health, ConcurrentStopRequestsNeverShareOrSkipAMethod) {
  auto h = Make();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) h->StopService();
    });
  for (std::thread& t : threads) t.join();
  std::map<std::string, int> uses;
  for (const std::string& a : control.actions()) ++uses[a];
  EXPECT_EQ(uses, (std::map<std::string, int>{{"StopService", 80}, {"StopServiceDetached", 80},
                                              {"TerminateProcess", 80}, {"KillProcessDetached", 80},
                                              {"EndApplication", 80}}));
}

TEST_F(Health, ARestartIsTheCurrentStopMethodAndNothingKillsBehindIt) {
  auto h = Make();
  h->RestartService();
  EXPECT_EQ(control.actions(), kRestart);
  control.Clear();
  h->RestartService();  // the stop inside moved on to the next method
  EXPECT_EQ(control.actions(), (std::vector<std::string>{"StopServiceDetached"}));
}

// ---- the memory watch ----

TEST_F(Health, MemoryRulesRestartWhenFreeMemoryIsShortOrTheProcessPassesItsLimit) {
  struct Case {
    const char* what;
    std::optional<MemoryReader::SystemMemory> system;
    std::optional<uint64_t> used;
    std::vector<Record> records;
    bool restart;
  } cases[] = {
      {"within limits", MemoryReader::SystemMemory{8000000, 4000000}, 400000, {{5, "Sistema", "Memoria utilizada (kb): 400000"}}, false},
      {"at the limit exactly", MemoryReader::SystemMemory{8000000, 4000000}, 500000, {{5, "Sistema", "Memoria utilizada (kb): 500000"}}, false},
      {"one past the limit", MemoryReader::SystemMemory{8000000, 4000000}, 500001,
       {{5, "Sistema", "Memoria utilizada (kb): 500001"},
        {2, "Sistema", "El servicio Mesavant se reiniciará para liberar memoria."}},
       true},
      {"free memory short, whatever the process uses", MemoryReader::SystemMemory{8000000, 99999}, 1000,
       {{5, "Sistema", "Memoria utilizada (kb): 1000"},
        {2, "Sistema", "El sistema se está quedando sin memoria disponible. Liberando memoria de Mesavant"}},
       true},
      {"free memory exactly at the minimum", MemoryReader::SystemMemory{8000000, 100000}, 1000,
       {{5, "Sistema", "Memoria utilizada (kb): 1000"}}, false},
      {"nothing readable: the starting figures", std::nullopt, std::nullopt, {}, false},
      {"process unreadable: only free memory counts", MemoryReader::SystemMemory{8000000, 50000}, std::nullopt,
       {{2, "Sistema", "El sistema se está quedando sin memoria disponible. Liberando memoria de Mesavant"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control.Clear();
    log.Clear();
    memory->system = c.system;
    memory->process = c.used;
    auto h = Make();  // 500000 KB limit, 100000 KB free minimum
    h->CheckMemory();
    if (c.restart) {
      // The first check past the bounds only warns: a burst of requests would be gone by the next.
      EXPECT_TRUE(control.actions().empty());
      const std::vector<Record> first = log.records();
      ASSERT_EQ(first.size(), c.records.size());
      EXPECT_EQ(first.back().level, 1);
      EXPECT_EQ(first.back().message.rfind("Memoria por encima del límite (kb): ", 0), 0u) << first.back().message;
      log.Clear();
      h->CheckMemory();
    }
    std::vector<Record> records = log.records();
    if (c.restart) {
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back(), (Record{2, "Sistema", "Deteniendo servicio"}));
      records.pop_back();
      EXPECT_EQ(control.actions(), kRestart);
    } else {
      EXPECT_TRUE(control.actions().empty());
    }
    EXPECT_EQ(records, c.records);
  }
}

TEST_F(Health, GrowthIsReportedEachTimeTheProcessGrowsByATenthOfTheMachine) {
  ServiceHealth::Settings s;
  s.memoryLimitKB = 4000000000u;
  auto h = Make(s);
  memory->system = MemoryReader::SystemMemory{8000000, 4000000};
  struct Step {
    uint64_t used;
    bool reported;
  } steps[] = {{700000, false}, {800000, false}, {800001, true}, {1600001, false}, {1600002, true}, {1000, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.used);
    log.Clear();
    memory->process = step.used;
    h->CheckMemory();
    std::vector<Record> expected{{5, "Sistema", "Memoria utilizada (kb): " + std::to_string(step.used)}};
    if (step.reported) {
      expected.push_back({2, "Sistema", "Memoria del sistema (kb): 8000000"});
      expected.push_back({2, "Sistema", "Memoria utilizada por Mesavant (kb): " + std::to_string(step.used)});
      expected.push_back({2, "Sistema", "Memoria libre (kb): 4000000"});
    }
    EXPECT_EQ(log.records(), expected);
  }
  EXPECT_EQ(h->lastLoggedMemoryKB(), 1600002u);
  EXPECT_TRUE(control.actions().empty());
}

TEST_F(Health, TheMemoryTimerChecksOnlyARunningService) {
  auto h = Make();
  control.state = ServiceControl::Stopped;
  h->OnMemoryTimer();
  EXPECT_EQ(memory->reads, 0);
  EXPECT_EQ(h->serviceState(), ServiceControl::Stopped);
  control.state = ServiceControl::Running;
  h->OnMemoryTimer();
  EXPECT_EQ(memory->reads, 1);
  EXPECT_EQ(h->serviceState(), ServiceControl::Running);
}

// ---- error counting ----

TEST_F(Health, TheThirdCountedErrorStopsAndEachFurtherOneStopsWithTheNextMethod) {
  auto h = Make();
  h->CountRuntimeError();
  h->CountRuntimeError();
  EXPECT_TRUE(control.actions().empty());
  h->CountRuntimeError();
  EXPECT_EQ(control.actions(), std::vector<std::string>{"StopService"});
  h->CountRuntimeError();
  EXPECT_EQ(control.actions(), (std::vector<std::string>{"StopService", "StopServiceDetached"}));
  EXPECT_EQ(log.records()[0], (Record{0, "Sistema", "Excepción de ejecución."}));
  h->ResetErrorCount();
  h->CountRuntimeError();
  EXPECT_EQ(control.actions().size(), 2u);
}

// A call that gave its run up to wait behind another runs again: whatever catch its unwinding
// passed through (a catch of everything, a std::exception thrown on the way), that run counts,
// logs and stops nothing. Outside such a run, and in the run after the wait, errors count.
TEST_F(Health, ARunGivenUpToWaitIsNoFailure) {
  auto h = Make();
  const db::Error fault("internal Firebird consistency check", 335544333);
  const struct {
    const char* what;
    std::function<void()> count;
  } counts[] = {
      {"a catch of everything", [&] { h->CountRuntimeError(); }},
      {"an engine fault met on the way", [&] { h->CountAccessViolation(fault); }},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(c.what);
    behind::Rerun rerun;
    for (int i = 0; i < 5; ++i) {
      rerun.WaitNow();
      try {
        behind::RunAgainAfter([]() -> behind::Release { return nullptr; });
      } catch (const behind::WaitFirst&) {
      }
      ASSERT_TRUE(behind::RunsAgain());
      c.count();
    }
    rerun.WaitNow();
    EXPECT_FALSE(behind::RunsAgain());
  }
  EXPECT_TRUE(control.actions().empty());
  EXPECT_TRUE(log.records().empty());
  // The same counts on a run that goes on are failures.
  h->CountRuntimeError();
  h->CountAccessViolation(fault);
  h->CountRuntimeError();
  EXPECT_EQ(control.actions(), std::vector<std::string>{"StopService"});
}

TEST_F(Health, OnlyFaultsOfTheEngineAreCountedNeverTheTextOfAnError) {
  // A request can put any text into an error (a login, a database id): only the engine's own
  // fault codes count.
  struct Case {
    const char* what;
    std::function<void(ServiceHealth&)> count;
    int counted;
  } cases[] = {
      {"plain error that says access violation",
       [](ServiceHealth& h) { h.CountAccessViolation(std::runtime_error("Access Violation at address 0040A1B2")); }, 0},
      {"database error that says access violation",
       [](ServiceHealth& h) { h.CountAccessViolation(db::Error("'access violation' no es un valor entero válido")); }, 0},
      {"refused statement",
       [](ServiceHealth& h) { h.CountAccessViolation(db::Error("Dynamic SQL Error", 335544569, -104)); }, 0},
      {"internal consistency check",
       [](ServiceHealth& h) { h.CountAccessViolation(db::Error("internal Firebird consistency check", 335544333)); }, 1},
      {"corrupt database",
       [](ServiceHealth& h) { h.CountAccessViolation(db::Error("database file appears corrupt", 335544335)); }, 1},
  };
  for (const Case& c : cases) {
    auto h = Make();
    c.count(*h);
    EXPECT_EQ(h->runtimeErrorCount(), c.counted) << c.what;
  }
}

TEST_F(Health, TheThirdEngineFaultStopsAndSoDoesAnyErrorWhileTheCountStaysThere) {
  auto h = Make();
  const db::Error fault("internal Firebird consistency check", 335544333);
  h->CountAccessViolation(fault);
  h->CountAccessViolation(fault);
  EXPECT_TRUE(control.actions().empty());
  h->CountAccessViolation(fault);
  EXPECT_EQ(control.actions(), std::vector<std::string>{"StopService"});
  h->CountAccessViolation(std::runtime_error("otro error"));  // not counted, but the count is still 3
  EXPECT_EQ(control.actions(), (std::vector<std::string>{"StopService", "StopServiceDetached"}));
  EXPECT_EQ(h->runtimeErrorCount(), 3);
}

// Memory the calls and connections freed goes back to the system at every check, whatever freed
// it: request bodies that grew a piece at a time on several threads, interleaved with small
// things that stay, and were then dropped (as slow bodies are when their connections end before
// their calls) leave the free space of the allocator's arenas resident until a trim. Where the
// threads happen to run one after the other, free() itself may hand back the top of an arena
// whose pieces all went; the test keeps free() from trimming, so that what stays resident before
// the check does not depend on how the threads were scheduled.
TEST_F(Health, EveryCheckHandsBackWhatTheAllocatorKeepsFree) {
  if (testing_support::kBajoSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory aside";
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  struct UmbralDeRecorte {
    ~UmbralDeRecorte() { ::mallopt(M_TRIM_THRESHOLD, 128 * 1024); }  // glibc's default
  } umbral;
  ProcMemoryReader process;
  std::vector<std::string> bodies(1500);
  std::vector<std::unique_ptr<char[]>> stay;
  std::mutex stayMutex;
  std::vector<std::thread> loops;
  for (int t = 0; t < 3; ++t)
    loops.emplace_back([&, t] {
      for (size_t sent = 0; sent < 60000; sent += 1460)
        for (size_t c = static_cast<size_t>(t); c < bodies.size(); c += 3) {
          std::string& body = bodies[c];
          if (body.size() + 1460 > body.capacity()) body.reserve(std::max(body.size() + 1460, 2 * body.capacity()));
          body.append(1460, 'x');
          if (c % 50 == 0) {
            std::lock_guard lock(stayMutex);
            stay.emplace_back(new char[200]);
          }
        }
    });
  for (std::thread& t : loops) t.join();
  for (std::string& body : bodies) std::string().swap(body);
  const std::optional<uint64_t> kept = process.ReadProcess();
  ASSERT_TRUE(kept);

  ServiceHealth::Settings s;
  s.memoryLimitKB = 4000000000u;
  auto h = std::make_unique<ServiceHealth>(control, log.Writer(), s, std::make_shared<ProcMemoryReader>());
  h->CheckMemory();
  const std::optional<uint64_t> after = process.ReadProcess();
  ASSERT_TRUE(after);
  // About 90 MB of bodies went; most of it was still resident before the check.
  EXPECT_LT(*after + 20000, *kept) << "kept " << *kept << " kB, after the check " << *after << " kB";
}

TEST_F(Health, AMemoryBurstThatPassesBeforeTheNextCheckRestartsNothing) {
  auto h = Make();  // 500000 KB limit
  memory->system = MemoryReader::SystemMemory{8000000, 4000000};
  // Large requests past the limit at one check, gone at the next: no restart, however often.
  for (uint64_t used : {900000u, 100000u, 900000u, 120000u, 900000u}) {
    memory->process = used;
    h->CheckMemory();
  }
  EXPECT_TRUE(control.actions().empty());
  // The service itself grown past its limit stays there: restarted at the second check.
  memory->process = 900000;
  h->CheckMemory();
  EXPECT_EQ(control.actions(), kRestart);
  // The count starts again after a restart was asked for.
  control.Clear();
  h->CheckMemory();
  EXPECT_TRUE(control.actions().empty());
}

TEST_F(Health, TheHourlyBoundOfRequestStopsOutlivesARestart) {
  testing_support::TempFolder folder;
  const std::filesystem::path file = folder.path() / "paradas.dat";
  auto now = std::chrono::system_clock::now();
  {
    auto h = Make();
    h->SetClock([&] { return now; });
    h->KeepRequestStopsIn(file);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(h->StopServiceFromRequest());
  }
  now += std::chrono::minutes(20);
  // The restarted process has two stops left in the hour, not five.
  {
    auto h = Make();
    h->SetClock([&] { return now; });
    h->KeepRequestStopsIn(file);
    EXPECT_TRUE(h->StopServiceFromRequest());
    EXPECT_TRUE(h->StopServiceFromRequest());
    EXPECT_FALSE(h->StopServiceFromRequest());
  }
  // An hour after the first three, three are back; a list that cannot be read counts nothing.
  now += std::chrono::minutes(41);
  {
    auto h = Make();
    h->SetClock([&] { return now; });
    h->KeepRequestStopsIn(file);
    int stopped = 0;
    for (int i = 0; i < 5; ++i) stopped += h->StopServiceFromRequest() ? 1 : 0;
    EXPECT_EQ(stopped, 3);
  }
  {
    std::ofstream(file) << "not a time\n";
    auto h = Make();
    h->SetClock([&] { return now; });
    h->KeepRequestStopsIn(file);
    EXPECT_TRUE(h->StopServiceFromRequest());
  }
}

TEST_F(Health, RequestsStopTheServiceAtMostFiveTimesAnHour) {
  auto h = Make();
  auto now = std::chrono::system_clock::now();
  h->SetClock([&] { return now; });
  int stopped = 0;
  for (int i = 0; i < 8; ++i) stopped += h->StopServiceFromRequest() ? 1 : 0;
  EXPECT_EQ(stopped, ServiceHealth::kMaxRequestStopsPerHour);
  EXPECT_EQ(control.actions().size(), 5u);
  EXPECT_EQ(log.records().back(),
            (Record{0, "Sistema",
                    "Parada del servicio no realizada: ya se ha detenido 5 veces en la última hora a petición de "
                    "las llamadas."}));
  // The error counter's stops are requests' stops too, and so are the memory watch's restarts,
  // since requests can make the process grow.
  for (int i = 0; i < 4; ++i) h->CountRuntimeError();
  EXPECT_EQ(control.actions().size(), 5u);
  memory->system = MemoryReader::SystemMemory{8000000, 4000000};
  memory->process = 900000;
  h->CheckMemory();
  h->CheckMemory();
  EXPECT_EQ(control.actions().size(), 5u);
  // An hour after the first stops, the budget is back.
  now += std::chrono::minutes(61);
  h->CheckMemory();
  h->CheckMemory();
  EXPECT_EQ(control.actions().size(), 5u + kRestart.size());
  memory->process = 1000;
  EXPECT_TRUE(h->StopServiceFromRequest());
  EXPECT_EQ(control.actions().size(), 6u + kRestart.size());
  // Stops of the timers are never held back.
  h->StopService();
  EXPECT_EQ(control.actions().size(), 7u + kRestart.size());
}

// ---- the timers and the readings ----

TEST_F(Health, TheTimersRunBothChecksUntilStopped) {
  ServiceHealth::Settings s;
  s.rebootHoraStr = "";
  s.rebootCada = 1;  // every tick stops
  auto h = Make(s);
  h->StartTimers(std::chrono::milliseconds(20), std::chrono::milliseconds(30));
  auto seen = [&](const std::string& call) {
    const std::vector<std::string> calls = control.calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  };
  testing_support::Hasta([&] { return seen("QueryStatus") && seen("StopService"); });
  h->StopTimers();
  EXPECT_TRUE(seen("QueryStatus"));
  EXPECT_TRUE(seen("StopService"));
  EXPECT_GE(memory->reads, 1);
  const size_t after = control.calls().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(control.calls().size(), after);
}

namespace {

// Memory figures whose reading can be held on purpose: a check of the health thread that hangs.
class HeldMemory : public FakeMemory {
 public:
  std::optional<SystemMemory> ReadSystem() override {
    std::unique_lock lock(mutex_);
    inside_ = true;
    wake_.notify_all();
    wake_.wait(lock, [&] { return !held_; });
    inside_ = false;
    return FakeMemory::ReadSystem();
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    wake_.notify_all();
  }
  bool Inside() {
    std::lock_guard lock(mutex_);
    return inside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool held_ = false, inside_ = false;
};

// Whatever the manager got so far, without waiting for more.
int DrainWatchdogMessages(testing_support::NotifySocket& manager) {
  int n = 0;
  while (manager.Next(std::chrono::milliseconds(0))) ++n;
  return n;
}

}  // namespace

// The manager ends a service whose watchdog messages stop: they come from the health thread after
// its checks, and only while the service answers, so a hung check or a service that no longer
// answers is ended.
TEST_F(Health, TheWatchdogIsKeptOnlyWhileTheServiceAnswersAndItsChecksEnd) {
  testing_support::NotifySocket manager;
  auto held = std::make_shared<HeldMemory>();
  ServiceHealth::Settings s;
  s.rebootHoraStr = "";
  ServiceHealth h(control, log.Writer(), s, held);
  std::atomic<bool> answers{true};
  std::atomic<int> asked{0};
  h.StartTimers(std::chrono::milliseconds(10), std::chrono::hours(1));
  h.KeepWatchdog(std::chrono::milliseconds(2), [&] {
    ++asked;
    return answers.load();
  });
  // Alive and answering: the messages come, again and again.
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");

  // A service that no longer answers: once the probe has said so twice, nothing more is sent.
  answers = false;
  int seen = asked.load();
  ASSERT_TRUE(testing_support::Hasta([&] { return asked.load() >= seen + 2; }));
  DrainWatchdogMessages(manager);
  seen = asked.load();
  ASSERT_TRUE(testing_support::Hasta([&] { return asked.load() >= seen + 3; }));
  EXPECT_EQ(DrainWatchdogMessages(manager), 0) << "a service that does not answer was said to be alive";

  // Answering again, but a check hangs: once it is inside, nothing more is sent until it ends.
  answers = true;
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  held->Hold();
  ASSERT_TRUE(testing_support::Hasta([&] { return held->Inside(); }));
  DrainWatchdogMessages(manager);
  seen = asked.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // many watchdog intervals
  EXPECT_EQ(DrainWatchdogMessages(manager), 0) << "a hung check did not stop the watchdog";
  EXPECT_EQ(asked.load(), seen);
  held->Release();
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  h.StopTimers();

  // Without a watchdog asked for (outside the unit) nothing is sent.
  DrainWatchdogMessages(manager);
  ServiceHealth quiet(control, log.Writer(), s, memory);
  quiet.KeepWatchdog(std::nullopt, [] { return true; });
  quiet.StartTimers(std::chrono::milliseconds(2), std::chrono::hours(1));
  const auto checks = [&] {
    const std::vector<std::string> calls = control.calls();
    return std::count(calls.begin(), calls.end(), "QueryStatus");
  };
  const auto before = checks();
  ASSERT_TRUE(testing_support::Hasta([&] { return checks() >= before + 3; }));
  quiet.StopTimers();
  EXPECT_EQ(DrainWatchdogMessages(manager), 0);
}

TEST(ProcMemoryReader, ReadsTheKernelsFigures) {
  testing_support::TempFolder temp;
  std::ofstream(temp.path() / "meminfo") << "MemTotal:       16316412 kB\nMemFree:          512000 kB\n"
                                             "MemAvailable:    8123456 kB\nBuffers:  1 kB\n";
  std::ofstream(temp.path() / "status") << "Name:\tMesavantServerSvc\nVmRSS:\t  300000 kB\nRssAnon:\t  250000 kB\n"
                                            "RssFile:\t   50000 kB\nVmSwap:\t    1234 kB\n";
  std::ofstream(temp.path() / "status-old") << "Name:\tx\nVmRSS:\t  300000 kB\n";
  ProcMemoryReader reader(temp.path() / "meminfo", temp.path() / "status");
  ASSERT_TRUE(reader.ReadSystem());
  EXPECT_EQ(reader.ReadSystem()->totalKB, 16316412u);
  EXPECT_EQ(reader.ReadSystem()->freeKB, 8123456u);
  EXPECT_EQ(reader.ReadProcess(), 251234u);
  EXPECT_EQ(ProcMemoryReader(temp.path() / "meminfo", temp.path() / "status-old").ReadProcess(), 300000u);
  EXPECT_FALSE(ProcMemoryReader(temp.path() / "none", temp.path() / "none").ReadSystem());
  EXPECT_FALSE(ProcMemoryReader(temp.path() / "none", temp.path() / "none").ReadProcess());
  // The real files of this machine are readable.
  ProcMemoryReader real;
  ASSERT_TRUE(real.ReadSystem());
  EXPECT_GT(real.ReadSystem()->totalKB, 0u);
  EXPECT_TRUE(real.ReadProcess());
}
