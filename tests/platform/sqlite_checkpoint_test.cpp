// The store's checkpoints and its journal: one that lost its name is moved into the file, never
// written through what took its name.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sqlite_store.h"
#include "support/hasta.h"
#include "support/test_database.h"

namespace {

namespace fs = std::filesystem;

class AvisosDeCheckpoint {
 public:
  std::function<void(const std::string&)> Registro() {
    return [this](const std::string& texto) {
      std::lock_guard lock(mutex_);
      avisos_.push_back(texto);
    };
  }
  std::vector<std::string> Avisos() {
    std::lock_guard lock(mutex_);
    return avisos_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> avisos_;
};

// One commit that leaves more pages in the journal than the checkpointer lets stay there.
void LlenarDiario(sqlite::Database& db) {
  sqlite::Database::Transaction tr(db);
  db.Exec("INSERT INTO grande VALUES (zeroblob(" + std::to_string((sqlite::Database::kCheckpointPages + 200) * 4096) + "))");
  tr.Commit();
}

// A link put at the journal's name while the store is open: the next commit sees that its
// journal lost its name, moves what it holds into the file at once (the caller is told by
// JournalMoved and opens the store anew), and nothing is ever written through the link.
TEST(SqliteCheckpoint, AJournalReplacedByALinkIsMovedIntoTheFileAndNeverWrittenThrough) {
  testing_support::TempFolder carpeta;
  const std::string path = (carpeta.path() / "notas.db").string();
  AvisosDeCheckpoint avisos;
  {
    auto db = sqlite::Database::Open(path, avisos.Registro());
    db->Exec("CREATE TABLE grande (b BLOB)");
    std::ofstream(carpeta.path() / "ajeno") << "ajeno";
    fs::remove(path + "-wal");
    fs::create_symlink(carpeta.path() / "ajeno", path + "-wal");
    LlenarDiario(*db);
    EXPECT_TRUE(db->JournalMoved());
  }
  std::ifstream in(carpeta.path() / "ajeno");
  std::string texto;
  in >> texto;
  EXPECT_EQ(texto, "ajeno") << "the store wrote through the link";
  fs::remove(path + "-wal");
  auto otra = sqlite::Database::Open(path);
  auto& cuenta = otra->Prepared("SELECT COUNT(*) FROM grande");
  ASSERT_TRUE(cuenta.Step());
  EXPECT_EQ(cuenta.Integer(0), 1) << "the commit made before the journal was moved is in the file";
}

}  // namespace
