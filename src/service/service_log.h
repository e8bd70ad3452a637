// The service's log file: one fixed-size record per event, so that the console can show the log
// by record number (record n starts at byte 500 × n). The console appends records of the same
// form to the same file.
//
// Record: "dd/mm/yyyy hh:nn:ss-<session>, <level>, <database>, <category>, <message>", padded
// with blanks to 498 bytes or cut to them, then CR LF. The text is UTF-8: a cut never splits a
// character, and the padding fills the record to 498 bytes, so a record holding multi-byte text
// holds fewer than 498 characters and every record stays exactly 500 bytes long.
//
// Nothing a caller passes can forge a record: control characters inside a field (CR and LF
// among them) are written escaped ("\r", "\n", "\t", "\xNN"). The session field holds a short
// digest of the session id, never the id. A record repeated with the same category and message
// more than `repeatLimit` times within `repeatWindowSeconds` is left out; one record then says
// how many were, when the window has passed. Failures (errors, warnings and details) of calls
// without a logged-in user are bounded as a whole the same way, `anonymousFailureLimit` per
// window whatever their text, so that anyone on the network cannot rotate the log's history out. After a rotation the oldest dated copies go until
// the folder's log files take at most `maxFolderBytes`.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/date_time.h"

// Who is calling: the HTTP session of the current thread and the working database chosen at its
// login. Both empty outside a server call.
struct LogContext {
  std::string sessionName;
  std::string databaseName;
  bool anonymous = false;  // inside a call whose session has no logged-in user
};
using LogContextProvider = std::function<LogContext()>;

// Where the service's own routines send their records (level, category, message). The data
// module hands out its ServiceLog through one of these; tests record what is written.
using LogWriter = std::function<void(int level, std::string_view category, std::string_view message)>;

// Log levels.
enum LogLevel : int {
  kLogError = 0,
  kLogWarning = 1,
  kLogInformation = 2,
  kLogRecoveredSession = 3,
  kLogDetail = 4,
  kLogDebug = 5,  // written only while LogDebug is on
};

struct ServiceLogOptions {
  std::string productCode = "KSRV";  // names the dated copies: <code>_ddmmyyyy_hhnnss.log
  bool logDebug = false;             // level-5 records are written
  // Records reach the disk within `flushIntervalMs` (a background flush), error records and the
  // close at once; the calls that write a record never wait for the disk otherwise.
  bool syncToDisk = true;
  int flushIntervalMs = 1000;
  bool rotate = true;                // size tests and dated copies; the console's writer only appends
  std::function<TDateTime()> clock;  // local time of the records; TDateTime::Now when empty
  LogContextProvider context;        // the caller's session; empty context when not set
  int repeatLimit = 20;              // identical records written per window; 0 writes them all
  int repeatWindowSeconds = 60;
  int anonymousFailureLimit = 60;  // per window; 0 writes them all
  uint64_t maxFolderBytes = 100'000'000;  // the live log and its dated copies; 0 for no cap
};

class ServiceLog {
 public:
  static constexpr size_t kRecordSize = 500;
  static constexpr size_t kTextSize = 498;
  static constexpr int kSizeTestEvery = 500;         // records between two size tests
  static constexpr uint64_t kMaxFileSize = 1000000;  // bytes; above it the file is rotated

  using Options = ServiceLogOptions;

  // Opens (creating it when missing) `fileName` for appending. Never throws: a file that cannot
  // be opened loses its records until a size test manages to open it again.
  explicit ServiceLog(std::filesystem::path fileName, Options options = {});
  ~ServiceLog();
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;

  // Writes one record with the context of the calling thread (the provider's answer). Callable
  // from any thread; records are never torn or interleaved. Never throws.
  void WriteLog(int level, std::string_view category, std::string_view message) noexcept;
  // The same with the caller's context given.
  void WriteLog(int level, std::string_view category, std::string_view message,
                const LogContext& context) noexcept;

  // Deletes the dated copies in the log's folder whose last write is more than one calendar
  // month old (names ending in ".log" that contain "<code>_", any case), logging each one.
  // The live log file is never among them. Never throws.
  void CleanOldLogs() noexcept;

  // Caps the bytes of the live log and its dated copies together (0: no cap).
  void SetMaxFolderBytes(uint64_t bytes);

  void SetLogDebug(bool on) { logDebug_ = on; }
  bool LogDebug() const { return logDebug_; }
  // REQUIRES: called before other threads write.
  void SetContextProvider(LogContextProvider provider) { options_.context = std::move(provider); }

  // A LogWriter bound to this log. REQUIRES: this log outlives it.
  LogWriter Writer();

  const std::filesystem::path& fileName() const { return fileName_; }
  std::filesystem::path folder() const { return fileName_.parent_path(); }
  // Records counted since the last size test (level-5 records count even when not written).
  int recordCount() const;

  // The record text before fitting (no padding, no CR LF). Every field is trimmed and its
  // control characters escaped.
  static std::string RecordText(TDateTime now, std::string_view sessionName, int level,
                                std::string_view databaseName, std::string_view category,
                                std::string_view message);
  // Pads or cuts `text` to 498 bytes on a character boundary and appends CR LF.
  static std::string FitRecord(std::string text);
  // <code>_ddmmyyyy_hhnnss.log
  static std::string DatedCopyName(std::string_view productCode, TDateTime now);
  // `text` with control characters written as escapes.
  static std::string Escaped(std::string_view text);

 private:
  void Open(bool truncate);
  void WriteRaw(const std::string& record);
  void RotateIfLarge(TDateTime now);
  void CapFolder();
  // Whether a record with this category and message is left out as a repeat; writes the
  // summaries of windows that have passed. REQUIRES: mutex_ held.
  bool SuppressRepeat(TDateTime now, int level, std::string_view category, std::string_view message);
  // Whether an anonymous failure is left out (counted in the window under way). REQUIRES: mutex_ held.
  bool SuppressAnonymous(TDateTime now);
  // Writes how many anonymous failures were left out once their window has passed (or now, when
  // `force`), and starts a new window. REQUIRES: mutex_ held.
  void FlushAnonymous(TDateTime now, bool force);
  TDateTime Now() const;
  // The background flush: every flushIntervalMs, the records written since the last flush go to
  // the disk, without holding mutex_ while the disk works.
  void FlushLoop();

  std::filesystem::path fileName_;
  Options options_;
  std::atomic<bool> logDebug_;
  mutable std::mutex mutex_;  // guards fd_ and recordCount_
  int fd_ = -1;
  int recordCount_ = 0;
  bool dirty_ = false;  // guarded by mutex_: records written since the last flush
  bool stopping_ = false;  // guarded by mutex_
  std::condition_variable wake_;
  std::thread flusher_;
  struct Repeat {
    TDateTime start;
    int count = 0;
    int suppressed = 0;
    int level = 0;
  };
  std::unordered_map<std::string, Repeat> repeats_;  // guarded by mutex_; key: category, US, message
  TDateTime lastRepeatSweep_;
  TDateTime anonymousStart_;  // guarded by mutex_: the window of the anonymous failures
  int anonymousCount_ = 0;
  int anonymousSuppressed_ = 0;
};
