#include "service/device_registry.h"

#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "platform/date_time.h"
#include "platform/rest/json_text.h"
#include "platform/variant.h"

namespace fs = std::filesystem;

namespace device_registry {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

bool HasMember(const rapidjson::Value& object, const char* name) {
  return object.IsObject() && object.FindMember(name) != object.MemberEnd();
}

std::string MemberText(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return {};
  auto it = object.FindMember(name);
  if (it == object.MemberEnd()) return {};
  const rapidjson::Value& v = it->value;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  if (v.IsNumber()) return FormatNumber(v.GetDouble());
  if (v.IsBool()) return v.GetBool() ? "true" : "false";
  return {};
}

namespace {

// The whole file as a JSON array; anything else (missing, empty, not JSON, not an array) is the
// empty list.
rapidjson::Document ReadArray(const std::string& file) {
  rapidjson::Document doc;
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  if (in) ss << in.rdbuf();
  const std::string text = ss.str();
  if (doc.Parse(text.c_str(), text.size()).HasParseError() || !doc.IsArray()) doc.SetArray();
  return doc;
}

// Writes the text to a temporary file in the same folder, flushes it to the disk and renames it
// over `file`, so a reader (the console) sees the old list or the new one, never half of one.
void WriteAtomically(const std::string& file, const std::string& text) {
  const fs::path target(file);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  const std::string tmp = file + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("No se puede escribir " + tmp);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("No se puede escribir " + tmp);
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || std::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("No se puede escribir " + file);
  }
}

std::string IdOf(const rapidjson::Value& v) {
  if (!v.IsObject()) return {};
  auto it = v.FindMember("id");
  if (it == v.MemberEnd() || !it->value.IsString()) return {};
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Replaces the element with the entry's "id" in place, or appends the entry.
void Merge(rapidjson::Document& list, rapidjson::Value& entry, const std::string& id,
           const std::function<bool(const rapidjson::Value&)>& same) {
  for (auto& element : list.GetArray())
    if (HasMember(element, "id") && IdOf(element) == id && same(element)) {
      element = entry;
      return;
    }
  list.PushBack(entry, list.GetAllocator());
}

void Add(rapidjson::Value& obj, const char* name, const std::string& text, rapidjson::Document::AllocatorType& a) {
  obj.AddMember(rapidjson::Value(name, a), rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), a), a);
}

std::string LoginsFile(const std::string& registryFile) {
  return (fs::path(registryFile).parent_path() / "logins.dat").string();
}

}  // namespace

void SaveDevice(const std::string& file, const rapidjson::Value& device, bool hasSession, const std::string& bd) {
  const std::string id = MemberText(device, "id");
  if (id.empty()) return;
  std::lock_guard lock(Mutex());
  rapidjson::Document list = ReadArray(file);
  auto& a = list.GetAllocator();
  rapidjson::Value entry(rapidjson::kObjectType);
  Add(entry, "id", id, a);
  for (const char* name : {"marca", "mod", "ip", "alias"})
    if (HasMember(device, name)) Add(entry, name, MemberText(device, name), a);
  if (hasSession) Add(entry, "bd", bd, a);
  const std::string now = TDateTime::Now().FormatDateTime();
  Add(entry, "ult", now.substr(0, 16), a);  // dd/mm/yyyy hh:nn
  Merge(list, entry, id, [](const rapidjson::Value&) { return true; });
  WriteAtomically(file, rest::ToJsonText(list));
}

void RecordLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                 const std::string& login) {
  if (id.empty()) return;
  const std::string file = LoginsFile(registryFile);
  std::lock_guard lock(Mutex());
  rapidjson::Document list = ReadArray(file);
  auto& a = list.GetAllocator();
  rapidjson::Value entry(rapidjson::kObjectType);
  Add(entry, "id", id, a);
  Add(entry, "ip", address, a);
  Add(entry, "login", login, a);
  Add(entry, "ult", TDateTime::Now().FormatDateTime(), a);
  // One entry per device and address: the latest login of that device there counts.
  Merge(list, entry, id, [&](const rapidjson::Value& e) { return MemberText(e, "ip") == address; });
  WriteAtomically(file, rest::ToJsonText(list));
}

bool KnownLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                const std::string& login) noexcept {
  if (id.empty() || login.empty()) return false;
  try {
    std::lock_guard lock(Mutex());
    rapidjson::Document list = ReadArray(LoginsFile(registryFile));
    for (const auto& e : list.GetArray())
      if (IdOf(e) == id && MemberText(e, "ip") == address && MemberText(e, "login") == login) return true;
  } catch (...) {
  }
  return false;
}

}  // namespace device_registry
