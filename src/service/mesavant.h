// The service itself: it publishes the server methods over HTTP once the system database has
// been reached, retrying every ten seconds up to five times, and stops itself when it cannot.
// A start that cannot serve says why in one line, on the console as in the log. Each step of the
// start is logged and told to the service manager (service_notify: STATUS, READY=1 once the front
// listens, STOPPING=1 at the stop), and the data module's health thread keeps the manager's
// watchdog while the service serves: under the unit a start or a service that hangs is ended and
// started again, and the log says which step it was in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "service/service_log.h"

class ServiceControl;
class TMesavantServerData;
namespace rest {
class FrontProbe;
class MethodTable;
class Server;
class SessionManager;
}  // namespace rest

class TMesavant {
 public:
  // Exit status of the program when the till program is missing (EX_CONFIG of sysexits.h): the
  // systemd unit does not start it again for this status.
  static constexpr int kExitTillProgramMissing = 78;

  // Makes a fresh data module (the start retry builds a new one each time).
  using DataModuleFactory = std::function<std::unique_ptr<TMesavantServerData>()>;

  // Where the start's own lines go besides the log (the program: its standard error).
  using ConsoleWriter = std::function<void(const std::string&)>;

  // A start that settings or the machine make impossible; what() is the line the operator reads.
  class StartFailure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  struct Options {
    DataModuleFactory makeDataModule;
    ConsoleWriter console;                   // may be empty
    ServiceControl* control = nullptr;       // REQUIRES: outlives the service
    const rest::MethodTable* methods = nullptr;  // REQUIRES: outlives the service
    rest::SessionManager* sessions = nullptr;    // REQUIRES: outlives the service
    std::chrono::milliseconds retryInterval{10000};
    // Calls the HTTP server runs at once at most when the service ini does not say
    // ("HttpMaxThreads"). A call that waits (a held-back print, a place on a database) keeps its
    // thread, so this is well above the calls that may work on a database at once.
    int maxThreads = 256;
    // Listen on a port the system picks instead of "HttpPort" (tests that run side by side).
    bool anyFreePort = false;
  };

  // Builds the first data module. The HTTP server is not started yet.
  explicit TMesavant(Options options);
  ~TMesavant();
  TMesavant(const TMesavant&) = delete;
  TMesavant& operator=(const TMesavant&) = delete;

  // Starts serving when the system database is reachable; otherwise logs and starts the retry
  // timer. True only when the HTTP server runs. Never throws.
  bool ServiceStart();
  // One retry step (the timer runs it every retryInterval while it is enabled).
  void TimerStartTimer();
  // Stops the HTTP server and logs the stop.
  void DoStop();
  void DoPause();
  void DoContinue();
  // Asks the service manager to stop this service.
  void StopService();

  // Whether the HTTP server runs.
  bool Serving() const;
  // Whether the retry timer is waiting for the system database.
  bool Waiting() const;
  // The port served (0 when not serving).
  uint16_t Port() const;
  // The start retries counted so far.
  int RetryCount() const;
  // Set once the service gave up on the system database; the program then ends with failure.
  bool GaveUp() const;
  // Set when a start failed for a reason that waiting cannot mend (the port's settings, an
  // address that cannot be listened on); the program then ends with failure.
  bool Failed() const;
  TMesavantServerData& Data() const { return *data_; }

 private:
  // Starts serving on the service ini's host and port, announcing it in the log when asked;
  // writes "StartTime". Throws StartFailure for an "HttpPort" outside 1-65535 and for an address
  // that cannot be listened on (the port in use, an address of another machine, a port that
  // needs privileges). The "DataSnap Server" section also gives the server's limits:
  // HttpMaxThreads, HttpMaxQueued, HttpMaxConnections, HttpMaxConnectionsPerAddress,
  // HttpReadTimeout and HttpKeepAliveTimeout (milliseconds),
  // HttpMaxBodyBytes, and LogFolderMaxMB for the log.
  void StartHttp(bool announce);
  // The records that say what this start runs with: the version, the settings files, each
  // working database of the list (and why one cannot be opened), and where prints go.
  void AnnounceSetup();
  // A record of the log that the console shows as well.
  void Tell(LogLevel level, const std::string& category, const std::string& text);
  // A start that cannot serve: `record` logged and shown, and the service manager told.
  void FailStart(const std::string& record);
  rest::Server* CurrentServer() const;
  // Narrows what the service keeps under its data folder to its own user (folders 0700, files
  // 0600: the service ini, the log folder, the OrdConfig folder) and gets the device registry
  // ready. Files made later get the same from the program's file-mode mask.
  void PrepareDataFolder();
  void EnableTimer(bool on);
  void TimerLoop();
  // Hands the current data module's health thread the service manager's watchdog, kept while the
  // front answers (FrontAnswers).
  void KeepWatchdog();
  // Whether the service is alive for its watchdog: its front, asked for OnLine as a device asks,
  // answers within `deadline` (a front whose workers are all stuck answers nothing, however alive
  // its server object looks), or it does not while its calls wait for a row that another program
  // holds, which a restart would not free. The log says when this changes, why, and who holds the
  // rows the calls wait for. Runs on the health thread.
  bool FrontAnswers(std::chrono::milliseconds deadline);
  // The start is over: logged, and READY=1 told to the service manager. REQUIRES: serving.
  void TellReady();

  Options options_;
  std::unique_ptr<TMesavantServerData> data_;
  std::unique_ptr<rest::Server> server_;
  // One step at a time: start, retry tick, stop, pause, continue. The retry tick replaces the
  // data module, which the others use.
  std::mutex stepMutex_;
  mutable std::mutex mutex_;  // guards the retry state and the server pointer
  std::condition_variable wake_;
  bool timerEnabled_ = false;
  bool closing_ = false;
  bool gaveUp_ = false;
  bool failed_ = false;
  int retries_ = 0;
  std::string listenedAddress_;  // the address of the last StartHttp
  // Asks the front served now; replaced with the server. The health thread alone uses it.
  std::shared_ptr<rest::FrontProbe> probe_;
  // What the last probe found (the health thread's own): answered; unanswered while the calls wait
  // for a row another program holds, which a restart would not free (the watchdog is kept); or
  // unanswered otherwise (it is not).
  enum class FrontState { Answers, HeldOutside, Silent };
  FrontState frontState_ = FrontState::Answers;
  std::string frontHolder_;  // the holder named when HeldOutside
  std::thread timer_;
};
