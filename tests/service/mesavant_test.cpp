// Start-up of the service: folders, ini and log of the data module, the system database probe,
// the HTTP server, and the start retry when the system database is missing.
#include <atomic>
#include <chrono>
#include <future>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include "foundation/vista_paths.h"
#include "platform/db/query.h"
#include "platform/ini_file.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "service/mesavant.h"
#include "service/mesavant_server_data.h"
#include "service/device_notices.h"
#include "service/service_health.h"
#include "support/recording_notifier.h"
#include "support/recording_service_control.h"
#include "support/test_database.h"

namespace fs = std::filesystem;
using testing_support::RecordingServiceControl;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

namespace {

std::vector<std::string> LogLines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> out;
  std::string record(500, '\0');
  while (in.read(record.data(), 500)) out.push_back(record);
  return out;
}

bool LogHas(const std::string& file, const std::string& text) {
  for (const std::string& r : LogLines(file))
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// An installation: the till program's version file beside our program, the data folder with
// the till product's ini pointing at a folder for the system database.
class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    product = "TPVPrueba" + std::to_string(++counter);
    TVistaPaths& paths = TVistaPaths::GetInstance();
    paths.CommonAppDataPath = (tmp.path() / "common").string();
    paths.UserAppDataPath = (tmp.path() / "user").string();
    fs::create_directories(tmp.path() / "exe");
    fs::create_directories(dbFolder());
    std::ofstream(tmp.path() / "exe" / "Brisomel.exe")
        << "ProductName=Cartova TPV\nFileDescription=" << product << "\nProductVersion=9.1.0.0\n";
    fs::create_directories(dataFolder());
    std::ofstream(dataFolder() / (product + ".ini"))
        << "[Sistema]\nIPServidor=0.0.0.0\nRutaBD=" << dbFolder().string() << "\n";
    std::ofstream(dataFolder() / "KSRV.ini") << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n";
  }
  fs::path dataFolder() const { return tmp.path() / "common" / "Pelkor" / product; }
  fs::path dbFolder() const { return tmp.path() / "db"; }
  std::string logFile() const { return (dataFolder() / "Log" / "KSRV.log").string(); }
  void CreateSystemDB() { systemDB = std::make_unique<TestDatabase>(Schema::System, dbFolder(), "CARTOVA.SISTEMA.FDB"); }

  TMesavantServerData::Options DataOptions() {
    TMesavantServerData::Options o;
    o.executableFolder = tmp.path() / "exe";
    o.control = &control;
    o.sessions = &sessions;
    o.startTimers = false;
    return o;
  }
  TMesavant::Options ServiceOptions() {
    TMesavant::Options o;
    o.makeDataModule = [this] { return std::make_unique<TMesavantServerData>(DataOptions()); };
    o.control = &control;
    o.methods = &methods;
    o.sessions = &sessions;
    o.retryInterval = std::chrono::milliseconds(40);
    o.maxThreads = 4;
    return o;
  }

  TempFolder tmp;
  std::string product;
  std::unique_ptr<TestDatabase> systemDB;
  RecordingServiceControl control;
  rest::SessionManager sessions;
  rest::MethodTable methods{"TMesavantServerMethods"};
};

TEST_F(Installation, DataModuleBuildsItsFoldersAndProbesTheSystemDatabase) {
  CreateSystemDB();
  TMesavantServerData data(DataOptions());
  EXPECT_EQ(TMesavantServerData::Instance(), &data);
  EXPECT_EQ(data.ProductCode, "KSRV");
  EXPECT_EQ(data.TillProductName, product);
  EXPECT_EQ(data.TillProductCode, "CART");
  EXPECT_EQ(data.TillVersion.ToString(), TVersion(9, 1, 0, 0).ToString());
  EXPECT_EQ(data.DataFolder, dataFolder().string());
  EXPECT_TRUE(fs::is_directory(dataFolder() / "OrdConfig"));
  EXPECT_EQ(data.DeviceRegistryFileName, (dataFolder() / "OrdConfig" / "sessions.dat").string());
  EXPECT_TRUE(fs::exists(data.DeviceRegistryFileName));
  EXPECT_EQ(data.SystemDBName(), (dbFolder() / "CARTOVA.SISTEMA.FDB").string());
  EXPECT_TRUE(data.SystemDBReachable());
  EXPECT_EQ(data.RebootHoraStr, "0");
  EXPECT_TRUE(LogHas(logFile(), "Mesavant Server se está iniciando..."));
  EXPECT_TRUE(LogHas(logFile(), "BD Sistema conectada"));
}

