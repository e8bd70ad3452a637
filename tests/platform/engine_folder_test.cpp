#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "platform/db/engine_folder.h"
#include "platform/db/error.h"
#include "support/hasta.h"
#include "support/test_database.h"

extern char** environ;

namespace fs = std::filesystem;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

namespace {

constexpr uid_t kNobody = 65534;

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder `path` made with exactly `mode`.
fs::path Folder(const fs::path& path, mode_t mode) {
  fs::create_directory(path);
  ::chmod(path.c_str(), mode);
  return path;
}

// A folder of this process's test that only this user can change, to build the cases in: below
// the test program's own engine folder, which is one.
class OwnPlace {
 public:
  OwnPlace() : path_(Folder(fs::path(db::OwnEngineFolder().path) / ("caso-" + std::to_string(++count_)), 0700)) {}
  ~OwnPlace() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

TEST(EngineFolder, OnlyAFolderNoOtherUserOrGroupCanChangeIsOwn) {
  OwnPlace place;
  const fs::path p = place.path();
  Folder(p / "abierta", 0777);
  Folder(p / "grupo", 0770);
  std::ofstream(p / "fichero") << "x";
  fs::create_directory_symlink(Folder(p / "propia", 0700), p / "enlace");
  TempFolder temporal;  // in the machine's temporary folder, which every user writes
  struct Case {
    const char* what;
    std::string folder;
    bool own;
  } cases[] = {
      {"its own folder, only its user writing it", (p / "propia").string(), true},
      {"its own folder that its group may read", Folder(p / "legible", 0750).string(), true},
      {"the same named with a trailing slash", (p / "propia").string() + "/", true},
      {"a folder its group may write", (p / "grupo").string(), false},
      {"a folder others may write", Folder(p / "otros", 0702).string(), false},
      {"a link to its own folder", (p / "enlace").string(), false},
      {"its own folder reached through a link", (p / "enlace" / ".." / "propia").string(), false},
      {"its own folder inside one everybody writes", Folder(p / "abierta" / "dentro", 0700).string(), false},
      {"its own folder in the temporary folder", Folder(temporal.path() / "motor", 0700).string(), false},
      {"a file", (p / "fichero").string(), false},
      {"a folder that is not there", (p / "falta").string(), false},
      {"a relative path", "motor_bd", false},
      {"the root folder", "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = db::WhyNotOwnFolder(c.folder);
    EXPECT_EQ(why.empty(), c.own) << why;
  }
}

TEST(EngineFolder, AFolderOfAnotherUserIsNeverOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a folder to another user";
  OwnPlace place;
  const fs::path ajena = Folder(place.path() / "ajena", 0700);
  ASSERT_EQ(::chown(ajena.c_str(), kNobody, kNobody), 0);
  const fs::path debajo = Folder(Folder(place.path() / "de_otro", 0755) / "propia", 0700);
  ASSERT_EQ(::chown((place.path() / "de_otro").c_str(), kNobody, kNobody), 0);
  EXPECT_NE(db::WhyNotOwnFolder(ajena.string()), "");
  EXPECT_NE(db::WhyNotOwnFolder(debajo.string()), "");
}

// What is named to the engine: an inherited folder only when it is one only this user can change,
// else one made fresh in the first place that is one; never a link, nor one another user could
// change or plant links in.
TEST(EngineFolder, TheChoicePassesOverAnyFolderAnotherUserCouldChange) {
  OwnPlace place;
  const fs::path p = place.path();
  const fs::path buena = Folder(p / "buena", 0700), otra = Folder(p / "otra", 0700);
  const fs::path abierta = Folder(p / "abierta", 0777);
  fs::create_directory_symlink(buena, p / "enlace");
  TempFolder temporal;
  const fs::path enTemporal = Folder(temporal.path() / "motor", 0700);
  const std::string prefix = "prueba-motor-";
  const std::string here = (buena / prefix).string() + std::to_string(::getpid()) + "-";
  struct Case {
    const char* what;
    std::string inherited;
    std::vector<std::string> parents;
    std::string chosen;  // the folder itself, or where the fresh one is made (ending in '-')
    bool passedOver;
  } cases[] = {
      {"its own folder inherited", otra.string(), {buena.string()}, otra.string(), false},
      {"nothing inherited", "", {buena.string()}, here, false},
      {"a link inherited", (p / "enlace").string(), {buena.string()}, here, true},
      {"a folder in the temporary folder inherited", enTemporal.string(), {buena.string()}, here, true},
      {"a folder everybody writes inherited", abierta.string(), {buena.string()}, here, true},
      {"places another user could change first", "",
       {"", abierta.string(), (p / "enlace").string(), enTemporal.string(), buena.string()}, here, false},
      {"no place only this user can change", "", {abierta.string(), temporal.path().string()}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const db::EngineFolder f =
        db::ChooseEngineFolder(c.inherited.empty() ? nullptr : c.inherited.c_str(), c.parents, prefix);
    EXPECT_EQ(!f.passedOver.empty(), c.passedOver) << f.passedOver;
    if (c.chosen.empty()) {
      EXPECT_EQ(f.path, "");
      EXPECT_NE(f.problem, "");
      continue;
    }
    if (c.chosen.back() != '-') {
      EXPECT_EQ(f.path, c.chosen);
      EXPECT_FALSE(f.made);
      continue;
    }
    EXPECT_EQ(f.path.rfind(c.chosen, 0), 0u) << f.path;
    EXPECT_TRUE(f.made);
    EXPECT_EQ(db::WhyNotOwnFolder(f.path), "");
    struct stat st {};
    ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_empty(f.path));
    fs::remove_all(f.path);
  }
}

// A folder a process that has ended made is removed before a fresh one is made beside it; a
// running process's stays.
TEST(EngineFolder, WhatAnEndedProcessLeftGoes) {
  OwnPlace place;
  const std::string prefix = "prueba-motor-";
  const fs::path ended = Folder(place.path() / (prefix + "999999999-abc"), 0700);
  std::ofstream(ended / "fb_lock_x") << "left";
  const fs::path running = Folder(place.path() / (prefix + std::to_string(::getpid()) + "-abc"), 0700);
  const db::EngineFolder f = db::ChooseEngineFolder(nullptr, {place.path().string()}, prefix);
  EXPECT_TRUE(f.made);
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running));
}

// This process's engine works in its own folder, with the machine's settings in its Super mode.
TEST(EngineFolder, TheProcessEngineWorksInItsOwnFolderInSuperMode) {
  const db::EngineFolder& own = db::OwnEngineFolder();
  EXPECT_EQ(db::WhyNotOwnFolder(own.path), "");
  EXPECT_EQ(&db::OwnEngineFolder(), &own);
  EXPECT_STREQ(std::getenv("FIREBIRD_LOCK"), own.path.c_str());
  EXPECT_STREQ(std::getenv("FIREBIRD"), own.path.c_str());
  EXPECT_EQ(Read(fs::path(own.path) / "firebird.conf").rfind("ServerMode = Super\n", 0), 0u);
  TestDatabase opened(Schema::Empty);
  EXPECT_EQ(db::EngineServerMode(), "Super");
}

// ---------------------------------------------------------------------------------------------
// Another engine, with lock files of its own, on a database this process's engine holds.

constexpr const char* kHeldDatabase = "MESAVANT_PRUEBA_BD_TENIDA";
constexpr const char* kReadyFile = "MESAVANT_PRUEBA_LISTO";

// The machine's engine settings as a test copy: a folder whose firebird.conf names `mode`.
fs::path MachineSettings(const fs::path& folder, const std::string& mode) {
  fs::create_directories(folder);
  std::ofstream(folder / "firebird.conf") << "ServerMode = " << mode << "\n";
  return folder;
}

// The environment of this process, less `dropped` variables and GTEST_ ones, plus `added`.
std::vector<std::string> Environment(const std::vector<std::string>& added, const std::vector<std::string>& dropped) {
  std::vector<std::string> out(added);
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    bool drop = v.rfind("GTEST_", 0) == 0;
    for (const std::string& d : dropped) drop = drop || v.rfind(d + "=", 0) == 0;
    if (!drop) out.emplace_back(v);
  }
  return out;
}

