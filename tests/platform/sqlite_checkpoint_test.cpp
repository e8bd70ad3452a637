// The store's checkpoints: one that fails says so to whoever opened the store, once, and once
// again when they work again.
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

// A link put at the journal's name while the store is open: the checkpointer's connection never
// opens it as the journal, every checkpoint fails, and the log is told so once.
TEST(SqliteCheckpoint, AJournalThatCannotBeMovedIntoTheFileIsSaidOnce) {
  testing_support::TempFolder carpeta;
  const std::string path = (carpeta.path() / "notas.db").string();
  AvisosDeCheckpoint avisos;
  auto db = sqlite::Database::Open(path, avisos.Registro());
  db->Exec("CREATE TABLE grande (b BLOB)");
  std::ofstream(carpeta.path() / "ajeno") << "ajeno";
  fs::remove(path + "-wal");
  fs::create_symlink(carpeta.path() / "ajeno", path + "-wal");
  LlenarDiario(*db);
  ASSERT_TRUE(testing_support::Hasta([&] { return !avisos.Avisos().empty(); }));
  LlenarDiario(*db);
  LlenarDiario(*db);
  const std::vector<std::string> dichos = avisos.Avisos();
  ASSERT_GE(dichos.size(), 1u);
  EXPECT_EQ(dichos[0].rfind("No se puede pasar el diario " + path + "-wal al almacén " + path + ": ", 0), 0u) << dichos[0];
  for (size_t i = 1; i < dichos.size(); ++i) ADD_FAILURE() << "said again: " << dichos[i];
  std::ifstream in(carpeta.path() / "ajeno");
  std::string texto;
  in >> texto;
  EXPECT_EQ(texto, "ajeno") << "the checkpoint wrote through the link";
}

}  // namespace
