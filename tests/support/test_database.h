// A fresh embedded database per test: the schema's DDL runs once per test program into a
// template file, and every TestDatabase copies that file into a temporary folder of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/database.h"
#include "platform/db/query.h"

namespace testing_support {

enum class Schema { Working, System, Hotel, Empty };

class TestDatabase {
 public:
  explicit TestDatabase(Schema schema = Schema::Working);
  // The copy gets `fileName` inside `folder` (which must exist), not a folder of its own.
  TestDatabase(Schema schema, const std::filesystem::path& folder, const std::string& fileName);
  ~TestDatabase();

  db::Database& database() { return *database_; }
  const db::ConnectionSettings& settings() const { return settings_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::string path() const { return settings_.database; }

  // Runs statements (seed rows) and commits them.
  void Exec(const std::string& script) { database_->ExecuteScript(script); }
  // Closes the attachment, the file staying, so that another process may open it (an embedded
  // file is one process's at a time); Attach opens it again.
  void Detach() { database_.reset(); }
  void Attach() { database_ = db::Database::Attach(settings_); }
  // A second attachment to the same file.
  std::unique_ptr<db::Database> AttachAgain() const { return db::Database::Attach(settings_); }

 private:
  std::filesystem::path folder_;
  bool ownFolder_ = true;
  db::ConnectionSettings settings_;
  std::unique_ptr<db::Database> database_;
};

// A temporary folder removed with everything in it at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The DDL of one database kind, concatenated from schema/<kind>/*.sql in name order.
std::string SchemaScript(Schema schema);
// One file of schema/, by its path below that folder.
std::string SchemaFile(const std::string& relativePath);

}  // namespace testing_support