// Starts `argv` with `variables` as its environment, its standard input from `input` (a descriptor,
// -1 for none) and its output and errors to `output`. Returns its process id, 0 on failure.
pid_t Start(std::vector<std::string> argv, std::vector<std::string> variables, int input, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// This test program again, running only `test`.
pid_t StartThisProgram(const std::string& test, const std::vector<std::string>& variables, int input,
                       const fs::path& output) {
  return Start({"/proc/self/exe", "--gtest_filter=" + test}, variables, input, output);
}

int ExitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The machine's isql-fb, an engine that is not this program's: its path, empty when not installed.
std::string Isql() {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/usr/sbin"})
    if (fs::exists(fs::path(folder) / "isql-fb")) return (fs::path(folder) / "isql-fb").string();
  return {};
}

// The holder: started as a process of its own with the machine's settings in FIREBIRD (the
// process names its own engine folder before main, as the service does), it attaches the database
// of its environment, writes the engine's mode to the ready file and holds the database until its
// standard input closes.
TEST(EngineHolder, HoldsTheDatabaseOfItsEnvironment) {
  const char* database = std::getenv(kHeldDatabase);
  if (!database || std::getenv("MESAVANT_PRUEBA_COMPARTIDO")) GTEST_SKIP() << "only run as another process's holder";
  db::ConnectionSettings settings;
  settings.database = database;
  auto held = db::Database::Attach(settings);
  std::ofstream(std::getenv(kReadyFile)) << db::EngineServerMode();
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

// Whatever server mode the machine's settings name, an engine with other lock files is refused
// the database this program's engine holds: in SuperClassic and Classic the machine's engine
// shares a file, and two engines that do not share a lock table would both open it.
TEST(EngineFolder, AnEngineOfOtherLockFilesIsRefusedTheDatabaseInEveryServerMode) {
  const std::string isql = Isql();
  if (isql.empty()) GTEST_SKIP() << "needs isql-fb (firebird3.0-utils) as the other engine";
  TempFolder work;
  TestDatabase made(Schema::Empty, work.path(), "tenida.fdb");
  made.Detach();
  std::ofstream(work.path() / "consulta.sql") << "SELECT 'LEIDA' FROM RDB$DATABASE;\n";
  for (const char* mode : {"Super", "SuperClassic", "Classic"}) {
    SCOPED_TRACE(mode);
    const fs::path machine = MachineSettings(work.path() / mode, mode);
    const fs::path ready = work.path() / (std::string(mode) + ".listo");
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t holder = StartThisProgram(
        "EngineHolder.HoldsTheDatabaseOfItsEnvironment",
        Environment({std::string(kHeldDatabase) + "=" + made.path(), std::string(kReadyFile) + "=" + ready.string(),
                     "FIREBIRD=" + machine.string()},
                    {"FIREBIRD", "FIREBIRD_LOCK"}),
        pipe[0], work.path() / (std::string(mode) + ".holder"));
    ::close(pipe[0]);
    ASSERT_NE(holder, 0);
    EXPECT_TRUE(testing_support::Hasta([&] { return !Read(ready).empty(); }))
        << Read(work.path() / (std::string(mode) + ".holder"));
    EXPECT_EQ(Read(ready), "Super");
    // The other engine: the machine's settings, the lock folder of its own.
    const fs::path otherLocks = Folder(work.path() / (std::string(mode) + ".bloqueos"), 0700);
    const fs::path said = work.path() / (std::string(mode) + ".isql");
    const int script = ::open((work.path() / "consulta.sql").c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t other = Start({isql, "-q", "-user", "SYSDBA", "-password", "x", made.path()},
                              Environment({"FIREBIRD=" + machine.string(), "FIREBIRD_LOCK=" + otherLocks.string()},
                                          {"FIREBIRD", "FIREBIRD_LOCK"}),
                              script, said);
    ::close(script);
    ASSERT_NE(other, 0);
    ExitStatus(other);
    const std::string text = Read(said);
    EXPECT_EQ(text.find("LEIDA"), std::string::npos) << text;
    EXPECT_NE(text.find("\"lock\" operation"), std::string::npos) << text;
    ::close(pipe[1]);
    EXPECT_EQ(ExitStatus(holder), 0) << Read(work.path() / (std::string(mode) + ".holder"));
  }
}

// An engine that would share the file it opens (its settings name SuperClassic after its folder was
// named, as a process whose engine was set up before could) is refused the attach: the process
// checks what the engine holds, not what it was told.
TEST(EngineHolder, AnEngineThatWouldShareTheFileIsRefusedIt) {
  const char* database = std::getenv(kHeldDatabase);
  const char* machine = std::getenv("MESAVANT_PRUEBA_COMPARTIDO");
  if (!database || !machine) GTEST_SKIP() << "only run as a process of its own";
  ::setenv("FIREBIRD", machine, 1);
  ASSERT_EQ(db::EngineServerMode(), "SuperClassic");
  db::ConnectionSettings settings;
  settings.database = database;
  try {
    db::Database::Attach(settings);
    ADD_FAILURE() << "attached";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("compartido (ServerMode SuperClassic)"), std::string::npos) << e.what();
  }
}

TEST(EngineFolder, AnAttachTheEngineWouldShareIsRefused) {
  TempFolder work;
  TestDatabase made(Schema::Empty, work.path(), "compartida.fdb");
  made.Detach();
  const fs::path machine = MachineSettings(work.path() / "maquina", "SuperClassic");
  const fs::path said = work.path() / "proceso";
  const pid_t process = StartThisProgram(
      "EngineHolder.AnEngineThatWouldShareTheFileIsRefusedIt",
      Environment({std::string(kHeldDatabase) + "=" + made.path(), "MESAVANT_PRUEBA_COMPARTIDO=" + machine.string()}, {}),
      -1, said);
  ASSERT_NE(process, 0);
  EXPECT_EQ(ExitStatus(process), 0) << Read(said);
  EXPECT_NE(Read(said).find("[  PASSED  ] 1 test"), std::string::npos) << Read(said);
}

}  // namespace
