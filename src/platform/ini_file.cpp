#include "platform/ini_file.h"

// UTF-8 text in and out: no wide-character conversion is needed.
#define SI_NO_CONVERSION
// The templates are instantiated here rather than taken from the packaged library.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/folder_files.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace fs = std::filesystem;

// The file lock shared by every writer of one ini file, in this process and in others (the
// service and the console write the same settings file): an flock on "<file>.lock" beside it.
// Nested use by the same IniFile (an Update whose change calls Save) takes it once. A lock
// another program holds is waited for a bounded while (said through `report` when the wait
// starts); past it the write is refused, as when the lock cannot be had at all.
class IniFile::WriteLock {
 public:
  WriteLock(const fs::path& path, int& depth, std::chrono::milliseconds wait, const WaitReport& report)
      : depth_(depth) {
    if (depth_ > 0) {
      ++depth_;
      return;
    }
    // Read access is enough for the lock, so any user who can read the lock file can take it.
    // Never through a link or a second name.
    const std::string lock = path.string() + ".lock";
    fd_ = files::OpenSoleInFolder(lock, O_RDONLY | O_CREAT | O_EXCL, 0644);
    if (fd_ >= 0) {
      // Made by this writer: it belongs to the ini's user, as the ini itself does, so that a
      // program run as another user (root) leaves the owner's programs a lock of their own. The
      // ini is looked at, never followed: only the folder's own file (no link, no second name)
      // names that user.
      struct stat ini {};
      if (::lstat(path.c_str(), &ini) == 0 && S_ISREG(ini.st_mode) && ini.st_nlink == 1 &&
          ::fchown(fd_, ini.st_uid, ini.st_gid) != 0) {
        // Only root may give it away; anyone may still open it for reading.
      }
    } else if (errno == EEXIST) {
      fd_ = files::OpenSoleInFolder(lock, O_RDONLY);
    }
    // A write without the lock could mix with another writer's: a lock that cannot be had (a
    // link planted at its name, a folder that cannot be written) refuses the write, with why.
    if (fd_ < 0)
      throw IniError("No se puede escribir el fichero " + lock + ": " + files::ReasonOf(errno));
    if (!Take(std::chrono::milliseconds(0))) {
      if (report)
        report("El bloqueo " + lock + " lo tiene otro programa: se espera hasta " + Seconds(wait) +
               " para escribir " + path.string());
      if (!Take(wait)) {
        ::close(fd_);
        throw IniError("No se puede escribir el fichero " + path.string() + ": otro programa tiene su bloqueo " +
                       lock + " desde hace más de " + Seconds(wait) + "; no se ha escrito nada");
      }
      if (report) report("Bloqueo " + lock + " obtenido tras la espera; se escribe " + path.string());
    }
    ++depth_;
  }
  ~WriteLock() {
    if (--depth_ > 0 || fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  // Takes the lock within `within` (at once for 0), looking again every few milliseconds: flock
  // has no wait with a bound of its own.
  bool Take(std::chrono::milliseconds within) const {
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  static std::string Seconds(std::chrono::milliseconds wait) {
    return FormatNumber(static_cast<double>(wait.count()) / 1000.0) + " s";
  }

  int& depth_;
  int fd_ = -1;
};

struct IniFile::Impl {
  CSimpleIniA ini{true /*UTF-8*/, false /*single key*/, false /*single line*/};
  bool exists = false;
  Impl() {
    ini.SetSpaces(false);  // "Key=Value", as the till product writes them
    ini.SetQuotes(true);
  }
  const char* Get(const std::string& s, const std::string& k) const {
    return ini.GetValue(s.c_str(), k.c_str(), nullptr);
  }
};

namespace {

std::string Unquote(std::string v) {
  v = std::string(text::Trim(v, text::Blanks::SpaceTab));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

template <class List>
std::vector<std::string> InLoadOrder(List names) {
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& e : names) out.emplace_back(e.pItem);
  return out;
}

}  // namespace

IniFile::IniFile(fs::path path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) { LoadLocked(); }

IniFile::~IniFile() = default;

namespace {

std::string IniCannotRead(const fs::path& path, const std::string& reason) {
  return "No se puede leer el fichero de configuración " + path.string() + ": " + reason;
}

// The file's whole text, or nothing when there is no file. Only a regular file of the folder's
// own is read, opened as every file of the service's folders is (files::OpenSoleInFolder): never
// through a link at its name, which whoever may write the folder could point at a file only the
// reader may read, to have it written back here whole with the next save; never a file with a
// second name; never a device or a pipe. At most IniFile::kMaxBytes of it.
std::optional<std::string> ReadIniText(const fs::path& path) {
  const int fd = files::OpenSoleInFolder(path.string(), O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw IniError(IniCannotRead(path, files::ReasonOf(errno)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw IniError(IniCannotRead(path, files::ReasonOf(errno)));
    }
    if (text.size() + static_cast<size_t>(n) > IniFile::kMaxBytes)
      throw IniError(IniCannotRead(path, "ocupa más de " + std::to_string(IniFile::kMaxBytes / 1024) + " KB"));
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

void IniFile::LoadLocked() {
  auto fresh = std::make_unique<Impl>();
  if (const std::optional<std::string> text = ReadIniText(path_)) {
    if (fresh->ini.LoadData(*text) < 0) throw IniError(IniCannotRead(path_, "su contenido no se puede interpretar"));
    fresh->exists = true;
  }
  impl_ = std::move(fresh);
}

bool IniFile::FileExists() const {
  std::lock_guard lock(mutex_);
  return impl_->exists;
}

void IniFile::Reload() {
  std::lock_guard lock(mutex_);
  LoadLocked();
}

bool IniFile::SectionExists(const std::string& section) const {
  std::lock_guard lock(mutex_);
  return impl_->ini.GetSection(section.c_str()) != nullptr;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  std::lock_guard lock(mutex_);
  return impl_->Get(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::lock_guard lock(mutex_);
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  std::vector<std::string> out;
  for (const std::string& s : InLoadOrder(names))
    if (!s.empty()) out.push_back(s);  // keys before the first header belong to no section
  return out;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::lock_guard lock(mutex_);
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(section.c_str(), names);
  return InLoadOrder(names);
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(const std::string& section) const {
  std::lock_guard lock(mutex_);
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllKeys(section.c_str(), names);
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& k : InLoadOrder(names)) out.emplace_back(k, Unquote(impl_->Get(section, k)));
  return out;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  std::lock_guard lock(mutex_);
  const char* v = impl_->Get(section, key);
  return v ? Unquote(v) : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  return text::ParseInteger<int>(ReadString(section, key, ""), text::kSettingNumber).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  const auto v = text::ParseInteger<int>(ReadString(section, key, ""), text::kSettingNumber);
  return v ? *v != 0 : def;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  return text::ParseDecimal(ReadString(section, key, ""), text::kSettingNumber).value_or(def);
}

TDateTime IniFile::ReadDate(const std::string& section, const std::string& key, TDateTime def) const {
  const std::string value = ReadString(section, key, "");
  const std::string_view trimmed = text::Trim(value, text::Blanks::SpaceTab);
  if (trimmed.empty()) return def;
  auto parsed = TDateTime::Parse(std::string(trimmed));
  return parsed ? *parsed : def;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
    throw IniError("Cannot store " + section + "\\" + key);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FormatNumber(value));
}

void IniFile::WriteDate(const std::string& section, const std::string& key, TDateTime value) {
  WriteString(section, key, value.FormatDate());
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::lock_guard lock(mutex_);
  impl_->ini.Delete(section.c_str(), key.c_str(), true);
}

void IniFile::EraseSection(const std::string& section) {
  std::lock_guard lock(mutex_);
  impl_->ini.Delete(section.c_str(), nullptr);
}

void IniFile::Save() {
  std::lock_guard lock(mutex_);
  WriteLock file(path_, writeLockDepth_, lockWait_, lockWaitReport_);
  SaveLocked();
}

void IniFile::Update(const std::function<bool(IniFile&)>& change) {
  std::lock_guard lock(mutex_);
  WriteLock file(path_, writeLockDepth_, lockWait_, lockWaitReport_);
  LoadLocked();
  try {
    if (change(*this)) SaveLocked();
  } catch (...) {
    // Nothing (or nothing whole) reached the file: the changes in memory go too.
    try {
      LoadLocked();
    } catch (...) {
    }
    throw;
  }
}

void IniFile::SetLockWait(std::chrono::milliseconds wait, WaitReport report) {
  std::lock_guard lock(mutex_);
  lockWait_ = wait;
  lockWaitReport_ = std::move(report);
}

void IniFile::SaveLocked() {
  std::string data;
  if (impl_->ini.Save(data, false) < 0)
    throw IniError("No se puede escribir el fichero de configuración " + path_.string() + ": no cabe en memoria");
  try {
    // Through a temporary file of this writer's own, so that no other writer can truncate or
    // rename it. The file keeps its owner, group and mode (an ini narrowed to the service's
    // user stays the service's); a new one is readable by all, as a file the program simply
    // created would be.
    files::WriteAtomically(path_.string(), data, 0644);
  } catch (const files::OwnerNotKept& e) {
    throw IniError(e.what());
  } catch (const std::exception& e) {
    // The reason names the file and what the system said.
    throw IniError(e.what());
  }
  impl_->exists = true;
}
