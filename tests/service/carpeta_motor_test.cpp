// The engine's lock folder of a service run without the unit is checked for what stands at its
// name before the engine is given it: anything but a folder stops the start with a line that says
// what it is, where the engine would stop at its first attach with a code and no cause.
#include "service/carpeta_motor.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/test_database.h"

namespace fs = std::filesystem;

TEST(CarpetaMotor, OnlyAFolderOrNothingAtItsNamePasses) {
  struct Caso {
    const char* que;
    std::function<void(const fs::path&)> poner;
    const char* dicho;  // empty: it passes
  };
  const Caso casos[] = {
      {"nothing", [](const fs::path&) {}, ""},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, ""},
      {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "no es una carpeta: es un FIFO."},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "no es una carpeta: es un fichero."},
      {"a link to a folder",
       [](const fs::path& p) {
         fs::create_directory(p.parent_path() / "otra");
         fs::create_directory_symlink(p.parent_path() / "otra", p);
       },
       "no es una carpeta: es un enlace simbólico."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    testing_support::TempFolder datos;
    const fs::path carpeta = datos.path() / "motor_bd";
    c.poner(carpeta);
    try {
      ComprobarCarpetaMotor(carpeta.string());
      EXPECT_STREQ(c.dicho, "");
    } catch (const std::runtime_error& e) {
      const std::string texto = e.what();
      EXPECT_NE(std::string(c.dicho), "") << texto;
      EXPECT_NE(texto.find(carpeta.string() + " " + c.dicho), std::string::npos) << texto;
    }
  }
}
