// Connection and login over a real socket: the device registry, the database list, the login
// with its version check and credentials, the user bound to the session, the rebuilding of a
// lost session, the probes and the load test.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "api/cliente_dispositivo.h"
#include "platform/db/pool.h"
#include "platform/db/query.h"
#include "service/service_health.h"
#include "support/leer_fichero.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;
using testing_support::Schema;
using testing_support::TestDatabase;
using testing_support::LeerFichero;

namespace {

// Tests drive the service with JSON posts from a simulated device and then compare the reply with
// what the server kept: its sessions, the registry file, the stops asked of the service control
// and the log. A client carries one HTTP session through its calls, so reusing it continues a
// session, while a new Cliente() starts with nothing bound. The fixture's databases are changed by
// direct SQL, without the service being told. A session counts as logged in once it holds
// FIELD_BD, which is why that key is checked after logins, refusals and rebuilds.
class Conexion : public ServidorPrueba {};

TEST_F(Conexion, ConnectionDataRegistersTheDeviceAndListsTheDatabases) {
  ClienteDispositivo tablet = Cliente();
  auto r = tablet.Post("GetDatosConexion",
                       R"([{"id":"tab1","marca":"Quelvo","mod":"QH-4","ip":"10.0.0.5","alias":"Barra 1"},""])");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto& reply = r.result()[0];
  ASSERT_TRUE(reply.HasMember("VERSION"));
  EXPECT_EQ(std::string(reply["VERSION"]["fecha"].GetString()).size(), 16u);
  EXPECT_STREQ(reply["VERSION"]["urlActualizacion"].GetString(), "");
  EXPECT_EQ(reply["VERSION"]["major"].GetInt(), data->OwnVersion.Major);
  ASSERT_EQ(reply["CONEXIONES"].Size(), 1u);
  EXPECT_EQ(reply["CONEXIONES"][0]["id"].GetInt(), 1);
  EXPECT_STREQ(reply["CONEXIONES"][0]["descripcion"].GetString(), "Casa Demo");
  EXPECT_EQ(r.error(), "");
  // A call that opened the system database leaves the count at zero. The next test points the path
  // at a missing file to reach the limit.
  EXPECT_EQ(data->ConnectionAttempts.load(), 0);

  // The registry is read back from its file, so this also requires the device to be on disk by the
  // time the reply arrives.
  rapidjson::Document registro;
  registro.Parse(LeerFichero(registryFile()).c_str());
  ASSERT_TRUE(registro.IsArray());
  ASSERT_EQ(registro.Size(), 1u);
  EXPECT_STREQ(registro[0]["id"].GetString(), "tab1");
  EXPECT_STREQ(registro[0]["alias"].GetString(), "Barra 1");
  // The device has not logged in yet, so its entry has no database.
  EXPECT_STREQ(registro[0]["bd"].GetString(), "");

  // Without "id" the device gets its data and the registry stays as it was.
  auto sinId = Cliente().Post("GetDatosConexion", R"([{"marca":"Quelvo"},""])");
  EXPECT_EQ(sinId.result()[0]["CONEXIONES"].Size(), 1u);
  // Parsing into the same document replaces the earlier tree, so the size below is that of the
  // file as it stands after the second call.
  registro.Parse(LeerFichero(registryFile()).c_str());
  EXPECT_EQ(registro.Size(), 1u);
}

TEST_F(Conexion, WithoutSystemDatabaseTheDeviceIsToldAndTheServiceRestarts) {
  // The path is changed on the running service's own data, so the next call already fails to open
  // the database. The folder exists and the file does not.
  data->SystemDBPath = (dbFolder() / "no_existe").string();
  // Three calls get the plain error. The fourth passes the limit and is answered with the restart
  // text instead.
  for (int i = 0; i < 3; ++i) {
    auto r = Cliente().Post("GetDatosConexion", R"([{"id":"tab1"},""])");
    EXPECT_EQ(r.error(), "Error abriendo base de datos de sistema. Intente reiniciar el servicio de Mesavant Server.");
    EXPECT_FALSE(r.result()[0].HasMember("CONEXIONES"));
  }
  auto cuarta = Cliente().Post("GetDatosConexion", R"([{"id":"tab1"},""])");
  EXPECT_STREQ(cuarta.result()[0]["-"].GetString(), "-");
  EXPECT_EQ(cuarta.error(), "El servicio se está reiniciando. Vuelva a intentarlo.");
  EXPECT_EQ(control.actions().size(), 4u);  // every stop went through the service control
  EXPECT_TRUE(LogHas("Superado límite de intentos de conexión.  Reiniciando servicio."));

  // Anyone may call this: past one escalation through the five stop methods within the hour, the
  // calls stop nothing more, and say so in the log.
  for (int i = 0; i < 6; ++i) Cliente().Post("GetDatosConexion", R"([{"id":"tab1"},""])");
  // Six more calls raise the count from 4 to 5 and no further: ten calls in all, five actions.
  EXPECT_EQ(control.actions().size(), 5u);
  EXPECT_TRUE(LogHas("Parada del servicio no realizada"));
}

// The words of a runtime error arrive here as the value of FIELD_BD. The failed integer conversion
// quotes them in its own error text, so a health count that went by matching texts would rise, and
// a caller without a login could bring the service down.
TEST_F(Conexion, ErrorTextsSentByAnAnonymousCallerStopNothing) {
  for (int i = 0; i < 5; ++i) {
    auto r = Cliente().Post("LoginJSON", R"([{"FIELD_BD":"access violation","FIELD_LOGIN":"x","FIELD_PASS":"y"},""])");
    EXPECT_FALSE(r.result()[0].GetBool());
    EXPECT_EQ(r.error(), "'access violation' no es un valor entero válido");
  }
  // Five such errors must leave the runtime error count at zero, not merely below the level that
  // triggers a stop.
  EXPECT_EQ(data->Health().runtimeErrorCount(), 0);
  EXPECT_TRUE(control.actions().empty());
}

TEST_F(Conexion, LoginChecksTheCredentialsOfTheChosenDatabase) {
  // Rows run in order against one service, and failures are remembered per device and login. Keep
  // the accepted row of a login ahead of its refused ones: after three wrong passwords from tab1
  // even the right one is turned away, as RepeatedWrongPasswordsSlowTheDeviceDown shows.
  struct Case {
    std::string login;
    bool result;
    std::string error;
  } cases[] = {
      {Login("ana", "ana1", "tab1"), true, ""},
      {Login("ana", "mala", "tab1"), false, "Usuario o contraseña incorrecta"},
      {Login("pedro", "pedro4", "tab1"), false, "Usuario o contraseña incorrecta"},  // left the restaurant
      {Login("zorel", "admin", "tab1"), true, ""},
      // The user tables ignore blanks at the end when they compare; a login does not.
      {Login("ana", "ana1 ", "tab1"), false, "Usuario o contraseña incorrecta"},
      {Login("ana ", "ana1", "tab1"), false, "Usuario o contraseña incorrecta"},
      {Login("zorel", "admin  ", "tab1"), false, "Usuario o contraseña incorrecta"},
      // Longer than the tables hold: wrong credentials, with no database text in the answer.
      {Login(std::string(100, 'a'), "x", "tab1"), false, "Usuario o contraseña incorrecta"},
      {Login("marta", std::string(100, 'a'), "tab1"), false, "Usuario o contraseña incorrecta"},
      {R"({"FIELD_BD":99,"FIELD_LOGIN":"ana","FIELD_PASS":"ana1"})", false, "Error conectando con la base de datos"},
      {R"({"FIELD_BD":1,"FIELD_LOGIN":"ana"})", false, "Falta el campo FIELD_PASS"},
  };
  for (const Case& c : cases) {
    // Each row gets its own client. With a shared one, the FIELD_BD left by an accepted login
    // would still be in the session when the next refusal is checked.
    ClienteDispositivo tablet = Cliente();
    auto r = tablet.Post("LoginJSON", "[" + c.login + ",\"\"]");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.result()[0].GetBool(), c.result) << c.login;
    EXPECT_EQ(r.error(), c.error) << c.login;
    // A refused login still leaves a session behind, so the session must be found in each row;
    // what tells the outcomes apart is whether it holds FIELD_BD.
    const auto s = sessions.Find(tablet.session());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Has("FIELD_BD"), c.result) << c.login;
  }
  EXPECT_TRUE(LogHas("Login correcto"));
  EXPECT_TRUE(LogHas("Error haciendo login: Usuario o contraseña incorrecta"));
  EXPECT_TRUE(LogHas("Error conectando con la base de datos con id 99"));
  // The search works because the passwords differ from the logins: "ana" may appear in a line,
  // "ana1" may not. A new user whose password is part of a login or of a log text would break it.
  for (const std::string& l : LogLines()) {
    EXPECT_EQ(l.find("ana1"), std::string::npos) << l;  // no password in the log
    EXPECT_EQ(l.find("admin"), std::string::npos) << l;
  }
}

