#include "service/device_registry.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/date_time.h"
#include "platform/folder_files.h"
#include "platform/rest/json_text.h"
#include "platform/variant.h"

namespace fs = std::filesystem;

namespace device_registry {

using rest::HasMember;
using rest::MemberText;

namespace {

// `text` cut to kMaxMemberBytes, never inside a UTF-8 character.
std::string Bounded(std::string text) {
  if (text.size() <= kMaxMemberBytes) return text;
  size_t cut = kMaxMemberBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

// One element of a list: its members as text, in their order.
struct Entry {
  std::vector<std::pair<std::string, std::string>> members;
  uint64_t seen = 0;  // when it was last added or refreshed, in the list's own count
  uint64_t changed = 0;  // the list's generation that last changed it; 0: as read from the file

  std::string Get(const std::string& name) const {
    for (const auto& [k, v] : members)
      if (k == name) return v;
    return {};
  }
  bool Has(const std::string& name) const {
    for (const auto& [k, v] : members)
      if (k == name) return true;
    return false;
  }
};

// What tells one version of a file from another without reading it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileStamp StampOf(const std::string& file) {
  FileStamp s;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

// Writes the list through a temporary file beside it (see files::WriteAtomically), so a reader
// (the console) sees the old list or the new one, never half of one. Writes of one list are
// serialised by its owner, so one temporary name does.
void WriteAtomically(const std::string& file, const std::string& text) {
  const fs::path target(file);
  if (target.has_parent_path()) files::MakeFolders(target.parent_path().string());
  files::WriteAtomically(file, text, file + ".tmp");
}

// One list and its file.
class List {
 public:
  explicit List(std::string file) : file_(std::move(file)) {
    // Left by a write that never ended; removed in the list's own folder, never through a link.
    const fs::path temporary(file_ + ".tmp");
    files::Folder(temporary.parent_path().string()).Remove(temporary.filename().string());
    std::lock_guard lock(state_);
    ReloadIfChangedLocked();
  }

  // Changes the list under its lock, then writes it out without holding that lock.
  // `change` gets the entries, the next "seen" count and the next generation, and returns the
  // generation whose write holds its change: the next one when it changed the list, or, when it
  // left the list as it was, the one that last changed that entry (0 once on disk), so that
  // asking again with nothing new writes nothing and waits at most for the write of its own
  // earlier change.
  void Update(const std::function<uint64_t(std::vector<Entry>&, uint64_t, uint64_t)>& change) {
    uint64_t mine;
    {
      std::lock_guard lock(state_);
      ReloadIfChangedLocked();
      const uint64_t next = generation_ + 1;
      mine = change(entries_, ++seen_, next);
      if (mine == next) generation_ = next;
    }
    Flush(mine);
  }

  bool Any(const std::function<bool(const Entry&)>& match) {
    std::lock_guard lock(state_);
    ReloadIfChangedLocked();
    for (const Entry& e : entries_)
      if (match(e)) return true;
    return false;
  }

 private:
  // One write at a time, each taking the whole list: a caller whose change `mine` went out with
  // a write that started after it was made has nothing left to do, so callers that queue behind
  // one write share the next one instead of writing once each.
  void Flush(uint64_t mine) {
    if (written_.load() >= mine) return;
    std::lock_guard write(write_);
    std::string text;
    uint64_t generation;
    {
      std::lock_guard lock(state_);
      if (written_ >= mine) return;
      generation = generation_;
      text = Serialize();
      writing_ = true;
    }
    // A failed write leaves the file as it was known: the next change writes the whole list.
    struct Done {
      List& l;
      bool written = false;
      FileStamp stamp;
      ~Done() {
        std::lock_guard lock(l.state_);
        if (written) l.stamp_ = stamp;
        l.writing_ = false;
      }
    } done{*this, false, {}};
    WriteAtomically(file_, text);
    done.stamp = StampOf(file_);
    done.written = true;
    written_ = generation;
  }

  // REQUIRES: state_ held. A file that changed since it was last read or written (not while
  // written by this list) is read again.
  void ReloadIfChangedLocked() {
    if (writing_) return;
    const FileStamp now = StampOf(file_);
    if (loaded_ && now == stamp_) return;
    loaded_ = true;
    stamp_ = now;
    entries_.clear();
    // Never through a link, and no more than a full list can take: anything else is the empty
    // list.
    std::string text;
    try {
      text = files::ReadInFolder(file_, kMaxFileBytes).value_or(std::string());
    } catch (const std::exception&) {
    }
    rapidjson::Document doc;
    // Content that is not JSON, or no array, is the empty list.
    if (doc.Parse(text.c_str(), text.size()).HasParseError() || !doc.IsArray()) return;
    for (const auto& element : doc.GetArray()) {
      if (!element.IsObject()) continue;
      Entry e;
      for (const auto& m : element.GetObject()) {
        const std::string name(m.name.GetString(), m.name.GetStringLength());
        e.members.emplace_back(Bounded(name), Bounded(MemberText(element, name.c_str())));
      }
      e.seen = ++seen_;
      entries_.push_back(std::move(e));
      if (entries_.size() >= kMaxEntries) break;
    }
  }

  // REQUIRES: state_ held. Compact JSON, as the console reads it.
  std::string Serialize() const {
    std::string out = "[";
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i) out.push_back(',');
      out.push_back('{');
      bool first = true;
      for (const auto& [k, v] : entries_[i].members) {
        if (!first) out.push_back(',');
        first = false;
        rest::AppendJsonString(out, k);
        out.push_back(':');
        rest::AppendJsonString(out, v);
      }
      out.push_back('}');
    }
    out.push_back(']');
    return out;
  }