TEST_F(Installation, SystemDatabaseNameFromHostPortAndFolder) {
  TMesavantServerData data(DataOptions());
  struct Case {
    const char* host;
    int port;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"0.0.0.0", 3050, "/datos", "/datos/CARTOVA.SISTEMA.FDB"},
      {"", 3050, "/datos", "/datos/CARTOVA.SISTEMA.FDB"},
      {"  192.168.1.10 ", 3051, "/srv/bd", "192.168.1.10/3051:/srv/bd/CARTOVA.SISTEMA.FDB"},
      // No folder in the till's ini: the file name still follows the folder separator.
      {"0.0.0.0", 3050, "", "/CARTOVA.SISTEMA.FDB"},
      {"127.0.0.1", 3050, "", "127.0.0.1/3050:/CARTOVA.SISTEMA.FDB"},
  };
  for (const Case& c : cases) {
    data.SystemDBHost = c.host;
    data.SystemDBPort = c.port;
    data.SystemDBPath = c.folder;
    EXPECT_EQ(data.SystemDBName(), c.expected) << c.host;
  }
}

TEST_F(Installation, MissingSystemDatabaseIsLoggedWithItsReason) {
  TMesavantServerData data(DataOptions());
  EXPECT_FALSE(data.SystemDBReachable());
  EXPECT_TRUE(LogHas(logFile(), "Error abriendo BD de sistema: No existe la base de datos de sistema."));
}

TEST_F(Installation, MissingTillProgramIsLogged) {
  fs::remove(tmp.path() / "exe" / "Brisomel.exe");
  TMesavantServerData data(DataOptions());
  EXPECT_FALSE(data.TillProgramExists());
  EXPECT_EQ(data.ServiceIni(), nullptr);
  const std::string log = (tmp.path() / "common" / "Pelkor" / "Cartova" / "Log" / "KSRV.log").string();
  EXPECT_TRUE(LogHas(log, "No se encuentra el fichero " + (tmp.path() / "exe" / "Brisomel.exe").string() +
                              ".  Compruebe que Cart@va está instalado correctamente"));
}

TEST_F(Installation, SettingsOfTheServiceIniAndATillIniWithoutItsServer) {
  std::ofstream(dataFolder() / "KSRV.ini", std::ios::app)
      << "Memoria=800\n[Debug]\nRebootHoraStr=\nRebootCada=12\nLogDebug=1\n";
  std::ofstream(dataFolder() / (product + ".ini")) << "[Sistema]\nRutaBD=" << dbFolder().string() << "\n";
  TMesavantServerData data(DataOptions());
  EXPECT_EQ(data.MemoryLimitKB, 800000u);
  EXPECT_EQ(data.RebootHoraStr, "");
  EXPECT_EQ(data.RebootCada, 12);
  EXPECT_TRUE(LogHas(logFile(), "Habilitado reinicio programado cada 12 horas."));
  EXPECT_FALSE(LogHas(logFile(), "Habilitado reinicio programado a las"));
  EXPECT_TRUE(LogHas(logFile(), "Esta base de datos no está actualizada a la ultima versión de Cartova."));
  EXPECT_EQ(data.SystemDBHost, "127.0.0.1");
  EXPECT_EQ(data.SystemDBPort, 3050);
}