TEST_F(Conexion, LoginWithPinWhenTheDatabaseSaysSo) {
  // With this setting FIELD_PASS carries the PIN. It replaces the password rather than adding to
  // it: 1111 enters and ana1, valid in the other tests, is refused.
  working->Exec("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Seguridad', 'UsarIdPIN', 'TRUE');");
  EXPECT_TRUE(Cliente().Post("LoginJSON", "[" + Login("ana", "1111", "tab1") + ",\"\"]").result()[0].GetBool());
  EXPECT_FALSE(Cliente().Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
}

TEST_F(Conexion, DatabaseBelowTheMinimumVersionIsRefused) {
  working->Exec("UPDATE APP_VERSION SET V_MAYOR = 9, V_MENOR = 0, V_RELEASE = 5, V_COMPILACION = 999;");
  ClienteDispositivo tablet = Cliente();
  auto r = tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]");
  EXPECT_FALSE(r.result()[0].GetBool());
  EXPECT_EQ(r.error(),
            "La base de datos está en la versión 9.0.5.999 y el Mesav@nt requiere la versión 9.0.6.0.  Debe "
            "actualizar la base de datos entrando a ella desde un Cart@va actualizado.");
  // The credentials were right, yet the version refusal must leave the session unbound, or later
  // calls would work on a database that is too old.
  EXPECT_FALSE(sessions.Find(tablet.session())->Has("FIELD_BD"));

  working->Exec("UPDATE APP_VERSION SET V_RELEASE = 6, V_COMPILACION = 0;");  // equal versions pass
  EXPECT_TRUE(Cliente().Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
}

TEST_F(Conexion, CallsMustNameTheUserOfTheirSession) {
  ClienteDispositivo tablet = Cliente();
  ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  // Calls after the login name the user but send an empty password; the session made by the login
  // is what vouches for them.
  auto propia = tablet.Post("GetTurnosJSON", "[" + Login("ana", "", "tab1") + ",\"13/12/2026\",\"\"]");
  EXPECT_EQ(propia.error(), "");
  // luis is a real user of this database, so the refusal comes from the mismatch with the session
  // and not from an unknown name.
  auto ajena = tablet.Post("GetTurnosJSON", "[" + Login("luis", "", "tab1") + ",\"13/12/2026\",\"\"]");
  EXPECT_EQ(ajena.error(), "El usuario luis no es el de esta sesión. Vuelva a hacer login desde Mesavant.");
  EXPECT_EQ(ajena.result()[0].Size(), 0u);
  EXPECT_TRUE(LogHas("Llamada rechazada: el usuario \"luis\" no es el usuario con el que se hizo login en esta sesión."));
}

TEST_F(Conexion, LostSessionIsRebuiltOnlyForADeviceThatLoggedInAsThatUser) {
  ClienteDispositivo tablet = Cliente();
  ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  sessions.Close(tablet.session());  // the session ended (idle for an hour, or a restart)

  // One row repeats the device and user that logged in; the other two change one of them each.
  // This shows that the device alone or the user alone is not enough.
  struct Case {
    std::string login;
    std::string error;
  } cases[] = {
      {Login("ana", "", "tab1"), ""},
      {Login("ana", "", "tab9"), "No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant."},
      {Login("luis", "", "tab1"), "No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant."},
  };
  for (const Case& c : cases) {
    ClienteDispositivo otra = Cliente();  // a new HTTP session, nothing in it
    auto r = otra.Post("GetCajasJSON", "[" + c.login + ",\"13/12/2026\",\"\"]");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.error(), c.error) << c.login;
    // The expected error doubles as the expected state: a rebuilt session holds FIELD_BD, a
    // refused one stays without it.
    EXPECT_EQ(sessions.Find(otra.session())->Has("FIELD_BD"), c.error.empty()) << c.login;
  }
  // Three calls, one recovery: the count would catch a refused row that had rebuilt its session
  // before answering.
  EXPECT_EQ(LogCount("Se ha recuperado la sesión correctamente."), 1);
  EXPECT_TRUE(LogHas("Sesión no recuperada: el dispositivo \"tab9\""));
}

