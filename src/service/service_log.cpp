#include "service/service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/folder_files.h"
#include "platform/rest/session.h"
#include "platform/text.h"

namespace {

constexpr const char* kRotationText = "Se ha realizado una copia del fichero de log";

// A record's fields lose every character of code 32 or below at their ends (blanks, tabs, CR,
// LF). Bytes of multi-byte UTF-8 characters are all above 127, so they are never taken.
std::string_view TrimRegistro(std::string_view s) { return text::Trim(s, text::Blanks::Control); }

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return Upper(s.substr(s.size() - suffix.size())) == Upper(std::string(suffix));
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The same moment one calendar month earlier; the day is kept, or moved back to the last day
// of the shorter month (31 March gives 28 or 29 February).
TDateTime OneMonthEarlier(TDateTime t) {
  TDateTime::Parts p = t.Decode();
  int year = p.year, month = p.month - 1;
  if (month == 0) {
    month = 12;
    --year;
  }
  const int day = std::min(p.day, DaysInMonth(year, month));
  return TDateTime(TDateTime::FromParts(year, month, day).value + t.TimePart().value);
}

// A file's last write as a local moment.
bool LastWriteLocal(const struct stat& st, TDateTime& out) {
  std::tm tm{};
  const time_t t = st.st_mtime;
  if (!localtime_r(&t, &tm)) return false;
  out = TDateTime::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                             std::min(tm.tm_sec, 59));
  return true;
}

// Appends the whole of `from` to `to` (made, readable by its owner only, when missing); false
// when either cannot be opened or the copy fails. Neither file is reached through a link, and
// neither may have a second name: the copy would carry another file's content into one of the
// folder's user, or add to another file.
bool AppendFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int in = files::OpenSoleInFolder(from.string(), O_RDONLY);
  if (in < 0) return false;
  const int out = files::OpenInFolder(to.string(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  bool done = out >= 0;
  char buffer[65536];
  while (done) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      done = errno == EINTR;
      continue;
    }
    for (ssize_t written = 0; done && written < n;) {
      const ssize_t w = ::write(out, buffer + written, static_cast<size_t>(n - written));
      if (w > 0)
        written += w;
      else
        done = w < 0 && errno == EINTR;
    }
  }
  ::close(in);
  if (out >= 0) done = ::close(out) == 0 && done;
  return done;
}

}  // namespace

ServiceLog::ServiceLog(std::filesystem::path fileName, Options options)
    : fileName_(std::move(fileName)), options_(std::move(options)), logDebug_(options_.logDebug) {
  {
    std::lock_guard lock(mutex_);
    Open(false);
  }
  if (options_.syncToDisk) flusher_ = std::thread([this] { FlushLoop(); });
}

ServiceLog::~ServiceLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (flusher_.joinable()) flusher_.join();
  std::lock_guard lock(mutex_);
  // Records still left out are accounted for before the log closes.
  options_.repeatWindowSeconds = 0;
  try {
    SuppressRepeat(Now(), kLogInformation, "", "");
    FlushAnonymous(Now(), true);
  } catch (...) {
  }
  if (fd_ >= 0) {
    if (options_.syncToDisk) ::fdatasync(fd_);
    ::close(fd_);
  }
  fd_ = -1;
}

void ServiceLog::FlushLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::milliseconds(std::max(1, options_.flushIntervalMs)));
    if (stopping_ || !dirty_ || fd_ < 0) continue;
    // A copy of the handle: a rotation may close the log's own while the disk works.
    const int fd = ::dup(fd_);
    dirty_ = false;
    lock.unlock();
    if (fd >= 0) {
      ::fdatasync(fd);
      ::close(fd);
    }
    lock.lock();
  }
}

// REQUIRES: mutex_ held.
void ServiceLog::Open(bool truncate) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (truncate) flags |= O_TRUNC;
  // Never through a link: the log's folder may belong to another user than this process's.
  fd_ = files::OpenInFolder(fileName_.string(), flags, 0600);
  if (fd_ >= 0) ::fchmod(fd_, 0600);  // a log made before by a wider mask is narrowed
}

// REQUIRES: mutex_ held. One write call per record: with O_APPEND the record lands whole at the
// end of the file even when another process (the console) appends to it too.
void ServiceLog::WriteRaw(const std::string& record) {
  if (fd_ < 0) return;
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd_, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed write loses the record; the writer goes on
    done += static_cast<size_t>(n);
  }
}

TDateTime ServiceLog::Now() const { return options_.clock ? options_.clock() : TDateTime::Now(); }