TEST_F(Installation, TheConsolesCopyCleansOldLogsButStartsAndProbesNothing) {
  CreateSystemDB();
  std::ofstream(dataFolder() / "KSRV.ini", std::ios::app) << "[Debug]\nRebootHora=3\nLogDebug=1\nTipoGuardian=1\n";
  fs::create_directories(dataFolder() / "Log");
  const fs::path old = dataFolder() / "Log" / "KSRV_01012020_000000.log";
  std::ofstream(old) << "x";
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(24 * 62));
  auto options = DataOptions();
  options.console = true;
  TMesavantServerData data(options);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(LogHas(logFile(), "Eliminado fichero KSRV_01012020_000000.log"));
  EXPECT_EQ(data.RebootHoraStr, "3");
  EXPECT_TRUE(data.ConnectSystemDB());
  for (const char* absent : {"se está iniciando", "Habilitado", "Intentando conectarse", "BD Sistema"})
    EXPECT_FALSE(LogHas(logFile(), absent)) << absent;
  // The console's stop routine: the same methods, but the last one does not end the console.
  for (int i = 0; i < 5; ++i) data.Health().StopService();
  EXPECT_EQ(control.actions(), (std::vector<std::string>{"StopService", "StopServiceDetached", "TerminateProcess",
                                                         "KillProcessDetached"}));
  EXPECT_TRUE(LogHas(logFile(), "Terminando servicio"));
  // Nor does it listen for database events or send notices.
  std::shared_ptr<rest::Session> device = sessions.Create();
  device->Put(rest::kRemoteIpKey, "127.0.0.2");
  data.SendNotification("MSG_TEST");
  data.RegisterDBEvents(data.Credentials((dbFolder() / "NOEXISTE.FDB").string()));
  EXPECT_FALSE(LogHas(logFile(), "Mensaje enviado a ip"));
  EXPECT_FALSE(LogHas(logFile(), "No se ha podido registrar la BBDD"));
  EXPECT_TRUE(data.Notices().Listeners().empty());
}

TEST_F(Installation, TheConsoleShowsAMissingTillProgramBeforeLoggingIt) {
  fs::remove(tmp.path() / "exe" / "Brisomel.exe");
  testing_support::RecordingNotifier shown;
  auto options = DataOptions();
  options.console = true;
  TMesavantServerData data(options);
  const std::string message = "No se encuentra el fichero " + (tmp.path() / "exe" / "Brisomel.exe").string() +
                              ".  Compruebe que Cart@va está instalado correctamente";
  ASSERT_EQ(shown.texts().size(), 1u);
  EXPECT_EQ(shown.texts()[0], message);
  const std::string log = (tmp.path() / "common" / "Pelkor" / "Cartova" / "Log" / "KSRV.log").string();
  EXPECT_TRUE(LogHas(log, message));
}

TEST_F(Installation, RestartPlanIsLoggedWhenDebugIsOn) {
  std::ofstream(dataFolder() / "KSRV.ini", std::ios::app) << "[Debug]\nRebootHora=3\nLogDebug=1\nTipoGuardian=1\n";
  TMesavantServerData data(DataOptions());
  EXPECT_EQ(data.RebootHoraStr, "3");
  EXPECT_TRUE(LogHas(logFile(), "Habilitado reinicio programado a las 3 horas."));
  EXPECT_TRUE(LogHas(logFile(), "Habilitado método de control del servicio por URL."));
}

