#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/attached_file.h"
#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "support/test_database.h"

namespace fs = std::filesystem;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

namespace {

// The engine's own name for the database an attachment reached.
std::string ReachedName(db::Database& database) {
  db::Transaction tr(database, {.readOnly = true});
  db::Query q(tr);
  q.SetSql("SELECT MON$DATABASE_NAME AS N FROM MON$DATABASE");
  q.Open();
  return q.FieldByName("N").AsString();
}

// A database file at `file` that no attachment holds.
void PutDatabaseAt(const fs::path& file, Schema schema) {
  TestDatabase made(schema, file.parent_path(), "made.fdb");
  made.Detach();
  fs::copy_file(made.path(), file);
}

TEST(AttachedFile, TheFileReachedMustBeTheFileNamed) {
  TempFolder folder;
  const fs::path one = folder.path() / "one.fdb", other = folder.path() / "other.fdb";
  const fs::path link = folder.path() / "link.fdb", gone = folder.path() / "gone.fdb";
  std::ofstream(one) << "1";
  std::ofstream(other) << "2";
  fs::create_symlink(one, link);
  // A file open here, as the engine keeps a database's file, renamed since it was opened.
  const fs::path before = folder.path() / "before.fdb", after = folder.path() / "after.fdb";
  std::ofstream(before) << "3";
  std::ifstream held(before);
  fs::rename(before, after);
  struct Case {
    const char* what;
    std::string asked, reached;
    bool passes;
  } cases[] = {
      {"the same file", one.string(), one.string(), true},
      {"the same file through a link", link.string(), one.string(), true},
      {"the same file by a name with dots", (folder.path() / "." / "one.fdb").string(), one.string(), true},
      {"no file under the name asked", gone.string(), one.string(), false},
      {"another file", one.string(), other.string(), false},
      {"a file since removed", one.string(), gone.string(), false},
      {"the file open here under the name it had", after.string(), before.string(), true},
      {"nothing the engine named", one.string(), "", false},
      {"a server's file", "127.0.0.1/3050:" + gone.string(), one.string(), true},
      {"a server's file by its host alone", "server:" + gone.string(), one.string(), true},
      {"an alias", "employee", one.string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.passes) {
      EXPECT_NO_THROW(db::CheckAttachedFile(c.asked, c.reached));
    } else {
      try {
        db::CheckAttachedFile(c.asked, c.reached);
        ADD_FAILURE() << "passed";
      } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), 335544344);
        EXPECT_NE(std::string(e.what()).find(c.asked), std::string::npos) << e.what();
      }
    }
  }
}

// Attaches `file` over and over from another thread while the file is put in place, and keeps
// the attachment that got in; the file is gone on return.
void RaceTheFileIn(const fs::path& folder, std::vector<std::unique_ptr<db::Database>>& kept, std::mutex& keptMutex) {
  db::ConnectionSettings settings;
  settings.database = (folder / "S.FDB").string();
  std::atomic<bool> attached{false};
  std::thread waiting([&] {
    while (!attached) {
      try {
        auto database = db::Database::Attach(settings);
        std::lock_guard lock(keptMutex);
        kept.push_back(std::move(database));
        attached = true;
      } catch (const db::Error&) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  {
    TestDatabase appearing(Schema::System, folder, "S.FDB");
    while (!attached) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }  // its file goes, the waiting thread's attachment stays
  waiting.join();
}

// An attachment that came in while its file was being put in place, kept after the file is
// removed, once made the engine answer the attach of a name with no file with that removed
// database. Each batch repeats the race a few times at once; no attach may then reach a database
// it did not name.
TEST(AttachedFile, AnAttachReachesTheDatabaseItNamesOrNone) {
  { TestDatabase warm(Schema::System); }
  for (int batch = 0; batch < 16; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    std::vector<std::unique_ptr<db::Database>> kept;
    std::mutex keptMutex;
    {
      std::vector<std::unique_ptr<TempFolder>> folders;
      std::vector<std::thread> races;
      for (int i = 0; i < 8; ++i) {
        folders.push_back(std::make_unique<TempFolder>());
        races.emplace_back(RaceTheFileIn, folders.back()->path(), std::ref(kept), std::ref(keptMutex));
      }
      for (std::thread& race : races) race.join();
    }
    TempFolder elsewhere;
    db::ConnectionSettings missing;
    missing.database = (elsewhere.path() / "missing.fdb").string();
    EXPECT_THROW(db::Database::Attach(missing), db::Error);
    db::ConnectionSettings present;
    present.database = (elsewhere.path() / "present.fdb").string();
    PutDatabaseAt(present.database, Schema::System);
    EXPECT_EQ(ReachedName(*db::Database::Attach(present)), present.database);
    if (HasFailure()) return;
  }
}

}  // namespace
