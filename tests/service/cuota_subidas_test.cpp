// What the devices may keep of their uploaded configurations: a few files and bytes each, the
// oldest going first, a name used again written over, and the folder's cap.
#include "service/cuota_subidas.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/test_database.h"

namespace fs = std::filesystem;

namespace {

class Subidas : public ::testing::Test {
 protected:
  CuotaSubidas Make(uint64_t carpeta = 1'000'000) {
    CuotaSubidas::Ajustes a;
    a.maxFicherosPorDispositivo = 3;
    a.maxBytesPorDispositivo = 1000;
    a.maxBytesCarpeta = carpeta;
    return CuotaSubidas(a);
  }
  void Subir(CuotaSubidas& c, const std::string& dispositivo, const std::string& nombre, size_t bytes) {
    c.Subir(tmp.path(), dispositivo, nombre, bytes, [&] { std::ofstream(tmp.path() / nombre) << std::string(bytes, 'x'); });
  }
  bool Existe(const std::string& nombre) const { return fs::exists(tmp.path() / nombre); }
  testing_support::TempFolder tmp;
};

TEST_F(Subidas, EachDeviceKeepsItsNewestFilesWithinItsBounds) {
  CuotaSubidas c = Make();
  // Five uploads: only the three newest stay; another device's files are left alone.
  Subir(c, "10.0.0.9", "otro.conf", 100);
  for (int i = 1; i <= 5; ++i) Subir(c, "10.0.0.5", "a" + std::to_string(i) + ".conf", 100);
  for (const auto& [nombre, queda] : std::vector<std::pair<std::string, bool>>{
           {"a1.conf", false}, {"a2.conf", false}, {"a3.conf", true}, {"a4.conf", true}, {"a5.conf", true},
           {"otro.conf", true}})
    EXPECT_EQ(Existe(nombre), queda) << nombre;
  // The bytes bound: a large upload makes room by removing the oldest until it fits.
  Subir(c, "10.0.0.5", "grande.conf", 850);
  EXPECT_EQ(c.Ficheros("10.0.0.5"), (std::deque<std::string>{"a5.conf", "grande.conf"}));
  EXPECT_FALSE(Existe("a3.conf"));
  EXPECT_FALSE(Existe("a4.conf"));
  // The same name again is written over and counts once.
  Subir(c, "10.0.0.5", "a5.conf", 100);
  EXPECT_EQ(c.Ficheros("10.0.0.5"), (std::deque<std::string>{"grande.conf", "a5.conf"}));
  // Larger than a device may keep at all: refused, nothing removed.
  EXPECT_THROW(Subir(c, "10.0.0.5", "enorme.conf", 1001), std::runtime_error);
  EXPECT_FALSE(Existe("enorme.conf"));
  EXPECT_TRUE(Existe("grande.conf"));
}

TEST_F(Subidas, ManyDevicesStopAtTheFoldersCap) {
  CuotaSubidas c = Make(/*carpeta=*/2500);
  int guardadas = 0;
  for (int d = 0; d < 10; ++d) {
    try {
      Subir(c, "10.0.1." + std::to_string(d), "d" + std::to_string(d) + ".conf", 600);
      ++guardadas;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("límite"), std::string::npos);
    }
  }
  EXPECT_EQ(guardadas, 4);
  uint64_t total = 0;
  for (const auto& f : fs::directory_iterator(tmp.path())) total += f.file_size();
  EXPECT_LE(total, 2500u);
}

}  // namespace
