// The SQLite layer: a database file of the folder's own, opened never through a link or a second
// name, that keeps what a transaction committed.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sqlite_store.h"
#include "support/test_database.h"

namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

// What a committed transaction wrote is read after a reopen; one not committed is not.
TEST(SqliteStore, ACommittedTransactionOutlivesTheOpening) {
  TempFolder carpeta;
  const std::string path = (carpeta.path() / "notas.db").string();
  {
    auto db = sqlite::Database::Open(path);
    db->Exec("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)");
    {
      sqlite::Database::Transaction tr(*db);
      db->Prepared("INSERT INTO t VALUES (?1, ?2)").Bind(1, std::string("a")).Bind(2, int64_t{1}).Run();
      tr.Commit();
    }
    {
      sqlite::Database::Transaction tr(*db);
      db->Prepared("INSERT INTO t VALUES (?1, ?2)").Bind(1, std::string("b")).Bind(2, int64_t{2}).Run();
    }
  }
  EXPECT_FALSE(fs::exists(carpeta.path() / "notas.db-wal")) << "folded into the file at the close";
  auto db = sqlite::Database::Open(path);
  auto& s = db->Prepared("SELECT k, v FROM t ORDER BY k");
  ASSERT_TRUE(s.Step());
  EXPECT_EQ(s.Text(0), "a");
  EXPECT_EQ(s.Integer(1), 1);
  EXPECT_FALSE(s.Step());
  auto& modo = db->Prepared("PRAGMA journal_mode");
  ASSERT_TRUE(modo.Step());
  EXPECT_EQ(modo.Text(0), "wal");
}

// What stands at the database's name or its journal's and is not the folder's own regular file
// is refused (Error, never Damaged), and what a link names is left as it was; a file that is no
// database is Damaged, and KeepAside puts it under a name of its own.
TEST(SqliteStore, WhatIsNotTheFoldersOwnFileIsRefused) {
  struct Caso {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
  };
  const std::vector<Caso> casos = {
      {"enlace", [](const fs::path& c) { fs::create_symlink(c / "ajeno", c / "notas.db"); }},
      {"segundo nombre", [](const fs::path& c) { fs::create_hard_link(c / "ajeno", c / "notas.db"); }},
      {"carpeta", [](const fs::path& c) { fs::create_directory(c / "notas.db"); }},
      {"enlace al diario", [](const fs::path& c) { fs::create_symlink(c / "ajeno", c / "notas.db-wal"); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    TempFolder carpeta;
    std::ofstream(carpeta.path() / "ajeno") << "ajeno";
    caso.preparar(carpeta.path());
    try {
      sqlite::Database::Open((carpeta.path() / "notas.db").string());
      ADD_FAILURE() << "opened";
    } catch (const sqlite::Damaged& e) {
      ADD_FAILURE() << "taken as damaged: " << e.what();
    } catch (const sqlite::Error&) {
    }
    std::ifstream in(carpeta.path() / "ajeno");
    std::string texto;
    in >> texto;
    EXPECT_EQ(texto, "ajeno");
  }
  TempFolder carpeta;
  const auto path = carpeta.path() / "notas.db";
  std::ofstream(path) << std::string(4096, 'x');
  EXPECT_THROW(sqlite::Database::Open(path.string()), sqlite::Damaged);
  EXPECT_EQ(sqlite::KeepAside(path.string()), (carpeta.path() / "notas.db.dañado-1").string());
  std::ofstream(path) << "otro";
  EXPECT_EQ(sqlite::KeepAside(path.string()), (carpeta.path() / "notas.db.dañado-2").string()) << "never over one";
  EXPECT_EQ(fs::file_size(carpeta.path() / "notas.db.dañado-1"), 4096u);
}

}  // namespace
