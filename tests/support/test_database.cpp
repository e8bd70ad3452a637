/*
 * Builds a database file per schema kind on first request and gives each test a copy, so the DDL
 * script is not run again for every test. A TestDatabase asks the shared Templates for the file,
 * copies it and attaches to the copy. Temporary folders are deleted by the destructors of the
 * objects that hold them, which ignore removal errors.
 */
#include "support/test_database.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

fs::path MakeTempDir(const char* prefix) {
  std::string templ = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X in place, so `templ` then holds the name of the folder really
  // created.
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary folder");
  return templ;
}

const char* FolderOf(Schema s) {
  switch (s) {
    case Schema::Working: return "working";
    case Schema::System: return "system";
    case Schema::Hotel: return "hotel";
    case Schema::Empty: return nullptr;
  }
  return nullptr;
}

// One template file per schema kind for the whole test program, removed at exit.
struct Templates {
  std::mutex mutex;
  fs::path folder;
  std::map<Schema, fs::path> files;
  ~Templates() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  fs::path Get(Schema s) {
    // Held until the file is finished, so that two threads asking for the same kind cannot both
    // create it.
    std::lock_guard lock(mutex);
    if (auto it = files.find(s); it != files.end()) return it->second;
    if (folder.empty()) folder = MakeTempDir("mesavant-template-");
    const fs::path file = folder / (std::string(FolderOf(s) ? FolderOf(s) : "empty") + ".fdb");
    db::ConnectionSettings cs;
    cs.database = file.string();
    // Test databases are thrown away: their commits need not wait for the disk, and every copy
    // keeps the template's setting.
    auto d = db::Database::Create(cs, 8192, db::Database::Writes::Buffered);
    d->ExecuteScript(SchemaScript(s));
    // Closed before the path is handed out, since callers copy the file directly.
    d->Detach();
    // Entered only after the script has run: one that throws leaves no template to be handed out.
    files[s] = file;
    return file;
  }
};

Templates& TheTemplates() {
  static Templates t;
  return t;
}

}  // namespace

std::string SchemaScript(Schema schema) {
  const char* sub = FolderOf(schema);
  if (!sub) return {};
  const fs::path dir = fs::path(MESAVANT_SCHEMA_DIR) / sub;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".sql") files.push_back(e.path());
  // A directory is listed in no set order. Names compare as text, so "10.sql" runs before "2.sql".
  std::sort(files.begin(), files.end());
  std::string out;
  for (const fs::path& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    out += ss.str();
    // Keeps a last line without its line end, such as a -- comment, from swallowing the next
    // file's first statement.
    out += "\n";
  }
  return out;
}

std::string SchemaFile(const std::string& relativePath) {
  std::ifstream in(fs::path(MESAVANT_SCHEMA_DIR) / relativePath);
  if (!in) throw std::runtime_error("no schema file " + relativePath);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TestDatabase::TestDatabase(Schema schema) : folder_(MakeTempDir("mesavant-test-")) {
  const fs::path file = folder_ / "test.fdb";
  fs::copy_file(TheTemplates().Get(schema), file);
  settings_.database = file.string();
  database_ = db::Database::Attach(settings_);
}

TestDatabase::TestDatabase(Schema schema, const fs::path& folder, const std::string& fileName)
    : folder_(folder), ownFolder_(false) {
  const fs::path file = folder_ / fileName;
  fs::copy_file(TheTemplates().Get(schema), file, fs::copy_options::overwrite_existing);
  settings_.database = file.string();
  database_ = db::Database::Attach(settings_);
}

TestDatabase::~TestDatabase() {
  // The attachment is closed before its file is deleted. In a folder given by the caller only the
  // database file goes.
  database_.reset();
  std::error_code ec;
  if (ownFolder_) fs::remove_all(folder_, ec);
  else fs::remove(settings_.database, ec);
}

TempFolder::TempFolder() : path_(MakeTempDir("mesavant-tmp-")) {}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace testing_support
