// An installation of the service in a temporary folder with the demo restaurant "Casa Demo" as
// its working database, listed as database 1 in the system database. The data module runs (no
// timers; stops are recorded, never done), so session containers and server methods work.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/vista_paths.h"
#include "platform/db/pool.h"
#include "platform/rest/session.h"
#include "service/mesavant_server_data.h"
#include "service/sesion_dispositivo.h"
#include "support/recording_service_control.h"
#include "support/test_database.h"

namespace testing_support {

class InstalacionPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    product = "TPVCasa" + std::to_string(++counter);
    TVistaPaths& paths = TVistaPaths::GetInstance();
    paths.CommonAppDataPath = (tmp.path() / "common").string();
    paths.UserAppDataPath = (tmp.path() / "user").string();
    namespace fs = std::filesystem;
    fs::create_directories(tmp.path() / "exe");
    fs::create_directories(dbFolder());
    fs::create_directories(dataFolder());
    std::ofstream(tmp.path() / "exe" / "Brisomel.exe")
        << "ProductName=Cartova TPV\nFileDescription=" << product << "\nProductVersion=9.1.0.0\n";
    std::ofstream(dataFolder() / (product + ".ini"))
        << "[Sistema]\nIPServidor=0.0.0.0\nRutaBD=" << dbFolder().string() << "\n";
    std::ofstream(dataFolder() / "KSRV.ini")
        << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n[Debug]\nLogDebug=1\nRebootHoraStr=\n";
    systemDB = std::make_unique<TestDatabase>(Schema::System, dbFolder(), "CARTOVA.SISTEMA.FDB");
    working = std::make_unique<TestDatabase>(Schema::Working, dbFolder(), "CASA.FDB");
    working->Exec(SchemaFile("demo/working.sql"));
    systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (1, "
                   "'Casa Demo', ' 0.0.0.0 ', 3050, '" + working->path() + "', 0, 1);");
    // As the service program does: a session a login stored its user in is never pushed out by
    // anonymous ones.
    sessions.set_login_key(TSesionDispositivo::ClaveUsuario());
    data = std::make_unique<TMesavantServerData>(DataOptions());
  }

  void TearDown() override {
    data.reset();
    db::ConnectionPool::Shared().Clear();
  }

  TMesavantServerData::Options DataOptions() {
    TMesavantServerData::Options o;
    o.executableFolder = tmp.path() / "exe";
    o.control = &control;
    o.sessions = &sessions;
    o.startTimers = false;
    return o;
  }

  std::filesystem::path dataFolder() const { return tmp.path() / "common" / "Pelkor" / product; }
  std::filesystem::path dbFolder() const { return tmp.path() / "db"; }
  std::string logFile() const { return (dataFolder() / "Log" / "KSRV.log").string(); }
  std::string registryFile() const { return (dataFolder() / "OrdConfig" / "sessions.dat").string(); }

  // The log records, each cut at its padding.
  std::vector<std::string> LogLines() const {
    std::ifstream in(logFile(), std::ios::binary);
    std::vector<std::string> out;
    std::string record(500, '\0');
    while (in.read(record.data(), 500)) {
      const auto end = record.find_last_not_of(" \r\n");
      out.push_back(record.substr(0, end == std::string::npos ? 0 : end + 1));
    }
    return out;
  }
  int LogCount(const std::string& text) const {
    int n = 0;
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  bool LogHas(const std::string& text) const { return LogCount(text) > 0; }

  // One value of the working database, read on a fresh attachment.
  std::string Scalar(const std::string& sql) {
    auto d = working->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql(sql);
    q.Open();
    return q.RecordCount() ? q.Fields(0).AsString() : std::string("<none>");
  }

  TempFolder tmp;
  std::string product;
  RecordingServiceControl control;
  rest::SessionManager sessions;
  std::unique_ptr<TestDatabase> systemDB;
  std::unique_ptr<TestDatabase> working;
  std::unique_ptr<TMesavantServerData> data;
};

}  // namespace testing_support
