// The data folder's lock: one holder at a time, released when its holder goes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/folder_lock.h"
#include "support/test_database.h"

namespace {

using testing_support::TempFolder;

// A second opener of the folder is refused, naming the holder's process, until the first
// releases it; a link at the lock's name is never opened through.
TEST(FolderLock, ASecondOpenerIsRefusedUntilTheFirstReleasesIt) {
  TempFolder carpeta;
  const std::string folder = carpeta.path().string();
  {
    files::FolderLock primero(folder, "servicio.lock");
    try {
      files::FolderLock segundo(folder, "servicio.lock");
      ADD_FAILURE() << "a second opener took the folder";
    } catch (const files::FolderLock::Held& e) {
      EXPECT_NE(std::string(e.what()).find("en uso por otro servicio (proceso " + std::to_string(::getpid()) + ")"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_NO_THROW(files::FolderLock otra_vez(folder, "servicio.lock")) << "released at close";

  std::ofstream(carpeta.path() / "ajeno") << "ajeno";
  std::filesystem::create_symlink(carpeta.path() / "ajeno", carpeta.path() / "enlace.lock");
  try {
    files::FolderLock enlace(folder, "enlace.lock");
    ADD_FAILURE() << "a link at the lock's name was opened";
  } catch (const files::FolderLock::Held&) {
    ADD_FAILURE() << "a link is not a holder";
  } catch (const std::runtime_error&) {
  }
  std::ifstream in(carpeta.path() / "ajeno");
  std::string texto;
  in >> texto;
  EXPECT_EQ(texto, "ajeno");
}

}  // namespace
