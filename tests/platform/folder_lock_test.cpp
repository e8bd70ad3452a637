// The data folder's lock: one holder at a time, released when its holder goes, and held on the
// folder itself, so that no name removed or planted in the folder frees it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folder_lock.h"
#include "support/hasta.h"
#include "support/test_database.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

constexpr const char* kIdFile = "servicio.lock";

// What a second opener of `folder` is told; empty when it took the folder.
std::string SecondOpener(const std::string& folder) {
  try {
    files::FolderLock segundo(folder, kIdFile);
    return {};
  } catch (const files::FolderLock::Held& e) {
    return e.what();
  }
}

std::string InUse(const std::string& folder, const std::string& holder) {
  return "La carpeta de datos " + folder + " está en uso por otro servicio" +
         (holder.empty() ? std::string() : " (proceso " + holder + ")") + ".";
}

// A second opener is refused, naming the holder, whatever is done to the names in the folder
// while it is held; the folder is free again once the holder goes.
TEST(FolderLock, NoNameRemovedOrPlantedInTheFolderFreesIt) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> done;
  } cases[] = {
      {"nothing done", [](const fs::path&) {}},
      {"the id file removed", [](const fs::path& f) { fs::remove(f / kIdFile); }},
      {"the id file naming a process that is gone", [](const fs::path& f) { std::ofstream(f / kIdFile) << "2147483646\n"; }},
      {"the id file emptied", [](const fs::path& f) { std::ofstream(f / kIdFile, std::ios::trunc); }},
      {"the id file a link elsewhere",
       [](const fs::path& f) {
         fs::remove(f / kIdFile);
         std::ofstream(f / "ajeno") << "1\n";
         fs::create_symlink(f / "ajeno", f / kIdFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder carpeta;
    const std::string folder = carpeta.path().string();
    {
      files::FolderLock primero(folder, kIdFile);
      c.done(carpeta.path());
      // The kernel names the holder, whatever the id file says.
      EXPECT_EQ(SecondOpener(folder), InUse(folder, self));
    }
    EXPECT_EQ(SecondOpener(folder), "") << "not released at close";
  }
}

// A link at the id file's name is never written through.
TEST(FolderLock, ALinkAtTheIdFilesNameIsNeverWrittenThrough) {
  TempFolder carpeta;
  std::ofstream(carpeta.path() / "ajeno") << "ajeno";
  fs::create_symlink(carpeta.path() / "ajeno", carpeta.path() / kIdFile);
  { files::FolderLock bloqueo(carpeta.path().string(), kIdFile); }
  std::ifstream in(carpeta.path() / "ajeno");
  std::string texto;
  in >> texto;
  EXPECT_EQ(texto, "ajeno");
  // A link at the folder's own name is not taken.
  fs::create_directory(carpeta.path() / "real");
  fs::create_directory_symlink(carpeta.path() / "real", carpeta.path() / "enlace");
  EXPECT_THROW(files::FolderLock((carpeta.path() / "enlace").string(), kIdFile), std::runtime_error);
}

// The holder when started as a process of its own (HoldsTheFolderOfItsEnvironment below): it
// takes the folder, says so by making `ready`, and keeps it until its standard input closes.
constexpr const char* kHeldFolder = "MESAVANT_PRUEBA_CARPETA";

TEST(FolderLockHolder, HoldsTheFolderOfItsEnvironment) {
  const char* folder = std::getenv(kHeldFolder);
  if (!folder) GTEST_SKIP() << "only run as another process's holder";
  files::FolderLock bloqueo(folder, kIdFile);
  std::ofstream(std::string(folder) + "/../ready") << "1";
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

// Another process holding the folder is named by its id; once it has gone the folder is free.
TEST(FolderLock, AnotherProcessHoldingTheFolderIsNamed) {
  TempFolder carpeta;
  const fs::path folder = carpeta.path() / "datos";
  fs::create_directory(folder);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[0], 0);
  std::vector<std::string> variables{std::string(kHeldFolder) + "=" + folder.string()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("GTEST_", 0) != 0) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe", filter = "--gtest_filter=FolderLockHolder.HoldsTheFolderOfItsEnvironment";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t holder = 0;
  ASSERT_EQ(posix_spawn(&holder, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[0]);
  EXPECT_TRUE(testing_support::Hasta([&] { return fs::exists(carpeta.path() / "ready"); }));
  EXPECT_EQ(SecondOpener(folder.string()), InUse(folder.string(), std::to_string(holder)));
  fs::remove(folder / kIdFile);
  EXPECT_EQ(SecondOpener(folder.string()), InUse(folder.string(), std::to_string(holder)));
  ::close(pipe[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(SecondOpener(folder.string()), "");
}

}  // namespace