std::string ServiceLog::RecordText(TDateTime now, std::string_view sessionName, int level,
                                   std::string_view databaseName, std::string_view category,
                                   std::string_view message) {
  std::string text = now.FormatDateTime();
  text += '-';
  text += Escaped(sessionName);
  text += ", ";
  text += std::to_string(static_cast<unsigned>(static_cast<uint8_t>(level)));
  text += ", ";
  text += Escaped(TrimRegistro(databaseName));
  text += ", ";
  text += Escaped(TrimRegistro(category));
  text += ", ";
  text += Escaped(TrimRegistro(message));
  return text;
}

std::string ServiceLog::Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out.push_back(ch);
      continue;
    }
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
  }
  return out;
}

std::string ServiceLog::FitRecord(std::string text) {
  if (text.size() > kTextSize) {
    size_t cut = kTextSize;
    // text[cut] is the first byte left out: while it continues a character, that character
    // would be split, so it goes out whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  text.append(kTextSize - text.size(), ' ');
  text += "\r\n";
  return text;
}

std::string ServiceLog::DatedCopyName(std::string_view productCode, TDateTime now) {
  const TDateTime::Parts p = now.Decode();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "_%02d%02d%04d_%02d%02d%02d.log", p.day, p.month, p.year, p.hour,
                p.minute, p.second);
  return std::string(productCode) + stamp;
}

int ServiceLog::recordCount() const {
  std::lock_guard lock(mutex_);
  return recordCount_;
}

LogWriter ServiceLog::Writer() {
  return [this](int level, std::string_view category, std::string_view message) {
    WriteLog(level, category, message);
  };
}

void ServiceLog::WriteLog(int level, std::string_view category, std::string_view message) noexcept {
  LogContext context;
  try {
    if (options_.context) context = options_.context();
  } catch (...) {
    context = {};
  }
  WriteLog(level, category, message, context);
}

void ServiceLog::WriteLog(int level, std::string_view category, std::string_view message,
                          const LogContext& context) noexcept {
  try {
    const TDateTime now = Now();
    const std::string session =
        context.sessionName.empty() ? std::string() : rest::SessionDigest(context.sessionName);
    const std::string record =
        FitRecord(RecordText(now, session, level, context.databaseName, category, message));
    std::lock_guard lock(mutex_);
    FlushAnonymous(now, false);
    if (!(level == kLogDebug && !logDebug_) && SuppressRepeat(now, level, category, message)) return;
    const bool failure = level == kLogError || level == kLogWarning || level == kLogDetail;
    if (context.anonymous && failure && SuppressAnonymous(now)) return;
    if (options_.rotate && ++recordCount_ > kSizeTestEvery) {
      RotateIfLarge(now);
      recordCount_ = 0;
    }
    if (level == kLogDebug && !logDebug_) return;
    WriteRaw(record);
    // An error record may be the last before a fault: it goes to the disk before returning.
    if (fd_ >= 0 && options_.syncToDisk && level == kLogError) {
      ::fdatasync(fd_);
      dirty_ = false;
    } else {
      dirty_ = true;
    }
  } catch (...) {
    // The log never fails its caller.
  }
}

// REQUIRES: mutex_ held.
void ServiceLog::RotateIfLarge(TDateTime now) {
  struct stat st {};
  // A size that cannot be read counts as too large: the copy below then tries to bring a lost
  // handle back.
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxFileSize) return;
  const std::filesystem::path copy = folder() / DatedCopyName(options_.productCode, now);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // A copy of the same second exists when the log filled up twice within it: the content goes
  // after it rather than over it.
  if (AppendFile(fileName_, copy)) {
    Open(true);
    WriteRaw(FitRecord(now.FormatDateTime() + ", 2, Sistema, " + kRotationText + ", " + kRotationText));
    CapFolder();
  } else {
    Open(false);  // the log goes on in the same file; nothing is lost
  }
}

void ServiceLog::SetMaxFolderBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  options_.maxFolderBytes = bytes;
}

