#include "foundation/vista_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/folder_files.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() {
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return home;
}

// The folder without trailing separators, created when missing; empty when it cannot be had.
std::string Folder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return {};
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec) ? path : std::string();
}

std::string OrFallback(const std::string& found, const std::string& fallback) {
  return found.empty() ? fallback : found;
}

// A base folder that could not be had makes nothing: the relative folder alone would land at
// the root of the file system. The folders are made one at a time, each the user's of the
// folder it is made in when root makes it: a root console on a data root with no product folder
// yet leaves the service's user a folder it can write in.
bool ForceFolder(const std::string& base, const std::string& relative) {
  if (base.empty()) return false;
  const std::string folder = base + relative;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return false;
  return files::MakeFolders(folder, 0755);
}

std::string WithHome(const std::string& relative) {
  const std::string home = Home();
  return home.empty() ? std::string() : home + "/" + relative;
}

std::string Documents() {
  const std::string docs = Env("XDG_DOCUMENTS_DIR");
  return docs.empty() ? WithHome("Documents") : docs;
}

}  // namespace

TVistaPaths& TVistaPaths::GetInstance() {
  static TVistaPaths instance;
  return instance;
}

TVistaPaths::TVistaPaths() {
  SetUserAppDataPath("");
  SetCommonAppDataPath("");
  SetPersonalPath("");
  SetCommonDocumentsPath("");
}

void TVistaPaths::SetUserAppDataPath(const std::string& fallback) {
  const std::string data = Env("XDG_DATA_HOME");
  UserAppDataPath = OrFallback(Folder(data.empty() ? WithHome(".local/share") : data), fallback);
}

void TVistaPaths::SetCommonAppDataPath(const std::string& fallback) {
  const std::string root = Env("MESAVANT_DATA_ROOT");
  CommonAppDataPath = OrFallback(Folder(root.empty() ? "/var/lib" : root), fallback);
}

void TVistaPaths::SetPersonalPath(const std::string& fallback) {
  PersonalPath = OrFallback(Folder(Documents()), fallback);
}

void TVistaPaths::SetCommonDocumentsPath(const std::string& fallback) {
  CommonDocumentsPath = OrFallback(Folder(Documents()), fallback);
}

void TVistaPaths::SetRelativePath(const std::string& path) {
  RelativePath = path;
  std::replace(RelativePath.begin(), RelativePath.end(), '\\', '/');
  ForceUserFolder();
  ForceCommonFolder();
}

bool TVistaPaths::ForceUserFolder() { return ForceFolder(UserAppDataPath, RelativePath); }

bool TVistaPaths::ForceCommonFolder() { return ForceFolder(CommonAppDataPath, RelativePath); }