TEST_F(Conexion, ARecordedLoginRebuildsASessionOnlyOnItsOwnDatabase) {
  // A second restaurant where nobody called luis works.
  TestDatabase otra(Schema::Working, dbFolder(), "OTRA.FDB");
  // The new file becomes database 2 in the list. The login below is made on database 1, so the
  // record for tabL and luis belongs to that one.
  systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (2, "
                 "'Otra', '0.0.0.0', 3050, '" + otra.path() + "', 0, 2);");
  ClienteDispositivo tablet = Cliente();
  ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("luis", "luis2", "tabL") + ",\"\"]").result()[0].GetBool());
  sessions.Close(tablet.session());

  ClienteDispositivo otraBD = Cliente();
  auto r = otraBD.Post("GetCajasJSON", R"([{"FIELD_BD":2,"FIELD_LOGIN":"luis","id":"tabL"},"13/12/2026",""])");
  EXPECT_EQ(r.error(), "No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant.");
  EXPECT_FALSE(sessions.Find(otraBD.session())->Has("FIELD_BD"));
  // The same session tries again through a call that opens a shift, so a first refusal must not
  // have left anything that lets the second one in.
  auto turno = otraBD.Post("AbrirTurno", R"([{"FIELD_BD":2,"FIELD_LOGIN":"luis","id":"tabL"},{},"",""])");
  EXPECT_EQ(turno.error(0), "No se ha podido recuperar la sesión. Vuelva a hacer login desde Mesavant.");
  EXPECT_TRUE(LogHas("no ha hecho login antes como \"luis\" en la base de datos 2."));

  // The control case: the same device and user are accepted on database 1. The refusals above
  // therefore came from the database and not from a missing record.
  ClienteDispositivo propia = Cliente();
  auto bien = propia.Post("GetCajasJSON", R"([{"FIELD_BD":1,"FIELD_LOGIN":"luis","id":"tabL"},"13/12/2026",""])");
  EXPECT_EQ(bien.error(), "");
  EXPECT_EQ(sessions.Find(propia.session())->Get("FIELD_BD"), "1");
}

