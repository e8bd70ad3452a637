// IniFile::Update against another writer of the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "platform/ini_file.h"

namespace fs = std::filesystem;

namespace {

class IniFileUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    carpeta_ = fs::temp_directory_path() /
               ("ini_update_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(carpeta_);
    fs::create_directories(carpeta_);
    path_ = carpeta_ / "KSRV.ini";
    std::ofstream(path_) << "; kept comment\n[Server]\nPort=1\n[Debug]\nLog=0\n";
  }
  void TearDown() override { fs::remove_all(carpeta_); }
  std::string Texto() const {
    std::ifstream f(path_);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path carpeta_;
  fs::path path_;
};

TEST_F(IniFileUpdate, KeysAnotherWriterSavedAfterTheLoadSurvive) {
  IniFile consola(path_);
  {
    IniFile otro(path_);  // the service, after the console loaded the file
    otro.WriteString("Server", "Started", "yes");
    otro.WriteString("Debug", "Log", "1");
    otro.Save();
  }
  consola.Update([](IniFile& ini) {
    EXPECT_EQ(ini.ReadString("Debug", "Log", ""), "1");  // the change sees the file as it is now
    ini.WriteString("Server", "Port", "2");
    return true;
  });
  IniFile leido(path_);
  EXPECT_EQ(leido.ReadString("Server", "Started", ""), "yes");
  EXPECT_EQ(leido.ReadString("Debug", "Log", ""), "1");
  EXPECT_EQ(leido.ReadString("Server", "Port", ""), "2");
  EXPECT_EQ(consola.ReadString("Server", "Started", ""), "yes");
  EXPECT_NE(Texto().find("; kept comment"), std::string::npos);
}

TEST_F(IniFileUpdate, AChangeThatSavesNothingOrFailsLeavesTheFileAndAFailedOneLeavesNoEdits) {
  IniFile consola(path_);
  const std::string antes = Texto();
  consola.Update([](IniFile& ini) {
    ini.WriteString("Server", "Port", "3");
    return false;
  });
  EXPECT_EQ(Texto(), antes);

  EXPECT_THROW(consola.Update([](IniFile& ini) -> bool {
    ini.WriteString("Server", "Port", "4");
    throw std::runtime_error("half way");
  }),
               std::runtime_error);
  EXPECT_EQ(Texto(), antes);
  EXPECT_EQ(consola.ReadString("Server", "Port", ""), "1");  // the half-made edit is gone from memory
}

}  // namespace