// REQUIRES: mutex_ held. Removes the oldest dated copies until the live log and the copies left
// fit in maxFolderBytes; each removal is logged.
void ServiceLog::CapFolder() {
  if (options_.maxFolderBytes == 0) return;
  const std::string code = Upper(options_.productCode) + "_";
  struct Copy {
    std::string name;
    timespec written;
    uint64_t size;
  };
  std::vector<Copy> copies;
  uint64_t total = 0;
  // Listed and removed in the folder opened once, never through a link: a link at the folder's
  // name lists nothing and removes nothing elsewhere.
  const files::Folder folder(this->folder().string());
  const std::string live = fileName_.filename().string();
  for (const files::Folder::Entry& e : folder.Entries()) {
    if (!EndsWithNoCase(e.name, ".log") || !S_ISREG(e.st.st_mode)) continue;
    const uint64_t size = static_cast<uint64_t>(e.st.st_size);
    total += size;
    if (e.name == live || Upper(e.name).find(code) == std::string::npos) continue;
    copies.push_back({e.name, e.st.st_mtim, size});
  }
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
    return a.written.tv_sec != b.written.tv_sec ? a.written.tv_sec < b.written.tv_sec
                                                : a.written.tv_nsec < b.written.tv_nsec;
  });
  for (const Copy& c : copies) {
    if (total <= options_.maxFolderBytes) break;
    if (!folder.Remove(c.name)) continue;
    total -= c.size;
    WriteRaw(FitRecord(RecordText(Now(), "", kLogInformation, "", "Limpieza de ficheros",
                                  "Eliminado fichero " + c.name + " (carpeta de log llena)")));
  }
}

// REQUIRES: mutex_ held.
void ServiceLog::FlushAnonymous(TDateTime now, bool force) {
  const double window = options_.repeatWindowSeconds / 86400.0;
  if (anonymousCount_ == 0 || (!force && now.value - anonymousStart_.value < window)) return;
  if (anonymousSuppressed_ > 0)
    WriteRaw(FitRecord(RecordText(now, "", kLogWarning, "", "Sistema",
                                  std::to_string(anonymousSuppressed_) +
                                      " registros de fallos de llamadas sin usuario suprimidos")));
  anonymousCount_ = 0;
  anonymousSuppressed_ = 0;
}

bool ServiceLog::SuppressAnonymous(TDateTime now) {
  if (options_.anonymousFailureLimit <= 0) return false;
  if (anonymousCount_ == 0) anonymousStart_ = now;
  if (++anonymousCount_ <= options_.anonymousFailureLimit) return false;
  ++anonymousSuppressed_;
  return true;
}

bool ServiceLog::SuppressRepeat(TDateTime now, int level, std::string_view category, std::string_view message) {
  if (options_.repeatLimit <= 0) return false;
  const double window = options_.repeatWindowSeconds / 86400.0;
  auto summary = [&](const std::string& key, const Repeat& r) {
    const size_t sep = key.find('\x1f');
    WriteRaw(FitRecord(RecordText(now, "", r.level, "", key.substr(0, sep),
                                  std::to_string(r.suppressed) + " registros similares suprimidos: " +
                                      key.substr(sep + 1))));
  };
  // Windows that have passed give their summaries, looked at once a window; a flood of distinct
  // records cannot grow the table past a bound either.
  if (now.value - lastRepeatSweep_.value >= window || repeats_.size() > 4096) {
    lastRepeatSweep_ = now;
    for (auto it = repeats_.begin(); it != repeats_.end();) {
      if (now.value - it->second.start.value >= window || repeats_.size() > 4096) {
        if (it->second.suppressed > 0) summary(it->first, it->second);
        it = repeats_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::string key(TrimRegistro(category));
  key += '\x1f';
  key += TrimRegistro(message);
  Repeat& r = repeats_[key];
  if (r.count == 0 || now.value - r.start.value >= window) {
    if (r.suppressed > 0) summary(key, r);
    r = Repeat{now, 0, 0, level};
  }
  if (++r.count <= options_.repeatLimit) return false;
  ++r.suppressed;
  return true;
}

void ServiceLog::CleanOldLogs() noexcept {
  try {
    const TDateTime limit = OneMonthEarlier(Now());
    const std::string code = Upper(options_.productCode) + "_";
    // Listed and removed in the folder opened once, never through a link: a link at the folder's
    // name (or at the product folder above it) removes nothing in the folder it names.
    const files::Folder folder(this->folder().string());
    std::vector<std::string> old;
    for (const files::Folder::Entry& e : folder.Entries()) {
      if (!EndsWithNoCase(e.name, ".log") || Upper(e.name).find(code) == std::string::npos) continue;
      if (!S_ISREG(e.st.st_mode)) continue;
      TDateTime written;
      if (LastWriteLocal(e.st, written) && written < limit) old.push_back(e.name);
    }
    for (const std::string& name : old) {
      WriteLog(kLogInformation, "Limpieza de ficheros", "Eliminado fichero " + name);
      folder.Remove(name);
    }
  } catch (...) {
    // The clean-up is housekeeping: a failure ends it quietly.
  }
}