// The till product changes these while the service runs; the next login of the same device, on
// the same HTTP session and the same pooled attachments, must write them as they stand now.
TEST_F(Conexion, ALoginReadsWhatTheTillChangedSinceThePreviousLogin) {
  // The ticket printer is found in two steps: the ini names the code TK, and the IMPRESORA row
  // with that code gives the system printer. The last case changes only the row.
  std::ofstream(dataFolder() / ("0" + product + ".ini")) << "[Impresoras]\nCodigoImpTickets=TK\n";
  working->Exec("INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA) VALUES ('TK', 'Tickets', 'barra');");
  // Each row names a change, the database its SQL runs on, and the session key with its value
  // before and after. The database pointers are borrowed from the fixture.
  struct Case {
    const char* cambio;
    TestDatabase* base;
    std::string sql;
    const char* clave;
    const char* antes;
    const char* despues;
  } cases[] = {
      {"the connection's name", systemDB.get(), "UPDATE CONEXIONBD SET DESCRIPCION = 'Casa Nueva' WHERE ID = 1;",
       "FIELD_BD_NAME", "Casa Demo", "Casa Nueva"},
      {"a setting of the system database", systemDB.get(),
       "UPDATE OR INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Varios', 'MaxCantidad', '50');",
       "MAX_CANTIDAD", "0", "50"},
      {"a setting of the working database", working.get(),
       "UPDATE OR INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('General', 'NDecimales', '3');",
       "NUM_DECIMALES", "2", "3"},
      {"the ticket printer", working.get(), "UPDATE IMPRESORA SET IMPSISTEMA = 'cocina' WHERE CODIMPRE_ = 'TK';",
       "IMPRESORA_TICKETS", "barra", "cocina"},
  };
  ClienteDispositivo tablet = Cliente();
  // Logs in again and reads the key from the same session, so a value can change only if that
  // login rewrote it. It uses EXPECT because a gtest ASSERT cannot return from a function that
  // yields a value.
  auto clave = [&](const char* nombre) {
    EXPECT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
    return sessions.Find(tablet.session())->Get(nombre);
  };
  for (const Case& c : cases) {
    // This first login matters beyond its check: it gives the service the chance to keep the old
    // value, which the login after the SQL must not repeat.
    EXPECT_EQ(clave(c.clave), c.antes) << c.cambio;
    c.base->Exec(c.sql);
    EXPECT_EQ(clave(c.clave), c.despues) << c.cambio;
  }
}