TEST(ServiceUnit, AMissingTillProgramEndsTheServiceForGood) {
  // The program's exit status for a missing till program is one the unit never restarts on:
  // restarting cannot help until the till product is installed, and each start adds records.
  std::ifstream in(fs::path(MESAVANT_SCHEMA_DIR) / ".." / "packaging" / "MesavantServerSvc.service");
  ASSERT_TRUE(in);
  const std::string unit((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(unit.find("\nRestart=always\n"), std::string::npos);
  EXPECT_NE(unit.find("\nRestartPreventExitStatus=" + std::to_string(TMesavant::kExitTillProgramMissing) + "\n"),
            std::string::npos);
}

TEST_F(Installation, ServiceStartsServingWhenTheSystemDatabaseIsThere) {
  CreateSystemDB();
  TMesavant service(ServiceOptions());
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_TRUE(service.Serving());
  EXPECT_NE(service.Port(), 0);
  EXPECT_TRUE(LogHas(logFile(), "Iniciando Mesavant Server en http://127.0.0.1:0"));
  EXPECT_TRUE(LogHas(logFile(), "Mesavant Server se ha iniciado."));
  IniFile ini(dataFolder() / "KSRV.ini");
  EXPECT_FALSE(ini.ReadString("DataSnap Server", "StartTime", "").empty());
  service.DoPause();
  EXPECT_FALSE(service.Serving());
  service.DoContinue();
  EXPECT_TRUE(service.Serving());
  service.DoStop();
  EXPECT_TRUE(LogHas(logFile(), "Mesavant Server se ha detenido"));
  EXPECT_TRUE(control.actions().empty());
}

TEST_F(Installation, PrintCopiesLeftByAStopMidPrintAreRemovedAtStart) {
  CreateSystemDB();
  TestDatabase working(Schema::Working, dbFolder(), "CASA.FDB");
  systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES "
                 "(1, 'Casa', '0.0.0.0', 3050, '" + working.path() + "', 0, 1);");
  // Two copies of a till's kitchen order, as a print cut short leaves them, and a final ticket.
  working.Exec(
      "INSERT INTO TICKET_TEMP (TICKET_, CAJA_, SERIE_) VALUES (1, 1, 1);"
      "INSERT INTO TICKET_TEMP (TICKET_, CAJA_, SERIE_) VALUES (2, 1, 1);"
      "INSERT INTO LINEAVENTA_TEMP (TICKET_, CAJA_, SERIE_, NUM_LIN) VALUES (1, 1, 1, 1);"
      "INSERT INTO LINEAVENTA_TEMP (TICKET_, CAJA_, SERIE_, NUM_LIN) VALUES (2, 1, 1, 1);"
      "INSERT INTO TICKET (TICKET_, CAJA_, SERIE_) VALUES (7, 1, 1);");
  TMesavant service(ServiceOptions());
  ASSERT_TRUE(service.ServiceStart());
  db::Transaction tr(working.database());
  db::Query q(tr);
  for (const auto& [tabla, filas] : std::vector<std::pair<std::string, int>>{
           {"TICKET_TEMP", 0}, {"LINEAVENTA_TEMP", 0}, {"TICKET", 1}}) {
    q.SetSql("SELECT COUNT(*) AS N FROM " + tabla);
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), filas) << tabla;
    q.Close();
  }
  EXPECT_TRUE(LogHas(logFile(), "Borradas 2 copias de impresión de una parada anterior en " + working.path()));
  service.DoStop();
}

TEST_F(Installation, ServerLimitsComeFromTheServiceIniAndDataFilesAreTheServicesAlone) {
  std::ofstream(dataFolder() / "KSRV.ini")
      << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\nHttpMaxBodyBytes=2000\n";
  fs::permissions(dataFolder(), fs::perms::all);
  fs::create_directories(dataFolder() / "OrdConfig");
  std::ofstream(dataFolder() / "OrdConfig" / "sessions.dat.tmp") << "[{\"id\":\"a medias";  // a write cut short
  CreateSystemDB();
  TMesavant service(ServiceOptions());
  ASSERT_TRUE(service.ServiceStart());

  auto post = [&](size_t bytes) {
    Poco::Net::HTTPClientSession client("127.0.0.1", service.Port());
    Poco::Net::HTTPRequest request("POST", "/datasnap/rest/TMesavantServerMethods/Nada");
    const std::string body = "[\"" + std::string(bytes - 4, 'x') + "\"]";
    request.setContentLength(static_cast<std::streamsize>(body.size()));
    client.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    client.receiveResponse(response);
    return static_cast<int>(response.getStatus());
  };
  EXPECT_EQ(post(3000), 413);
  EXPECT_EQ(post(1500), 404);  // read whole; no such method

  EXPECT_FALSE(fs::exists(dataFolder() / "OrdConfig" / "sessions.dat.tmp"));
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  for (const fs::path& folder : {dataFolder(), dataFolder() / "Log", dataFolder() / "OrdConfig"})
    EXPECT_EQ(mode(folder), 0700u) << folder;
  for (const fs::path& file : {dataFolder() / "KSRV.ini", fs::path(logFile()), dataFolder() / "OrdConfig" / "sessions.dat"})
    EXPECT_EQ(mode(file), 0600u) << file;
  service.DoStop();
}

