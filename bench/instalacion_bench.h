// An installation of the service for a benchmark, made as the tests make theirs: a temporary
// folder with the till product's and the service's settings, the system database listing the
// demo restaurant's working database as database 1, and the data module running without timers.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include <firebird/Interface.h>

#include "api/mesavant_server_methods.h"
#include "linea_ordenes.h"
#include "foundation/vista_paths.h"
#include "platform/db/pool.h"
#include "platform/rest/method_table.h"
#include "platform/rest/server.h"
#include "platform/rest/session.h"
#include "service/mesavant_server_data.h"
#include "support/recording_service_control.h"
#include "support/test_database.h"

namespace bench_support {

// Sets the write mode of a database file through an attachment of its own (the engine applies
// the mode of isc_dpb_force_write to the file).
inline void SetForcedWrites(const std::string& path, bool on) {
  Firebird::IMaster* master = Firebird::fb_get_master_interface();
  Firebird::ThrowStatusWrapper status(master->getStatus());
  Firebird::IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
  dpb->insertInt(&status, isc_dpb_force_write, on ? 1 : 0);
  Firebird::IAttachment* a = master->getDispatcher()->attachDatabase(&status, path.c_str(), dpb->getBufferLength(&status),
                                                                     dpb->getBuffer(&status));
  a->detach(&status);
  dpb->dispose();
  status.dispose();
}

// The command line of a load benchmark: --seconds, --devices, --threads (the server's workers),
// --warmup, --forced-writes on|off, --rate (roads per second offered by all devices together in
// the paced run) and --rounds (of the floor and the road back to back, in turns), each over the
// benchmark's own default.
struct OpcionesCarga {
  OpcionesCarga(double segundos, double calentamiento, double ritmo)
      : seconds(segundos), warmup(calentamiento), rate(ritmo) {}

  double seconds;
  int devices = 200;
  double warmup;
  bool forcedWrites = true;
  rest::ServerSettings settings;
  double rate;
  int rounds = 7;

  // `resumen`: what the benchmark measures, for --help.
  OpcionesCarga& Leer(int argc, char** argv, const std::string& resumen) {
    int forzadas = forcedWrites ? 0 : 1;
    LineaOrdenes(resumen)
        .Numero("--seconds", seconds, "seconds the floor and the road back to back are each measured, over all the "
                                      "rounds; the paced run's seconds")
        .Entero("--devices", devices, "devices calling at once")
        .Entero("--threads", settings.max_threads, "worker threads of the server")
        .Numero("--warmup", warmup, "seconds of unmeasured calls before each measured run of a round")
        .Eleccion("--forced-writes", {"on", "off"}, forzadas,
                  "off: forced writes off on the bench's scratch databases")
        .Numero("--rate", rate, "roads a second all devices offer in the paced run; 0 skips it")
        .Entero("--rounds", rounds, "rounds of the floor and the road back to back in turns (the median ratio counts)")
        .Leer(argc, argv);
    forcedWrites = forzadas == 0;
    if (devices < 1) devices = 1;
    if (settings.max_threads < 1) settings.max_threads = 1;
    if (rounds < 1) rounds = 1;
    return *this;
  }
};

class InstalacionBench {
 public:
  InstalacionBench() {
    namespace fs = std::filesystem;
    using testing_support::Schema;
    using testing_support::TestDatabase;
    TVistaPaths& paths = TVistaPaths::GetInstance();
    paths.CommonAppDataPath = (tmp.path() / "common").string();
    paths.UserAppDataPath = (tmp.path() / "user").string();
    const std::string product = "TPVBench";
    const fs::path data = tmp.path() / "common" / "Pelkor" / product, dbs = tmp.path() / "db";
    fs::create_directories(tmp.path() / "exe");
    fs::create_directories(dbs);
    fs::create_directories(data);
    std::ofstream(tmp.path() / "exe" / "Brisomel.exe")
        << "ProductName=Cartova TPV\nFileDescription=" << product << "\nProductVersion=9.1.0.0\n";
    std::ofstream(data / (product + ".ini")) << "[Sistema]\nIPServidor=0.0.0.0\nRutaBD=" << dbs.string() << "\n";
    std::ofstream(data / "KSRV.ini") << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n[Debug]\nRebootHoraStr=\n";
    system = std::make_unique<TestDatabase>(Schema::System, dbs, "CARTOVA.SISTEMA.FDB");
    working = std::make_unique<TestDatabase>(Schema::Working, dbs, "CASA.FDB");
    working->Exec(testing_support::SchemaFile("demo/working.sql"));
    system->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (1, 'Casa Demo', "
                 "'0.0.0.0', 3050, '" + working->path() + "', 0, 1);");
  }

  // Starts the data module; call after the databases hold what the benchmark needs.
  void Arrancar() {
    TMesavantServerData::Options options;
    options.executableFolder = tmp.path() / "exe";
    options.control = &control;
    options.sessions = &sessions;
    options.startTimers = false;
    module = std::make_unique<TMesavantServerData>(options);
  }

  // The demo restaurant's menu, rooms and customers with a shift of till 1 open today, forced
  // writes as `forcedWrites` says, and the data module started: what a road of devices needs.
  void ArrancarRestaurante(bool forcedWrites) {
    for (const char* f : {"demo/working_articulos.sql", "demo/working_salones.sql", "demo/working_clientes.sql"})
      working->Exec(testing_support::SchemaFile(f));
    working->Exec("INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA) "
                  "VALUES (1, 1, CURRENT_DATE, '001', 1, '0001');");
    SetForcedWrites(working->path(), forcedWrites);
    Arrancar();
  }

  // Every published method served over HTTP on a free port of 127.0.0.1, with the workers of
  // `settings`; call after Arrancar.
  rest::Server& Servir(rest::ServerSettings settings) {
    TMesavantServerMethods::Register(methods);
    settings.ip = "127.0.0.1";
    settings.port = 0;
    server = std::make_unique<rest::Server>(settings, methods, sessions);
    server->Start();
    return *server;
  }

  // Ends the program at once with the benchmark's exit status, after what was printed is out and
  // the scratch folder is gone: for a stop, which must not wait for the server's calls still
  // running or for an orderly shutdown.
  [[noreturn]] void TerminarYa() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::error_code ec;
    std::filesystem::remove_all(tmp.path(), ec);
    ::_exit(Salida());
  }

  ~InstalacionBench() {
    server.reset();
    module.reset();
    db::ConnectionPool::Shared().Clear();
  }

  testing_support::TempFolder tmp;
  std::unique_ptr<testing_support::TestDatabase> system;
  std::unique_ptr<testing_support::TestDatabase> working;
  testing_support::RecordingServiceControl control;
  rest::SessionManager sessions;
  std::unique_ptr<TMesavantServerData> module;
  rest::MethodTable methods{"TMesavantServerMethods"};
  std::unique_ptr<rest::Server> server;
};

}  // namespace bench_support