// Two restaurants on one service, with their own settings and printers: whichever database a
// device logged in on before, and whatever the other devices did meanwhile, a login writes the
// values of the database it chose.
TEST_F(Conexion, ALoginWritesTheSettingsOfItsOwnDatabaseOnly) {
  TestDatabase otra(Schema::Working, dbFolder(), "OTRA.FDB");
  // The demo data gives the second database the same users, so ana can log in on both and only the
  // settings and printers differ.
  otra.Exec(testing_support::SchemaFile("demo/working.sql"));
  systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (2, "
                 "'Otra', '0.0.0.0', 3050, '" + otra.path() + "', 0, 2);");
  std::ofstream(dataFolder() / ("0" + product + ".ini")) << "[Impresoras]\nCodigoImpTickets=TK\n";
  working->Exec("INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA) VALUES ('TK', 'Tickets', 'barra');");
  otra.Exec("INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA) VALUES ('TK', 'Tickets', 'terraza');");
  otra.Exec("UPDATE OR INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('General', 'NDecimales', '0');");
  // Indexed by database id. Ids start at 1, so entry 0 is an empty filler that is not read.
  struct Esperado {
    const char* nombre;
    const char* decimales;
    const char* impresora;
  } const bases[] = {{}, {"Casa Demo", "2", "barra"}, {"Otra", "0", "terraza"}};

  ClienteDispositivo tablets[] = {Cliente(), Cliente()};
  // Read by column, tablet 0 visits 1, 2, 2, 1 and tablet 1 visits 2, 1, 2, 1. The rounds thus
  // cover a switch, a stay, both tablets apart and both on the same database.
  const int rondas[][2] = {{1, 2}, {2, 1}, {2, 2}, {1, 1}};  // the database of each tablet, round by round
  for (const auto& ronda : rondas)
    for (int t = 0; t < 2; ++t) {
      const int bd = ronda[t];
      const std::string login = R"({"FIELD_BD":)" + std::to_string(bd) +
                                R"(,"FIELD_LOGIN":"ana","FIELD_PASS":"ana1","id":"tab)" + std::to_string(t) + R"("})";
      ASSERT_TRUE(tablets[t].Post("LoginJSON", "[" + login + ",\"\"]").result()[0].GetBool()) << bd;
      const auto s = sessions.Find(tablets[t].session());
      EXPECT_EQ(s->Get("FIELD_BD"), std::to_string(bd));
      EXPECT_EQ(s->Get("FIELD_BD_NAME"), bases[bd].nombre);
      EXPECT_EQ(s->Get("NUM_DECIMALES"), bases[bd].decimales) << "tablet " << t << " on database " << bd;
      EXPECT_EQ(s->Get("IMPRESORA_TICKETS"), bases[bd].impresora) << "tablet " << t << " on database " << bd;
    }
}

TEST_F(Conexion, DatabaseDetailGoesToTheLogNotToTheDevice) {
  ClienteDispositivo tablet = Cliente();
  // The login comes before the column is renamed, so the failure belongs to the call under test.
  ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  working->Exec("ALTER TABLE CAJA ALTER COLUMN NOMBRE TO NOMBRE_VIEJO;");
  db::ConnectionPool::Shared().Clear();  // attachments that still know the old column go
  auto r = tablet.Post("GetCajasJSON", "[" + Login("ana", "", "tab1") + ",\"13/12/2026\",\"\"]");
  EXPECT_EQ(r.error(), "Se ha producido un error en la base de datos. Vuelva a intentarlo.");
  // The whole body is searched, not just the error text, so a statement leaking through another
  // field would show too.
  EXPECT_EQ(r.body.find("SELECT"), std::string::npos) << r.body;
  EXPECT_TRUE(LogHas("Error enviando cajas: Dynamic SQL Error"));
}

TEST_F(Conexion, RepeatedWrongPasswordsSlowTheDeviceDown) {
  // Each attempt uses a new client and a different wrong password, so the failures add up by
  // device id and login, not by HTTP session or repeated text.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Cliente().Post("LoginJSON", "[" + Login("ana", "mala" + std::to_string(i), "tab1") + ",\"\"]").error(),
              "Usuario o contraseña incorrecta");
  // Right after the third failure even the right password is not looked at.
  auto r = Cliente().Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]");
  EXPECT_FALSE(r.result()[0].GetBool());
  // The answer is the same as for a wrong password, so the device cannot tell that the check was
  // skipped; only the log says so. The test relies on the fourth call arriving while the wait
  // still runs.
  EXPECT_EQ(r.error(), "Usuario o contraseña incorrecta");
  EXPECT_TRUE(LogHas("no comprobado: demasiado pronto tras un intento fallido"));
  // Another login from the same device is not held back.
  EXPECT_TRUE(Cliente().Post("LoginJSON", "[" + Login("luis", "luis2", "tab1") + ",\"\"]").result()[0].GetBool());
}

