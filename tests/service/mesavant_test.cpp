// Start-up of the service: folders, ini and log of the data module, the system database probe,
// the HTTP server, and the start retry when the system database is missing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include "foundation/vista_paths.h"
#include "platform/db/query.h"
#include "platform/db/error.h"
#include "platform/db/pool.h"
#include "platform/ini_file.h"
#include "platform/machine_address.h"
#include "platform/memory_budget.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "platform/service_notify.h"
#include "service/mesavant.h"
#include "service/mesavant_server_data.h"
#include "service/recuerdo_mesas.h"
#include "service/device_notices.h"
#include "service/device_registry.h"
#include "service/service_health.h"
#include "support/hasta.h"
#include "support/notify_socket.h"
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
    o.anyFreePort = true;
    o.console = [this](const std::string& line) {
      std::lock_guard lock(consoleMutex);
      console.push_back(line);
    };
    return o;
  }
  // The lines the service showed on its console.
  std::vector<std::string> Console() {
    std::lock_guard lock(consoleMutex);
    return console;
  }
  bool ConsoleHas(const std::string& text) {
    for (const std::string& line : Console())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // The working database "Casa" of the system database's list, as database 1.
  void CreateWorkingDB() {
    workingDB = std::make_unique<TestDatabase>(Schema::Working, dbFolder(), "CASA.FDB");
    systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (1, 'Casa', "
                   "'0.0.0.0', 3050, '" + workingDB->path() + "', 0, 1);");
  }

  TempFolder tmp;
  std::string product;
  std::unique_ptr<TestDatabase> systemDB;
  std::unique_ptr<TestDatabase> workingDB;
  std::mutex consoleMutex;
  std::vector<std::string> console;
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
      {" 0.0.0.0\t", 3050, "/datos", "/datos/CARTOVA.SISTEMA.FDB"},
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
  const std::string file = (dbFolder() / "CARTOVA.SISTEMA.FDB").string();
  EXPECT_TRUE(LogHas(logFile(), "Error abriendo BD de sistema: No existe la base de datos de sistema " + file + "."));
  EXPECT_EQ(data.SystemDBProblem(), "No existe la base de datos de sistema " + file + ".");
}