TEST_F(Installation, ServiceRetriesUntilTheSystemDatabaseAppears) {
  { TestDatabase warm(Schema::System); }  // the template exists: the database appears at once later
  auto options = ServiceOptions();
  options.retryInterval = std::chrono::milliseconds(250);
  TMesavant service(options);
  EXPECT_FALSE(service.ServiceStart());
  EXPECT_TRUE(service.Waiting());
  EXPECT_TRUE(LogHas(logFile(), "Error conectando con base de datos de sistema. Reintentando..."));
  while (service.RetryCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  CreateSystemDB();
  for (int i = 0; i < 800 && service.Waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(service.Waiting());
  EXPECT_TRUE(service.Serving());
  EXPECT_TRUE(LogHas(logFile(), "Conectado. Servicio activo y configurado."));
  // The retry completes the start with its own record, not the first start's.
  EXPECT_FALSE(LogHas(logFile(), "Iniciando Mesavant Server en http://"));
  EXPECT_FALSE(IniFile(dataFolder() / "KSRV.ini").ReadString("DataSnap Server", "StartTime", "").empty());
  EXPECT_TRUE(control.actions().empty());
}

TEST_F(Installation, AStopDuringARetryWaitsForTheReplacedDataModule) {
  std::atomic<int> made{0};
  std::atomic<bool> inRetry{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto options = ServiceOptions();
  options.makeDataModule = [&] {
    if (made++ > 0) {
      inRetry = true;
      released.wait();
    }
    return std::make_unique<TMesavantServerData>(DataOptions());
  };
  TMesavant service(options);
  EXPECT_FALSE(service.ServiceStart());
  while (!inRetry) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    service.DoStop();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(stopped);  // the old module is about to go: the stop must not use it meanwhile
  release.set_value();
  stopper.join();
  EXPECT_TRUE(LogHas(logFile(), "Mesavant Server se ha detenido"));
}

TEST_F(Installation, ServiceStopsItselfAfterFiveFailedRetries) {
  TMesavant service(ServiceOptions());
  EXPECT_FALSE(service.ServiceStart());
  for (int i = 0; i < 500 && !service.GaveUp(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(service.GaveUp());
  EXPECT_EQ(service.RetryCount(), 6);
  EXPECT_FALSE(service.Serving());
  EXPECT_TRUE(LogHas(logFile(), "Error. No se ha podido conectar con la base de datos de sistema."));
  ASSERT_EQ(control.actions().size(), 1u);
}

TEST_F(Installation, BusyPortIsAFailedStartNotAStartedService) {
  CreateSystemDB();
  TMesavant first(ServiceOptions());
  ASSERT_TRUE(first.ServiceStart());
  std::ofstream(dataFolder() / "KSRV.ini") << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=" << first.Port() << "\n";
  RecordingServiceControl secondControl;
  auto options = ServiceOptions();
  options.control = &secondControl;
  TMesavant second(options);
  EXPECT_FALSE(second.ServiceStart());
  EXPECT_FALSE(second.Serving());
  EXPECT_TRUE(LogHas(logFile(), "Error iniciando servicio: "));
  EXPECT_EQ(secondControl.actions().size(), 1u);
}

}  // namespace