TEST_F(Conexion, ProbesAndObsoleteEntries) {
  ClienteDispositivo consola = Cliente();
  EXPECT_TRUE(consola.Post("online", "[]").result()[0].GetBool());
  EXPECT_TRUE(consola.Post("NotificationTest", "[]").result()[0].GetBool());
  consola.Post("conectado", "[]");
  EXPECT_TRUE(LogHas("Debe actualizar las tablets a la última versión."));
  const std::string actualizar =
      "Debe actualizar la aplicación Mesavant de este dispositivo para poder conectarse al servidor.";
  // The old entry points still answer, so an outdated tablet is told to update instead of meeting
  // an unknown call.
  EXPECT_EQ(consola.Post("GetBaseDatosActual", "[\"\"]").error(), actualizar);
  EXPECT_EQ(consola.Post("GetBaseDatosJSON", "[{},\"\"]").error(), actualizar);
}

TEST_F(Conexion, StressTestLogsEveryHundredAndIsBounded) {
  auto r = Cliente().Post("StressTest", "[250]");
  EXPECT_TRUE(r.result()[0].GetBool());
  EXPECT_TRUE(LogHas("Iniciando test de estress con 250 iteraciones"));
  EXPECT_EQ(LogCount("Iter 99991"), 3);
  EXPECT_TRUE(LogHas("Iter 200"));
  EXPECT_TRUE(Cliente().Post("StressTest", "[-4]").result()[0].GetBool());
  // Two thousand million still fits a 32-bit integer, so this reaches the limit itself and not a
  // parsing error. Without the limit the call would hold the test up.
  EXPECT_TRUE(Cliente().Post("StressTest", "[2000000000]").result()[0].GetBool());
  EXPECT_TRUE(LogHas("Iteraciones limitadas a 1000"));
}

TEST_F(Conexion, TwentyDevicesLogInAndCallAtOnce) {
  // One shift on the date the devices ask for, so each GetTurnosJSON must return exactly one row.
  working->Exec(
      "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA) "
      "VALUES (1, 1, '2026-12-13', '001', 1, '0001');");
  std::vector<std::thread> devices;
  // Atomic because the device threads add to it at the same time.
  std::atomic<int> ok{0};
  const char* users[][2] = {{"ana", "ana1"}, {"luis", "luis2"}, {"marta", "marta3"}};
  for (int i = 0; i < 20; ++i)
    devices.emplace_back([&, i] {
      ClienteDispositivo t = Cliente();
      const std::string id = "tab" + std::to_string(i);
      // The three users are shared out in turn: ana and luis get seven devices each, marta six.
      // The same login is thus in use on several devices at once.
      const auto& u = users[i % 3];
      auto c = t.Post("GetDatosConexion", R"([{"id":")" + id + R"("},""])");
      // The waiters are asked for before the login, with an empty user, and the list must already
      // have its four entries.
      auto v = t.Post("GetVendedoresJSON", R"([{"FIELD_BD":1,"FIELD_LOGIN":""},""])");
      auto l = t.Post("LoginJSON", "[" + Login(u[0], u[1], id) + ",\"\"]");
      auto s = t.Post("GetTurnosJSON", "[" + Login(u[0], "", id) + ",\"13/12/2026\",\"\"]");
      if (c.error() == "" && v.result()[0].Size() == 4 && l.result()[0].GetBool() && s.error() == "" &&
          s.result()[0].Size() == 1)
        ++ok;
      else
        ADD_FAILURE() << c.body << "\n" << v.body << "\n" << l.body << "\n" << s.body;
    });
  // Joining comes first, so that the counter and the registry file are read after the last write.
  for (auto& d : devices) d.join();
  EXPECT_EQ(ok.load(), 20);
  rapidjson::Document registro;
  registro.Parse(LeerFichero(registryFile()).c_str());
  // Twenty different ids must give twenty entries. If two devices registering together overwrote
  // each other's change, the file would hold fewer.
  EXPECT_EQ(registro.Size(), 20u);
}

}  // namespace