TEST_F(Installation, WhyADatabaseCannotBeOpened) {
  const std::string there = (dbFolder() / "ESTA.FDB").string();
  std::ofstream(there) << "x";
  const std::string missing = (dbFolder() / "NO_ESTA.FDB").string();
  struct Case {
    std::string name;
    db::Error error;
    std::string reason;
  } cases[] = {
      {missing, db::Error("I/O error during \"open\" operation for file\n-No such file or directory", 335544344),
       "no existe el fichero"},
      // Another process's embedded engine holds the file.
      {there, db::Error("I/O error during \"lock\" operation for file \"" + there +
                            "\"\n-Database already opened with engine instance, incompatible with current", 335544344),
       "está en uso por otro proceso"},
      {there, db::Error("I/O error during \"open\" operation for file\n-Permission denied", 335544344),
       "no hay permiso para abrir el fichero"},
      {"10.0.0.9/3050:/srv/bd/CASA.FDB", db::Error("Unable to complete network request to host", 335544721),
       "el servidor de bases de datos no responde"},
      // A database behind a server is not looked for on this machine.
      {"10.0.0.9/3050:" + missing, db::Error("file is not a valid database\n-more", 335544323),
       "file is not a valid database"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeOpenFailure(c.name, c.error), c.reason) << c.name;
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
  // It never holds the data folder: no store in memory stands in for the service's, whose notes it
  // neither answers nor writes.
  EXPECT_THROW(data.Recuerdo().AnotarParte({"casa.fdb", false, 1, 1}, "tab1", {}), ENotaNoAnotada);
  EXPECT_THROW(data.Recuerdo().CobradorDeParte({"casa.fdb", false, 1, 1}), ENotaNoAnotada);
  EXPECT_FALSE(fs::exists(dataFolder() / TRecuerdoMesas::kAlmacen));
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
  EXPECT_FALSE(LogHas(logFile(), "Mensaje enviado a"));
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

// A daily-stop hour the hourly check would never match is named at start, with the reason the
// configuration form gives for refusing it.
TEST_F(Installation, ARestartHourThatNeverMatchesIsNamedAtStart) {
  std::ofstream(dataFolder() / "KSRV.ini", std::ios::app) << "[Debug]\nRebootHoraStr=03,15\n";
  TMesavantServerData data(DataOptions());
  EXPECT_TRUE(LogHas(logFile(), "RebootHoraStr=03,15. " + ServiceHealth::HourListProblem("03")));
  EXPECT_NE(ServiceHealth::HourListProblem("03").find("escriba 3."), std::string::npos);
}

// The exit statuses the unit never restarts on: a missing till program (restarting cannot help
// until the till product is installed) and a data folder another service holds (that one serves
// it; a start every few seconds only adds a refusal to its log each time). Every other end is
// restarted, and starts are not rate-limited away.
TEST(ServiceUnit, AMissingTillProgramOrAFolderInUseEndsTheServiceForGood) {
  std::ifstream in(fs::path(MESAVANT_SCHEMA_DIR) / ".." / "packaging" / "MesavantServerSvc.service");
  ASSERT_TRUE(in);
  std::map<std::string, std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos && line[0] != '#') keys[line.substr(0, eq)] = line.substr(eq + 1);
  EXPECT_EQ(keys["Restart"], "always");
  EXPECT_EQ(keys["StartLimitIntervalSec"], "0");
  std::set<int> final;
  std::istringstream statuses(keys["RestartPreventExitStatus"]);
  for (int status; statuses >> status;) final.insert(status);
  EXPECT_EQ(final, (std::set<int>{TMesavant::kExitTillProgramMissing, TMesavantServerData::kExitCarpetaEnUso}));
}

TEST_F(Installation, ServiceStartsServingWhenTheSystemDatabaseIsThere) {
  CreateSystemDB();
  TMesavant service(ServiceOptions());
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_FALSE(service.Failed());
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

// "auto" in HttpIp is the machine's address, the one the console writes there at its start: the
// service listens on it and leaves it out of the devices it sends notices to.
TEST_F(Installation, HttpIpAutoIsTheMachinesAddress) {
  CreateSystemDB();
  const std::string machine = net::MachineAddress();
  for (const char* setting : {"auto", " AUTO "}) {
    std::ofstream(dataFolder() / "KSRV.ini") << "[DataSnap Server]\nHttpIp=" << setting << "\nHttpPort=0\n";
    TMesavant service(ServiceOptions());
    ASSERT_TRUE(service.ServiceStart()) << setting << ": " << (Console().empty() ? "" : Console().back());
    EXPECT_TRUE(LogHas(logFile(), "Iniciando Mesavant Server en http://" + machine + ":0")) << setting;
    Poco::Net::HTTPClientSession client(machine, service.Port());
    Poco::Net::HTTPRequest request("GET", "/datasnap/rest/TMesavantServerMethods/Nada");
    client.sendRequest(request);
    Poco::Net::HTTPResponse response;
    client.receiveResponse(response);
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_NOT_FOUND) << setting;
    std::shared_ptr<rest::Session> self = sessions.Create();
    self->Put(rest::kRemoteIpKey, machine);
    std::shared_ptr<rest::Session> device = sessions.Create();
    device->Put(rest::kRemoteIpKey, "192.0.2.77");
    EXPECT_EQ(service.Data().Notices().Recipients(), std::vector<std::string>{"192.0.2.77"}) << setting;
    sessions.Close(self->id());
    sessions.Close(device->id());
    service.DoStop();
  }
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

// The service's user may plant links in its own folders; a service or console run as root
// writes, creates and narrows nothing through them.
TEST_F(Installation, LinksPlantedInTheDataFolderAreNeverFollowed) {
  const fs::path outside = tmp.path() / "outside";
  fs::create_directories(outside);
  const fs::path victim = outside / "victim.txt";
  std::ofstream(victim) << "not the service's";
  fs::permissions(victim, fs::perms(0644), fs::perm_options::replace);
  fs::create_directories(dataFolder() / "Log");
  fs::create_directories(dataFolder() / "OrdConfig");
  fs::create_symlink(victim, logFile());
  fs::create_symlink(outside / "made.dat", dataFolder() / "OrdConfig" / "sessions.dat");
  fs::create_symlink(victim, dataFolder() / "OrdConfig" / "device.conf");
  // A second name of a file elsewhere is no file of the folder's either: never narrowed.
  const fs::path secondVictim = outside / "second.txt";
  std::ofstream(secondVictim) << "not the service's either";
  fs::permissions(secondVictim, fs::perms(0644), fs::perm_options::replace);
  fs::create_hard_link(secondVictim, dataFolder() / "OrdConfig" / "other.conf");
  CreateSystemDB();
  {
    TMesavant service(ServiceOptions());
    ASSERT_TRUE(service.ServiceStart());
    service.DoStop();
  }
  {
    TMesavantServerData::Options o = DataOptions();
    o.console = true;
    TMesavantServerData consoleData(o);
    consoleData.WriteLog(kLogError, "Sistema", "a record of the console");
  }
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "not the service's");
  struct stat st {};
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(fs::exists(outside / "made.dat"));
  EXPECT_TRUE(fs::is_symlink(logFile()));
  ASSERT_EQ(::stat(secondVictim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Settings that cannot be read again keep what they had, and the log says why.
TEST_F(Installation, ASettingsFileThatCannotBeReadIsLoggedWithItsReason) {
  CreateSystemDB();
  TMesavantServerData data(DataOptions());
  fs::remove(dataFolder() / "KSRV.ini");
  ASSERT_EQ(::mkfifo((dataFolder() / "KSRV.ini").c_str(), 0600), 0);
  data.LoadConfig();
  EXPECT_TRUE(LogHas(logFile(), "No se puede leer el fichero de configuración " + (dataFolder() / "KSRV.ini").string() +
                                    ": no es un fichero normal"));
}

// Run as root (as CI runs) over a data folder of the service's user: the folders and files made
// there are that user's, so that the service still owns what it keeps.
TEST_F(Installation, WhatARootProgramMakesInTheDataFolderIsTheFoldersUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  const uid_t user = 65534;
  const gid_t group = 65534;
  ASSERT_EQ(::chown(dataFolder().c_str(), user, group), 0);
  ASSERT_EQ(::chown((dataFolder() / "KSRV.ini").c_str(), user, group), 0);
  {
    TMesavantServerData::Options o = DataOptions();
    o.console = true;
    TMesavantServerData consoleData(o);
    consoleData.WriteLog(kLogInformation, "Sistema", "a record of the console");
  }
  for (const fs::path& made : {dataFolder() / "Log", fs::path(logFile()), dataFolder() / "OrdConfig",
                               dataFolder() / "OrdConfig" / "sessions.dat"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_uid, user) << made;
    EXPECT_EQ(st.st_gid, group) << made;
  }
}

// Run as root (as CI runs) over a data root of the service's user that holds no product folder
// yet: every folder made on the way, and what is made in them, is that user's, with the till
// program there (its product's folder) or missing (the fallback folder that keeps the log).
TEST_F(Installation, WhatARootProgramMakesOnAnEmptyDataRootIsTheRootsUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files away";
  const uid_t user = 65534;
  const gid_t group = 65534;
  const fs::path root = tmp.path() / "common";
  struct Case {
    const char* what;
    bool tillProgram;
    std::vector<fs::path> made;
  };
  const Case cases[] = {
      {"the till program there", true,
       {root / "Pelkor", dataFolder(), dataFolder() / "Log", fs::path(logFile()), dataFolder() / "OrdConfig",
        dataFolder() / "OrdConfig" / "sessions.dat"}},
      {"the till program missing", false,
       {root / "Pelkor", root / "Pelkor" / "Cartova", root / "Pelkor" / "Cartova" / "Log",
        root / "Pelkor" / "Cartova" / "Log" / "KSRV.log"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(root);
    ASSERT_EQ(::chown(root.c_str(), user, group), 0);
    if (!c.tillProgram) fs::remove(tmp.path() / "exe" / "Brisomel.exe");
    { TMesavantServerData data(DataOptions()); }
    for (const fs::path& made : c.made) {
      struct stat st {};
      ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
      EXPECT_EQ(st.st_uid, user) << made;
      EXPECT_EQ(st.st_gid, group) << made;
    }
  }
}

// Settings that cannot be read at start stop the start, and the log says why first.
TEST_F(Installation, SettingsThatCannotBeReadAtStartAreLogged) {
  fs::remove(dataFolder() / "KSRV.ini");
  ASSERT_EQ(::mkfifo((dataFolder() / "KSRV.ini").c_str(), 0600), 0);
  EXPECT_ANY_THROW(TMesavantServerData data(DataOptions()));
  EXPECT_TRUE(LogHas(logFile(), "No se puede leer el fichero de configuración " + (dataFolder() / "KSRV.ini").string() +
                                    ": no es un fichero normal"));
}

// A start held at a step on purpose, as a start that hangs in the engine is: the service manager
// (here a socket of the test) and the log say which step it is in, the step bounds the start, and
// the service says it is ready only once its port listens; its stop says so too.
TEST_F(Installation, AStartHeldAtAStepSaysWhichAndIsReadyOnlyOnceItListens) {
  CreateSystemDB();
  CreateWorkingDB();
  testing_support::NotifySocket manager;
  std::mutex gateMutex;
  std::condition_variable gate;
  bool open = false;
  const std::string held = "Borrando las copias de impresión de " + workingDB->path();
  auto options = ServiceOptions();
  options.makeDataModule = [&] {
    TMesavantServerData::Options o = DataOptions();
    o.alPasoDeArranque = [&](const std::string& paso) {
      if (paso != held) return;
      std::unique_lock lock(gateMutex);
      gate.wait(lock, [&] { return open; });
    };
    return std::make_unique<TMesavantServerData>(o);
  };
  TMesavant service(options);
  std::atomic<bool> started{false};
  std::thread start([&] { started = service.ServiceStart(); });

  std::string before;
  const std::optional<std::string> step = manager.Until("STATUS=" + held + "\n", &before);
  ASSERT_TRUE(step) << before;
  const std::string bound = std::to_string(
      std::chrono::duration_cast<std::chrono::microseconds>(service_notify::kStartStepBound).count());
  EXPECT_NE(step->find("\nEXTEND_TIMEOUT_USEC=" + bound), std::string::npos) << *step;
  for (const std::string& earlier : {"Tomando la carpeta de datos " + dataFolder().string(),
                                    std::string("Conectando con la base de datos de sistema "),
                                    std::string("Leyendo la lista de bases de datos de trabajo")})
    EXPECT_NE(before.find("STATUS=" + earlier), std::string::npos) << before;
  EXPECT_EQ(before.find("READY=1"), std::string::npos) << "ready before its port listens";
  EXPECT_TRUE(LogHas(logFile(), "Arranque: " + held + "."));
  EXPECT_FALSE(service.Serving());

  {
    std::lock_guard lock(gateMutex);
    open = true;
  }
  gate.notify_all();
  start.join();
  ASSERT_TRUE(started);
  std::string between;
  const std::optional<std::string> ready = manager.Until("READY=1", &between);
  ASSERT_TRUE(ready) << between;
  const std::string where = "http://127.0.0.1:" + std::to_string(service.Port());
  EXPECT_EQ(*ready, "READY=1\nSTATUS=Sirviendo en " + where);
  EXPECT_NE(between.find("STATUS=Abriendo la base de datos de trabajo " + workingDB->path()), std::string::npos);
  EXPECT_NE(between.find("STATUS=Abriendo el puerto 0 de 127.0.0.1"), std::string::npos) << between;
  EXPECT_TRUE(LogHas(logFile(), "Arranque: terminado; servicio en " + where + "."));

  service.DoStop();
  EXPECT_EQ(manager.Next(), "STOPPING=1");
}

// The watchdog asks the front itself, as a device asks: with every worker of the front held by a
// call that waits (here at a gate the test opens), OnLine goes unanswered and no WATCHDOG=1 is
// sent, however alive the server object is, and the log says so; once the calls end, the front
// answers again and so do the messages.
TEST_F(Installation, TheWatchdogIsKeptOnlyWhileTheFrontAnswersOnLine) {
  CreateSystemDB();
  std::mutex gateMutex;
  std::condition_variable gate;
  bool open = false;
  int inside = 0;
  std::atomic<int> onLines{0};
  methods.Add("OnLine", {}, rest::Kind::Boolean, [&](rest::Call& call) {
    ++onLines;
    call.ReturnBoolean(true);
  });
  methods.Add("Retener", {}, rest::Kind::Boolean, [&](rest::Call& call) {
    std::unique_lock lock(gateMutex);
    ++inside;
    gate.notify_all();
    gate.wait(lock, [&] { return open; });
    call.ReturnBoolean(true);
  });
  testing_support::NotifySocket manager;
  // The manager's watchdog for this process: a probe's deadline is then 200 ms.
  ::setenv("WATCHDOG_USEC", "1000000", 1);
  ::unsetenv("WATCHDOG_PID");
  struct Unset {
    ~Unset() { ::unsetenv("WATCHDOG_USEC"); }
  } unset;
  auto options = ServiceOptions();
  options.makeDataModule = [this] {
    TMesavantServerData::Options o = DataOptions();
    o.startTimers = true;
    return std::make_unique<TMesavantServerData>(o);
  };
  TMesavant service(options);
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(manager.Until("WATCHDOG=1"));
  EXPECT_GT(onLines.load(), 0) << "the watchdog was kept without asking the front";

  // Every worker of the front (4) held in a call.
  std::vector<std::thread> held;
  for (int i = 0; i < 4; ++i)
    held.emplace_back([&] {
      Poco::Net::HTTPClientSession client("127.0.0.1", service.Port());
      client.setTimeout(Poco::Timespan(600, 0));
      Poco::Net::HTTPRequest request("GET", "/datasnap/rest/TMesavantServerMethods/Retener");
      client.sendRequest(request);
      Poco::Net::HTTPResponse response;
      client.receiveResponse(response);
    });
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gate.wait_for(lock, std::chrono::minutes(2), [&] { return inside == 4; }));
  }
  const std::string silent = "El servicio no contesta a OnLine en 200 ms";
  const std::string back = "El servicio vuelve a contestar a OnLine.";
  // The last word of the probes is that the front is silent: every message the probes that
  // answered sent is in the socket by then.
  const auto lastSaid = [&] {
    std::string last;
    for (const std::string& r : LogLines(logFile()))
      for (const std::string& said : {silent, back})
        if (r.find(said) != std::string::npos) last = said;
    return last;
  };
  EXPECT_TRUE(testing_support::Hasta([&] { return lastSaid() == silent; }));
  while (std::optional<std::string> m = manager.Next(std::chrono::milliseconds(0)))
    EXPECT_EQ(*m, "WATCHDOG=1");
  // Some probes, none answered: nothing is said to be alive while the workers are held.
  EXPECT_EQ(manager.Next(std::chrono::seconds(2)), std::nullopt) << "a front that does not answer was said alive";
  EXPECT_EQ(lastSaid(), silent);

  {
    std::lock_guard lock(gateMutex);
    open = true;
  }
  gate.notify_all();
  for (std::thread& t : held) t.join();
  EXPECT_EQ(manager.Until("WATCHDOG=1"), "WATCHDOG=1");
  EXPECT_TRUE(testing_support::Hasta([&] { return lastSaid() == back; }));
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
  // Bounded: a start that never retries fails the test instead of hanging it.
  for (int i = 0; i < 6000 && service.RetryCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(service.RetryCount(), 2) << "the start never retried";
  CreateSystemDB();
  EXPECT_TRUE(testing_support::Hasta([&] { return !service.Waiting(); }));
  EXPECT_TRUE(service.Serving());
  EXPECT_TRUE(LogHas(logFile(), "Conectado. Servicio activo y configurado."));
  // The module the retry built keeps the memory bound for large documents.
  EXPECT_GT(MemoryBudget::Process().limit(), 0u);
  // The retry completes the start with its own record, not the first start's.
  EXPECT_FALSE(LogHas(logFile(), "Iniciando Mesavant Server en http://"));
  EXPECT_FALSE(IniFile(dataFolder() / "KSRV.ini").ReadString("DataSnap Server", "StartTime", "").empty());
  EXPECT_TRUE(control.actions().empty());
}

// A start that retries builds a fresh data module and then lets the old one go: the old one's end
// leaves the fresh one's memory bound in place; the bound goes with the last module.
TEST_F(Installation, ADataModuleThatGoesLeavesTheNextOnesMemoryBound) {
  CreateSystemDB();
  auto primero = std::make_unique<TMesavantServerData>(DataOptions());
  const uint64_t limite = MemoryBudget::Process().limit();
  EXPECT_GT(limite, 0u);
  auto segundo = std::make_unique<TMesavantServerData>(DataOptions());
  primero.reset();
  EXPECT_EQ(MemoryBudget::Process().limit(), limite);
  segundo.reset();
  EXPECT_EQ(MemoryBudget::Process().limit(), 0u);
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
  // Bounded: a start that succeeds, or never retries, fails the test instead of hanging it.
  for (int i = 0; i < 15000 && !inRetry; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!inRetry) {
    release.set_value();
    FAIL() << "the start never retried";
  }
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

// A start reports the system database only when it opens it now: an attachment left idle from
// before still answers once its file has been removed, and must not stand for the file.
TEST_F(Installation, AStartNeverReportsASystemDatabaseItDidNotOpen) {
  CreateSystemDB();
  std::string name;
  {
    TMesavantServerData before(DataOptions());
    ASSERT_TRUE(before.ConnectSystemDB());
    TSistemaBD lease = before.SystemDB();  // handed back to the pool, idle
    name = before.SystemDBName();
  }
  ASSERT_GT(db::ConnectionPool::Shared().IdleCount(name), 0u);
  systemDB->Detach();  // the pool's idle attachment is the only one left
  std::filesystem::remove(dbFolder() / "CARTOVA.SISTEMA.FDB");
  TMesavantServerData after(DataOptions());
  EXPECT_FALSE(after.ConnectSystemDB());
}

TEST_F(Installation, ServiceStopsItselfAfterFiveFailedRetries) {
  TMesavant service(ServiceOptions());
  EXPECT_FALSE(service.ServiceStart());
  // The console says at once what is missing, not only after the last retry.
  const std::string file = (dbFolder() / "CARTOVA.SISTEMA.FDB").string();
  ASSERT_FALSE(Console().empty());
  EXPECT_EQ(Console()[0].find("Error abriendo BD de sistema: No existe la base de datos de sistema " + file +
                              ". Reintentando"),
            0u)
      << Console()[0];
  for (int i = 0; i < 3000 && !service.GaveUp(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(service.GaveUp());
  EXPECT_EQ(service.RetryCount(), 6);
  EXPECT_FALSE(service.Serving());
  EXPECT_TRUE(LogHas(logFile(), "Error. No se ha podido conectar con la base de datos de sistema."));
  EXPECT_EQ(Console().back(), "Error. No se ha podido conectar con la base de datos de sistema: No existe la base "
                              "de datos de sistema " + file + ".");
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
  options.anyFreePort = false;
  TMesavant second(options);
  EXPECT_FALSE(second.ServiceStart());
  EXPECT_FALSE(second.Serving());
  EXPECT_TRUE(second.Failed());
  const std::string line = "Error iniciando servicio: El puerto " + std::to_string(first.Port()) +
                           " de 127.0.0.1 ya está en uso por otro programa (¿otro Mesavant Server en marcha?). "
                           "Cambie HttpPort en " + (dataFolder() / "KSRV.ini").string() + " o detenga ese programa.";
  EXPECT_TRUE(LogHas(logFile(), line));
  EXPECT_EQ(Console().back(), line);
  EXPECT_EQ(secondControl.actions().size(), 1u);
}

TEST_F(Installation, AnHttpPortOutsideOneTo65535IsRefused) {
  CreateSystemDB();
  for (const char* port : {"0", "65536", "-80", "ochenta"}) {
    std::ofstream(dataFolder() / "KSRV.ini") << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=" << port << "\n";
    RecordingServiceControl refused;
    auto options = ServiceOptions();
    options.control = &refused;
    options.anyFreePort = false;
    TMesavant service(options);
    EXPECT_FALSE(service.ServiceStart()) << port;
    EXPECT_FALSE(service.Serving()) << port;
    EXPECT_TRUE(service.Failed()) << port;
    EXPECT_EQ(Console().back(), std::string("Error iniciando servicio: HttpPort=") + port + " en " +
                                    (dataFolder() / "KSRV.ini").string() + " no es un puerto válido (de 1 a 65535).");
    EXPECT_EQ(refused.actions().size(), 1u) << port;
  }
}

TEST_F(Installation, TheStartSaysWhatItRunsWithAndWhichDatabasesCannotBeOpened) {
  CreateSystemDB();
  CreateWorkingDB();
  const std::string missing = (dbFolder() / "OTRA.FDB").string();
  systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (2, 'Otra', "
                 "'0.0.0.0', 3050, '" + missing + "', 1, 2);");
  TMesavant service(ServiceOptions());
  // A database that cannot be opened does not keep the others from being served.
  ASSERT_TRUE(service.ServiceStart());
  const std::string data = dataFolder().string();
  const std::vector<std::string> expected = {
      "Versión " + service.Data().OwnVersion.ToString() + " de Mesavant Server, para " + product + " 9.1.0.0.",
      "Configuración: " + data + "/KSRV.ini y " + data + "/" + product + ".ini; base de datos de sistema " +
          systemDB->path() + ".",
      "Base de datos 1 (Casa) " + workingDB->path() + "; ajustes del terminal en " + data + "/0" + product + ".ini.",
      "No se puede abrir la base de datos 2 (Otra) " + missing + ": no existe el fichero.",
      "Impresión: formatos de " + data + "/Formatos; trabajos a las colas de CUPS con el nombre de sistema de cada "
                                         "impresora; página de códigos CP858.",
  };
  EXPECT_EQ(Console(), expected);
  for (const std::string& line : expected) EXPECT_TRUE(LogHas(logFile(), line)) << line;
  service.DoStop();
}

TEST_F(Installation, PrintsGoWhereTheServiceIniSaysInItsCodePage) {
  struct Case {
    const char* settings;
    std::string destination;
  } cases[] = {
      {"", "trabajos a las colas de CUPS con el nombre de sistema de cada impresora; página de códigos CP858."},
      {"CarpetaSpool=spool\nPaginaCodigos=1252\n", "trabajos como ficheros en DATA/spool; página de códigos CP1252."},
      {"CarpetaSpool=/var/spool/x\nPaginaCodigos=utf8\n", "trabajos como ficheros en /var/spool/x; página de códigos UTF-8."},
      {"PaginaCodigos=cirílico\n", "trabajos a las colas de CUPS con el nombre de sistema de cada impresora; página de "
                                   "códigos CP858."},
  };
  CreateSystemDB();
  for (const Case& c : cases) {
    std::ofstream(dataFolder() / "KSRV.ini") << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n[Impresion]\n"
                                             << c.settings;
    {
      std::lock_guard lock(consoleMutex);
      console.clear();
    }
    TMesavant service(ServiceOptions());
    ASSERT_TRUE(service.ServiceStart());
    std::string destination = c.destination;
    if (destination.find("DATA") != std::string::npos) destination.replace(destination.find("DATA"), 4, dataFolder().string());
    EXPECT_TRUE(ConsoleHas("Impresión: formatos de " + dataFolder().string() + "/Formatos; " + destination)) << c.settings;
    service.DoStop();
  }
  EXPECT_TRUE(LogHas(logFile(), "Impresion/PaginaCodigos \"cirílico\" no es una página de códigos conocida"));
}

// Every name the service and the console write in their folders, each with a link planted at it
// and with a second name of a file elsewhere: a secret readable by root only is never read out
// into the folder, the file elsewhere never changes, and whatever the door leaves at the name is
// the folder's user's. Run as root (as CI runs) over a folder of another user, as a root console
// or a root service meets the one its service's user may plant in.
TEST_F(Installation, NoNameTheServiceOrConsoleWritesCopiesOutAFileThroughALinkOrASecondName) {
  CreateSystemDB();
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  const fs::path vault = tmp.path() / "vault";
  const fs::path secret = vault / "secret.txt";
  const std::string secretText = "[DataSnap Server]\nSecreto=solo de root\n";
  auto consoleData = [this] {
    TMesavantServerData::Options o = DataOptions();
    o.console = true;
    return std::make_unique<TMesavantServerData>(o);
  };
  auto tries = [](const std::function<void()>& door) {
    try {
      door();
    } catch (const std::exception&) {
      // a door that refuses says why; what it left is what is checked
    }
  };
  struct Case {
    const char* what;
    const char* name;  // below the data folder
    // Runs the door; `plant` plants the link or second name, at the moment the case says.
    std::function<void(const std::function<void()>& plant)> door;
  };
  const Case cases[] = {
      {"the settings, read and updated as the console does at its start", "KSRV.ini",
       [&](const std::function<void()>& plant) {
         plant();
         tries([&] {
           auto d = consoleData();
           d->ServiceIni()->Update([](IniFile& f) {
             f.WriteString("DataSnap Server", "HttpIp", "10.0.0.9");
             return true;
           });
         });
       }},
      {"the settings, planted after they were read and then saved", "KSRV.ini",
       [&](const std::function<void()>& plant) {
         auto d = consoleData();
         plant();
         tries([&] {
           d->ServiceIni()->WriteString("DataSnap Server", "HttpIp", "10.0.0.9");
           d->ServiceIni()->Save();
         });
       }},
      {"the settings, read by the service at its start", "KSRV.ini",
       [&](const std::function<void()>& plant) {
         plant();
         tries([&] {
           TMesavant service(ServiceOptions());
           service.ServiceStart();
           service.DoStop();
         });
       }},
      {"the settings' lock", "KSRV.ini.lock",
       [&](const std::function<void()>& plant) {
         auto d = consoleData();
         plant();
         tries([&] {
           d->ServiceIni()->Update([](IniFile& f) {
             f.WriteString("DataSnap Server", "HttpIp", "10.0.0.9");
             return true;
           });
         });
       }},
      {"the log", "Log/KSRV.log",
       [&](const std::function<void()>& plant) {
         plant();
         tries([&] { consoleData()->WriteLog(kLogError, "Sistema", "a record of the console"); });
       }},
      {"the device registry", "OrdConfig/sessions.dat",
       [&](const std::function<void()>& plant) {
         plant();
         tries([&] {
           auto d = std::make_unique<TMesavantServerData>(DataOptions());
           rapidjson::Document device;
           device.Parse(R"({"id":"tab9","ip":"127.0.0.1"})");
           device_registry::SaveDevice(d->DeviceRegistryFileName, device, true, "1");
         });
       }},
      {"the device registry's logins", "OrdConfig/logins.dat",
       [&](const std::function<void()>& plant) {
         plant();
         tries([&] {
           auto d = std::make_unique<TMesavantServerData>(DataOptions());
           device_registry::RecordLogin(d->DeviceRegistryFileName, "tab9", "127.0.0.1", "ana");
         });
       }},
      {"the stops requests asked for", "paradas.dat",
       [&](const std::function<void()>& plant) {
         plant();
         tries([&] {
           auto d = std::make_unique<TMesavantServerData>(DataOptions());
           d->Health().StopServiceFromRequest();
         });
       }},
  };
  enum class Planted { Link, SecondName };
  for (const Case& c : cases)
    for (const Planted planted : {Planted::Link, Planted::SecondName}) {
      SCOPED_TRACE(std::string(c.what) + (planted == Planted::Link ? ", a link" : ", a second name"));
      // The data folder as the service's user keeps it, settings and all.
      fs::remove_all(dataFolder() / "Log");
      fs::remove_all(dataFolder() / "OrdConfig");
      fs::remove(dataFolder() / "paradas.dat");
      fs::remove(dataFolder() / "KSRV.ini.lock");
      fs::remove(dataFolder() / "KSRV.ini");
      std::ofstream(dataFolder() / "KSRV.ini") << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n";
      fs::create_directories(dataFolder() / "Log");
      fs::create_directories(dataFolder() / "OrdConfig");
      // The root-only file elsewhere, on the same disk.
      fs::remove_all(vault);
      fs::create_directories(vault);
      std::ofstream(secret) << secretText;
      fs::permissions(vault, fs::perms(0700), fs::perm_options::replace);
      fs::permissions(secret, fs::perms(0600), fs::perm_options::replace);
      if (root) {
        for (const auto& e : fs::recursive_directory_iterator(dataFolder()))
          ASSERT_EQ(::lchown(e.path().c_str(), user, group), 0) << e.path();
        ASSERT_EQ(::chown(dataFolder().c_str(), user, group), 0);
      }
      const fs::path at = dataFolder() / c.name;
      c.door([&] {
        fs::remove(at);
        if (planted == Planted::SecondName) {
          fs::create_hard_link(secret, at);
        } else {
          fs::create_symlink(secret, at);
          if (root) {
            EXPECT_EQ(::lchown(at.c_str(), user, group), 0);
          }
        }
      });
      // The file elsewhere is as it was.
      struct stat st {};
      ASSERT_EQ(::stat(secret.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_uid, ::geteuid());
      std::ifstream in(secret);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), secretText);
      // Nothing of it was read out into the folder: no other file there holds it.
      for (const auto& e : fs::recursive_directory_iterator(dataFolder())) {
        struct stat f {};
        if (::lstat(e.path().c_str(), &f) != 0 || !S_ISREG(f.st_mode)) continue;
        if (f.st_ino == st.st_ino && f.st_dev == st.st_dev) continue;  // the second name itself
        std::ifstream file(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("solo de root"), std::string::npos) << e.path() << " holds the secret";
      }
      // What now stands at the name is the planted name left alone, or a file of the folder's user.
      struct stat now {};
      if (::lstat(at.c_str(), &now) == 0 && S_ISREG(now.st_mode) && !(now.st_ino == st.st_ino && now.st_dev == st.st_dev)) {
        EXPECT_EQ(now.st_uid, user) << at;
        EXPECT_EQ(now.st_gid, group) << at;
      }
      db::ConnectionPool::Shared().Clear();
    }
}

// Another program keeps the settings' lock (flock in another process): the service's start waits
// for it a bounded while, says so in its log, starts all the same and goes on without writing
// its start time.
TEST_F(Installation, ASettingsLockAnotherProgramKeepsHoldsTheStartOnlyABoundedWhileAndIsLogged) {
  CreateSystemDB();
  int ready[2], leave[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(leave), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(ready[0]);
    ::close(leave[1]);  // the end that tells it to go is the test's alone
    const int fd = ::open((dataFolder() / "KSRV.ini.lock").c_str(), O_RDONLY | O_CREAT, 0644);
    const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
    if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
    char c;
    while (::read(leave[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(leave[0]);
  char taken = '0';
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, '1');
  {
    TMesavant service(ServiceOptions());
    EXPECT_TRUE(service.ServiceStart());
    EXPECT_TRUE(service.Serving());
    service.DoStop();
  }
  ::close(leave[1]);
  int status = 0;
  ::waitpid(other, &status, 0);
  ::close(ready[0]);
  EXPECT_TRUE(LogHas(logFile(), "El bloqueo " + (dataFolder() / "KSRV.ini.lock").string() + " lo tiene otro programa"));
  EXPECT_TRUE(LogHas(logFile(), "No se ha guardado StartTime: No se puede escribir el fichero " +
                                    (dataFolder() / "KSRV.ini").string() + ": otro programa tiene su bloqueo"));
  EXPECT_TRUE(IniFile(dataFolder() / "KSRV.ini").ReadString("DataSnap Server", "StartTime", "").empty());
}

}  // namespace