  const std::string file_;
  std::mutex state_;  // guards everything below but written_
  std::vector<Entry> entries_;
  uint64_t seen_ = 0;
  uint64_t generation_ = 0;
  FileStamp stamp_;
  bool loaded_ = false;
  bool writing_ = false;
  std::mutex write_;
  std::atomic<uint64_t> written_{0};  // changed under write_
};

List& ListOf(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<List>> lists;
  std::lock_guard lock(mutex);
  auto& slot = lists[file];
  if (!slot) slot = std::make_unique<List>(file);
  return *slot;
}

std::string LoginsFile(const std::string& registryFile) {
  return (fs::path(registryFile).parent_path() / "logins.dat").string();
}

// Replaces the first entry that `same` matches, in its place, or appends the new one; a full
// list first drops the entry seen longest ago. The generation whose write holds the entry:
// `next` when the list changed, else the one that last changed the entry.
uint64_t Merge(std::vector<Entry>& entries, Entry entry, uint64_t next,
               const std::function<bool(const Entry&)>& same) {
  for (Entry& e : entries)
    if (same(e)) {
      entry.changed = e.members == entry.members ? e.changed : next;
      e = std::move(entry);
      return e.changed;
    }
  if (entries.size() >= kMaxEntries) {
    auto oldest = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->seen < oldest->seen) oldest = it;
    entries.erase(oldest);
  }
  entry.changed = next;
  entries.push_back(std::move(entry));
  return next;
}

}  // namespace

void Open(const std::string& file) noexcept {
  try {
    ListOf(file);
    ListOf(LoginsFile(file));
  } catch (...) {
  }
}

void SaveDevice(const std::string& file, const rapidjson::Value& device, bool hasSession, const std::string& bd) {
  const std::string id = Bounded(MemberText(device, "id"));
  if (id.empty()) return;
  Entry entry;
  entry.members.emplace_back("id", id);
  for (const char* name : {"marca", "mod", "ip", "alias"})
    if (HasMember(device, name)) entry.members.emplace_back(name, Bounded(MemberText(device, name)));
  if (hasSession) entry.members.emplace_back("bd", Bounded(bd));
  entry.members.emplace_back("ult", TDateTime::Now().FormatDateTime().substr(0, 16));  // dd/mm/yyyy hh:nn
  ListOf(file).Update([&](std::vector<Entry>& entries, uint64_t seen, uint64_t next) {
    entry.seen = seen;
    return Merge(entries, std::move(entry), next, [&](const Entry& e) { return e.Has("id") && e.Get("id") == id; });
  });
}

void RecordLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                 const std::string& login) {
  if (id.empty()) return;
  const std::string key = Bounded(id), ip = Bounded(address);
  Entry entry;
  entry.members = {{"id", key}, {"ip", ip}, {"login", Bounded(login)}, {"ult", TDateTime::Now().FormatDateTime()}};
  // One entry per device and address: the latest login of that device there counts.
  ListOf(LoginsFile(registryFile)).Update([&](std::vector<Entry>& entries, uint64_t seen, uint64_t next) {
    entry.seen = seen;
    return Merge(entries, std::move(entry), next,
                 [&](const Entry& e) { return e.Get("id") == key && e.Get("ip") == ip; });
  });
}

bool KnownLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                const std::string& login) noexcept {
  if (id.empty() || login.empty()) return false;
  // A value longer than any kept one matches nothing.
  if (id.size() > kMaxMemberBytes || address.size() > kMaxMemberBytes || login.size() > kMaxMemberBytes)
    return false;
  try {
    return ListOf(LoginsFile(registryFile)).Any([&](const Entry& e) {
      return e.Get("id") == id && e.Get("ip") == address && e.Get("login") == login;
    });
  } catch (...) {
  }
  return false;
}

}  // namespace device_registry
