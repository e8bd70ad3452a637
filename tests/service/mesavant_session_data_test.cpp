// The per-call session container and the login session store on the demo restaurant: choosing
// and opening the working database, the keys written at login, the operation log, the device
// registry and the pool the attachments come from.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "foundation/conexion_bd.h"
#include "foundation/config_file.h"
#include "platform/db/error.h"
#include "platform/db/pool.h"
#include "platform/db/query.h"
#include "platform/memory_budget.h"
#include "platform/rest/session.h"
#include "service/device_registry.h"
#include "service/instalacion_prueba.h"
#include "service/mesavant_session_data.h"
#include "tills/caja.h"
#include "support/leer_fichero.h"

using testing_support::InstalacionPrueba;
using testing_support::LeerFichero;

namespace {

// The parse result is not checked here: text that is not JSON gives a null document, so a test
// that doubts its input asks IsArray before Size. Strings are copied into the document, which may
// outlive `text`.
rapidjson::Document JsonSesion(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  return d;
}

// Adds one login session to the installation, built by hand and not taken from `sessions`. It
// counts as the current session only while a test holds a ScopedCurrentSession on it; containers
// made outside such a scope see no session at all.
class SessionData : public InstalacionPrueba {
 protected:
  rest::Session session{"s1"};
};

// A container with no session can be built and asked without harm: the query accessors throw
// db::Error with a text for the user, while the ticket and kitchen format getters answer zero or
// empty instead of throwing.
TEST_F(SessionData, WithoutDatabaseEveryAccessorFailsCleanly) {
  TMesavantSessionData sesion;  // no HTTP session, no login object
  EXPECT_FALSE(sesion.Connected());
  EXPECT_EQ(sesion.DSSession, nullptr);
  EXPECT_THROW(sesion.Query(), db::Error);
  EXPECT_THROW(sesion.SQLAux(), db::Error);
  try {
    sesion.QueryTPV();
  } catch (const db::Error& e) {
    EXPECT_STREQ(e.what(), "No hay conexión con la base de datos de trabajo.");
  }
  EXPECT_EQ(sesion.GetCopiasTicket("1"), 0);
  EXPECT_EQ(sesion.GetFormatoComanda("1"), "");
  EXPECT_EQ(sesion.StressText, "9999");
}

// The place belongs to the call, not to the container: the count goes to 1 with the first
// container, stays at 1 with the nested one, and is back at 0 once both are gone. Counting the
// nested one too would make a single call take two places.
TEST_F(SessionData, AContainerHoldsAPlaceOfTheDatabaseCallsWhileItLives) {
  rest::ScopedCurrentSession current(&session);
  {
    TMesavantSessionData container;
    EXPECT_EQ(data->PlazasBD().ocupadas(), 1);
    TMesavantSessionData inside;  // made within the same call
    EXPECT_EQ(data->PlazasBD().ocupadas(), 1);
  }
  EXPECT_EQ(data->PlazasBD().ocupadas(), 0);
}

// The attempts count lives in the shared data module, so a container that merely comes and goes is
// enough to take it from 3 back to 0; no database has to be opened.
TEST_F(SessionData, ContainerResetsTheConnectionAttempts) {
  data->ConnectionAttempts = 3;
  { TMesavantSessionData sesion; }
  EXPECT_EQ(data->ConnectionAttempts.load(), 0);
}

TEST_F(SessionData, LoginWritesTheSessionKeysOfTheChosenDatabase) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  // A returned entry only says that the database is listed, not that it opened, which is why
  // Connected() is asserted separately before the keys are written.
  std::unique_ptr<TConexionBD> entrada = sesion.setMesavantBD(1, true);
  ASSERT_TRUE(entrada);
  ASSERT_TRUE(sesion.Connected());
  sesion.setSessionBD(*entrada);
  EXPECT_EQ(session.Get("FIELD_BD"), "1");
  EXPECT_EQ(session.Get("FIELD_BD_NAME"), "Casa Demo");
  EXPECT_EQ(session.Get("FIELD_BD_CONFIG"), "0");
  EXPECT_EQ(session.Get("FIELD_BD_IP"), "0.0.0.0");  // stored without its blanks
  EXPECT_EQ(session.Get("FIELD_BD_PORT"), "3050");
  EXPECT_EQ(session.Get("FIELD_BD_PATH"), working->path());
  EXPECT_EQ(session.Get("CLIENTE_CONTADO"), "1");
  EXPECT_EQ(session.Get("IVA_INCLUIDO"), "S");
  EXPECT_EQ(session.Get("NUM_DECIMALES"), "2");
  EXPECT_EQ(session.Get("MAX_CANTIDAD"), "0");
  EXPECT_EQ(session.Get("HORA_FINAL_TS"), "00:00:00");
  EXPECT_EQ(session.Get("CAJA"), "1");
  EXPECT_EQ(session.Get("CAJA_PRINCIPAL"), "N");
  EXPECT_EQ(session.Get("PEDIR_TARIFA"), session.Get("PEDIR_TARIFA_LIBRE"));
  // No ticket printer configured.
  EXPECT_EQ(session.Get("IMPRESORA_TICKETS"), "");
  EXPECT_EQ(session.Get("FORMATO_TICKET"), "");
  EXPECT_EQ(session.Get("FORMATO_BORRADOR"), "");
  EXPECT_EQ(session.Get("COPIAS_TICKET"), "0");
  EXPECT_EQ(session.Get("POSARIN_ACTIVADO"), "N");
  EXPECT_FALSE(session.Has("POSARIN_IP"));
  EXPECT_EQ(session.Get("LOG_ENABLED"), "S");
  EXPECT_EQ(session.Get("LOG_OPER"), "INS,UPD");
  EXPECT_EQ(session.Get("LOG_OBJ"), "TURNO,TICKET");
  EXPECT_EQ(session.Get("USAR_PIN"), "N");
  // For these two only their presence is checked, not what they hold.
  EXPECT_TRUE(session.Has("VOSTREL_API_KEY"));
  EXPECT_TRUE(session.Has("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI"));
  // The 47 rows with one key written twice, plus nothing of the hotel.
  EXPECT_EQ(session.Items().size(), 42u);

  // Clearing is not a full wipe: the chosen database's id and name go, while its path stays in the
  // session.
  sesion.ClearSessionBD();
  EXPECT_FALSE(session.Has("FIELD_BD"));
  EXPECT_FALSE(session.Has("FIELD_BD_NAME"));
  EXPECT_TRUE(session.Has("FIELD_BD_PATH"));
}

// The option alone does not turn the charges on. With it set to TRUE and no suitable hotel
// version, the login still writes N, leaves the hotel's address out of the session and logs the
// reason once.
TEST_F(SessionData, HotelChargesOfAnOldHotelProductStayOff) {
  working->Exec(
      "INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('Posarin', 'CargosHotel_Activos', 'TRUE');");
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  auto entrada = sesion.setMesavantBD(1, true);
  ASSERT_TRUE(entrada);
  sesion.setSessionBD(*entrada);
  EXPECT_EQ(session.Get("POSARIN_ACTIVADO"), "N");
  EXPECT_FALSE(session.Has("POSARIN_IP"));
  EXPECT_EQ(LogCount("Los cargos a Posarin son compatibles con Posarin v5 y superiores"), 1);
}

// The keys must be in the session before the container is made, since its constructor is what
// opens the database: setMesavantBD is not called here. Dropping the system database first proves
// that the path comes from the session.
TEST_F(SessionData, LaterCallsOpenTheDatabaseFromTheSessionAlone) {
  rest::ScopedCurrentSession scope(&session);
  session.Put("FIELD_BD", "1");
  session.Put("FIELD_BD_IP", "");
  session.Put("FIELD_BD_PORT", "3050");
  session.Put("FIELD_BD_PATH", working->path());
  systemDB.reset();  // the system database is not needed
  TMesavantSessionData sesion;
  EXPECT_TRUE(sesion.Connected());
  EXPECT_EQ(sesion.DatabaseName(), working->path());
}

// An id that is not listed is an ordinary answer, a null entry with no log line, unlike a listed
// database that fails to open, which is logged and still returns its entry.
TEST_F(SessionData, UnknownDatabaseGivesNothingAndLogsNothing) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  EXPECT_FALSE(sesion.setMesavantBD(99, true));
  EXPECT_FALSE(sesion.Connected());
  EXPECT_FALSE(LogHas("Error en setMesavantBD"));
}

// The failure to open does not leave setMesavantBD as an exception. The container keeps the reason
// and gives it again later: CheckDBVersion logs it, and Query throws it as its message.
TEST_F(SessionData, UnreachableDatabaseIsLoggedAndTheEntryStillReturned) {
  systemDB->Exec("UPDATE CONEXIONBD SET PATH = '" + (dbFolder() / "NO_EXISTE.FDB").string() + "';");
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  EXPECT_TRUE(sesion.setMesavantBD(1, true));
  EXPECT_FALSE(sesion.Connected());
  EXPECT_TRUE(LogHas("Error en setMesavantBD "));
  sesion.CheckDBVersion();  // no database: both taken as 7.0.0.0
  EXPECT_EQ(sesion.BDVersion.ToString(), "7.0.0.0");
  EXPECT_EQ(sesion.MinVersion.ToString(), "7.0.0.0");
  // The device reads which database and why, in its user's words.
  const std::string motivo = "No se puede abrir la base de datos Casa Demo (" + (dbFolder() / "NO_EXISTE.FDB").string() +
                             "): no existe el fichero.";
  EXPECT_TRUE(LogHas("Error recuperando versiones de bds " + motivo));
  try {
    sesion.Query();
    // Reached only if Query() returns; without it a call that did not throw would pass the test
    // unnoticed.
    ADD_FAILURE() << "a query without its database";
  } catch (const db::Error& e) {
    EXPECT_EQ(e.what(), motivo);
  }
}

TEST_F(SessionData, VersionOfTheDatabaseAndTheMinimum) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  ASSERT_TRUE(sesion.setMesavantBD(1, true));
  sesion.CheckDBVersion();
  EXPECT_EQ(sesion.BDVersion.ToString(), "9.1.0.0");
  EXPECT_EQ(sesion.MinVersion.ToString(), "9.0.6.0");
}

TEST_F(SessionData, UncommittedWorkIsRolledBackAndTheAttachmentReused) {
  rest::ScopedCurrentSession scope(&session);
  {
    TMesavantSessionData sesion;
    ASSERT_TRUE(sesion.setMesavantBD(1, true));
    sesion.SQL().SetSql("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('002', 'Sin confirmar')");
    sesion.SQL().ExecQuery();
  }
  // The inner scope has to end first: the container's destructor undoes the insert and hands the
  // attachment back. The idle count of 1 shows that unfinished work does not cost the pool its
  // attachment.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ALMACEN WHERE ALMACEN_ = '002'"), "0");
  EXPECT_EQ(db::ConnectionPool::Shared().IdleCount(working->path()), 1u);
  {
    TMesavantSessionData sesion;
    ASSERT_TRUE(sesion.setMesavantBD(1, true));
    EXPECT_EQ(db::ConnectionPool::Shared().IdleCount(working->path()), 0u);  // taken again
  }
}

// An attachment whose call built a large document is detached, not kept idle: the engine would
// keep what that read took for as long as the attachment lives. A call of usual documents keeps it.
TEST_F(SessionData, AnAttachmentThatServedALargeDocumentIsNotKept) {
  rest::ScopedCurrentSession scope(&session);
  // The shared pool lives as long as the process, so it is emptied for the counts to start from
  // zero.
  db::ConnectionPool::Shared().Clear();
  // The limit itself still counts as small. The first turn reserves exactly kSmallShare and leaves
  // one idle attachment; the second takes that same one, reserves a byte more, and the pool ends
  // with none.
  for (const uint64_t share : {MemoryBudget::kSmallShare, MemoryBudget::kSmallShare + 1}) {
    SCOPED_TRACE(share);
    {
      // Declared before the container, so it is destroyed after it: what the call reserved is
      // still on record when the container gives up its attachment.
      const MemoryBudget::Call call;
      TMesavantSessionData sesion;
      ASSERT_TRUE(sesion.setMesavantBD(1, true));
      MemoryBudget::Process().Reserve(share);
    }
    const bool grande = share > MemoryBudget::kSmallShare;
    EXPECT_EQ(db::ConnectionPool::Shared().IdleCount(working->path()), grande ? 0u : 1u);
  }
}

TEST_F(SessionData, ReopeningTheSameDatabaseKeepsTheAttachmentAndUndoesTheWork) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  ASSERT_TRUE(sesion.setMesavantBD(1, false));
  // The address of the database object and the pool's count of attachments made are noted before
  // reopening; both unchanged afterwards mean that nothing was detached and attached again.
  db::Database* primera = &sesion.MesavantDB();
  const uint64_t hechas = db::ConnectionPool::Shared().attached();
  sesion.SQL().SetSql("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('004', 'Antes de reabrir')");
  sesion.SQL().ExecQuery();

  ASSERT_TRUE(sesion.setMesavantBD(1, true));  // as a login does after its container opened it
  EXPECT_EQ(&sesion.MesavantDB(), primera);
  EXPECT_EQ(db::ConnectionPool::Shared().attached(), hechas);
  EXPECT_EQ(db::ConnectionPool::Shared().IdleCount(working->path()), 0u);
  // Read through the same container, whose own transaction would still see its uncommitted row. A
  // count of 0 therefore means that reopening rolled the insert back.
  sesion.Query().SetSql("SELECT COUNT(*) AS N FROM ALMACEN WHERE ALMACEN_ = '004'");
  sesion.Query().Open();
  EXPECT_EQ(sesion.Query().FieldByName("N").AsInteger(), 0);
}

// A call that waits with nothing uncommitted (a kitchen print held back behind another) lets
// other calls have its place and its attachment meanwhile, and works on afterwards as before.
TEST_F(SessionData, AWaitWithNothingUncommittedGivesThePlaceAndTheAttachmentBack) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  ASSERT_TRUE(sesion.setMesavantBD(1, true));
  sesion.CheckDBVersion();  // leaves its read open
  // The settings object holds a pointer to the container's storage, which depends on the
  // attachment. Since the wait gives the attachment up, the pointer is checked again afterwards.
  sesion.Config = std::make_unique<TConfigFile>((dataFolder() / "sin_fichero.ini").string());
  sesion.Config->SetAppStorage(&sesion.DBStorage(), nullptr);
  // Starting values that differ from the expected 0 and 1, so a callback that never runs fails the
  // test.
  int plazas = -1;
  size_t libres = 0;
  // The callback stands for the wait itself. Places in use go from 1 to 0 while it runs and back
  // to 1 on return, and the idle attachments go from 0 to 1 and back to 0. The read left open by
  // CheckDBVersion does not count as uncommitted work.
  sesion.EsperarSinPlaza([&] {
    plazas = data->PlazasBD().ocupadas();
    libres = db::ConnectionPool::Shared().IdleCount(working->path());
  });
  EXPECT_EQ(plazas, 0);
  EXPECT_EQ(libres, 1u);
  EXPECT_EQ(data->PlazasBD().ocupadas(), 1);
  EXPECT_EQ(db::ConnectionPool::Shared().IdleCount(working->path()), 0u);  // taken again
  EXPECT_EQ(sesion.Config->StorageTrabajo, &sesion.DBStorage());
  sesion.SQL().SetSql("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('005', 'Tras la espera')");
  sesion.SQL().ExecQuery();
  sesion.Transaction().Commit();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ALMACEN WHERE ALMACEN_ = '005'"), "1");
}

// The two cases in which nothing is given back: a container nested in another, whose place is not
// its own to release, and one with uncommitted work, which would be lost along with its
// attachment.
TEST_F(SessionData, AWaitKeepsThePlaceOfACallWithWorkToCommitOrInsideAnotherCall) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  ASSERT_TRUE(sesion.setMesavantBD(1, true));
  // Returns the places in use as seen from inside the wait, or -1 if the callback was not run.
  const auto plazasDurante = [&](TMesavantSessionData& s) {
    int plazas = -1;
    s.EsperarSinPlaza([&] { plazas = data->PlazasBD().ocupadas(); });
    return plazas;
  };
  {
    TMesavantSessionData dentro;  // made within the same call: the place is the outer one's
    ASSERT_TRUE(dentro.setMesavantBD(1, true));
    EXPECT_EQ(plazasDurante(dentro), 1);
  }
  sesion.SQL().SetSql("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('006', 'Sin confirmar aun')");
  sesion.SQL().ExecQuery();
  EXPECT_EQ(plazasDurante(sesion), 1);
  sesion.Transaction().Commit();  // the work waited with its transaction
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ALMACEN WHERE ALMACEN_ = '006'"), "1");
}

// The operation log is written in a transaction of its own. Scalar reads on a fresh attachment, so
// it sees the log rows only once committed, and must not see the call's pending insert.
TEST_F(SessionData, OperationLogRowsFollowTheSessionOptions) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  auto entrada = sesion.setMesavantBD(1, true);
  ASSERT_TRUE(entrada);
  sesion.setSessionBD(*entrada);
  // Work of the call, not committed: the operation log must not commit it.
  sesion.SQL().SetSql("INSERT INTO ALMACEN (ALMACEN_, NOMBRE) VALUES ('003', 'Pendiente')");
  sesion.SQL().ExecQuery();

  // Operation and object are looked up without regard to case in the session's lists, INS,UPD and
  // TURNO,TICKET, but the switch must be a capital S. LINTIC and DEL are in neither list. The
  // expected row count thus runs 1, 2, 2, 2, 2.
  struct Case {
    const char* enabled;
    const char* oper;
    const char* obj;
    bool written;
  } cases[] = {
      {"S", "INS", "TURNO", true},  {"S", "ins", "turno", true}, {"s", "INS", "TURNO", false},
      {"S", "INS", "LINTIC", false}, {"S", "DEL", "TURNO", false},
  };
  int esperadas = 0;
  for (const Case& c : cases) {
    session.Put("LOG_ENABLED", c.enabled);
    data->WriteOperationLog("ana", "tab1", c.oper, c.obj, "Abrir turno 3", true, sesion);
    esperadas += c.written;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOG"), std::to_string(esperadas)) << c.enabled << c.oper << c.obj;
  }
  session.Put("LOG_ENABLED", "S");
  // Long values are cut to fit, not refused: the text of 190 + 5 = 195 characters is stored as
  // 150, and the terminal of 60 as 50. The row's code is operation and object joined, UPDTICKET.
  data->WriteOperationLog("ana", std::string(60, 't'), "UPD", "TICKET", std::string(190, 'x') + "ñandú", false, sesion);
  EXPECT_EQ(Scalar("SELECT CHAR_LENGTH(DESCOPER) FROM LOG WHERE CODOPER = 'UPDTICKET'"), "150");
  EXPECT_EQ(Scalar("SELECT CHAR_LENGTH(ID_TERMINAL) FROM LOG WHERE CODOPER = 'UPDTICKET'"), "50");
  EXPECT_EQ(Scalar("SELECT VISIBLE FROM LOG WHERE CODOPER = 'UPDTICKET'"), "0");
  EXPECT_EQ(Scalar("SELECT APP FROM LOG WHERE CODOPER = 'UPDTICKET'"), "KSRV");
  // Checked while the container is still alive, so the 0 comes from the insert being uncommitted
  // and not from the rollback at its end.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ALMACEN WHERE ALMACEN_ = '003'"), "0");
}

TEST_F(SessionData, DeviceRegistryKeepsOneEntryPerDevice) {
  rest::ScopedCurrentSession scope(&session);
  session.Put("FIELD_BD_NAME", "Casa Demo");
  TMesavantSessionData sesion;
  // Data with no id, or with an empty one, does not touch the file.
  sesion.SaveDeviceData(JsonSesion(R"({"marca":"X"})"));
  sesion.SaveDeviceData(JsonSesion(R"({"id":""})"));
  EXPECT_EQ(std::filesystem::file_size(registryFile()), 0u);  // made empty at start-up, untouched
  std::ofstream(registryFile()) << "";  // emptied by the console
  sesion.SaveDeviceData(JsonSesion(R"({"id":"tab1","marca":"Quelvo","mod":"QH-4","ip":"10.0.0.5","alias":"Barra"})"));
  // A numeric id is accepted and stored as text, "7". The next save finds tab1 again and replaces
  // its entry in place, so tab1 stays first and the list holds two entries.
  sesion.SaveDeviceData(JsonSesion(R"({"id":7,"marca":"Quelvo"})"));
  sesion.SaveDeviceData(JsonSesion(R"({"id":"tab1","marca":"Quelvo","mod":"QH-4","ip":"10.0.0.6"})"));
  rapidjson::Document d = JsonSesion(LeerFichero(registryFile()));
  ASSERT_TRUE(d.IsArray());
  ASSERT_EQ(d.Size(), 2u);
  EXPECT_STREQ(d[0]["id"].GetString(), "tab1");
  EXPECT_STREQ(d[0]["ip"].GetString(), "10.0.0.6");
  EXPECT_FALSE(d[0].HasMember("alias"));  // replaced whole
  EXPECT_STREQ(d[0]["bd"].GetString(), "Casa Demo");
  EXPECT_EQ(std::string(d[0]["ult"].GetString()).size(), 16u);  // dd/mm/yyyy hh:nn
  EXPECT_STREQ(d[1]["id"].GetString(), "7");
  const std::string text = LeerFichero(registryFile());
  EXPECT_EQ(text.find('\n'), std::string::npos);

  // Readable JSON of the wrong shape is not an error: the registry starts afresh and the old
  // content is lost.
  std::ofstream(registryFile()) << R"({"id":"viejo"})";  // not an array: replaced
  sesion.SaveDeviceData(JsonSesion(R"({"id":"tab2"})"));
  d = JsonSesion(LeerFichero(registryFile()));
  ASSERT_EQ(d.Size(), 1u);
  EXPECT_STREQ(d[0]["id"].GetString(), "tab2");
}

// The database name comes from the current session. With none, the entry is saved all the same and
// simply lacks the "bd" member.
TEST_F(SessionData, DeviceRegistryWithoutSessionWritesNoDatabase) {
  TMesavantSessionData sesion;
  sesion.SaveDeviceData(JsonSesion(R"({"id":"tab1"})"));
  rapidjson::Document d = JsonSesion(LeerFichero(registryFile()));
  ASSERT_EQ(d.Size(), 1u);
  EXPECT_FALSE(d[0].HasMember("bd"));
}

// Each save reads the whole file, changes it and writes it back, so saves must take turns;
// otherwise one would overwrite the device another had just added. Eight threads with five
// different ids each must leave 8 * 5 = 40 entries.
TEST_F(SessionData, ConcurrentSavesLoseNoDevice) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        TMesavantSessionData sesion;
        sesion.SaveDeviceData(JsonSesion("{\"id\":\"d" + std::to_string(t) + "-" + std::to_string(i) + "\"}"));
      }
    });
  // All the threads must be done before the file is read.
  for (auto& th : threads) th.join();
  EXPECT_EQ(JsonSesion(LeerFichero(registryFile())).Size(), 40u);
}

// Device, address and user must all match for a login to be known, and a device keeps only its
// latest one: when luis enters on tab1, ana is no longer known there.
TEST_F(SessionData, KnownLoginsNeedDeviceAddressAndUser) {
  device_registry::RecordLogin(registryFile(), "tab1", "10.0.0.5", "ana");
  device_registry::RecordLogin(registryFile(), "", "10.0.0.5", "luis");  // no id: nothing kept
  EXPECT_TRUE(device_registry::KnownLogin(registryFile(), "tab1", "10.0.0.5", "ana"));
  EXPECT_FALSE(device_registry::KnownLogin(registryFile(), "tab1", "10.0.0.9", "ana"));
  EXPECT_FALSE(device_registry::KnownLogin(registryFile(), "tab1", "10.0.0.5", "luis"));
  EXPECT_FALSE(device_registry::KnownLogin(registryFile(), "tab2", "10.0.0.5", "ana"));
  EXPECT_FALSE(device_registry::KnownLogin(registryFile(), "", "10.0.0.5", "luis"));
  device_registry::RecordLogin(registryFile(), "tab1", "10.0.0.5", "luis");  // the latest login counts
  EXPECT_FALSE(device_registry::KnownLogin(registryFile(), "tab1", "10.0.0.5", "ana"));
  EXPECT_TRUE(device_registry::KnownLogin(registryFile(), "tab1", "10.0.0.5", "luis"));
}

TEST_F(SessionData, PoolDropsBrokenAttachmentsAndKeepsABoundedNumber) {
  // A pool of its own, kept apart from the shared one that the containers use, with room for two
  // idle attachments.
  db::ConnectionPool pool(2);
  const db::ConnectionSettings cs = data->Credentials(working->path());
  {
    std::vector<db::PooledDatabase> leases;
    // Four are out at once, more than the bound, which limits only what is kept idle. When the
    // vector goes, all four come back and two stay.
    for (int i = 0; i < 4; ++i) leases.push_back(pool.Acquire(cs));
  }
  EXPECT_EQ(pool.IdleCount(working->path()), 2u);
  {
    // Takes one of the two idle attachments. Marked broken, it is dropped on return and not kept,
    // which leaves one.
    db::PooledDatabase a = pool.Acquire(cs);
    a.MarkBroken();
  }
  EXPECT_EQ(pool.IdleCount(working->path()), 1u);
  pool.Clear();
  EXPECT_EQ(pool.IdleCount(working->path()), 0u);
}

}  // namespace

namespace {

TEST_F(SessionData, HotelDatabaseOpensFromTheSessionKeys) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  sesion.ConnectPosarinDB();  // no path: nothing tried, nothing logged
  EXPECT_FALSE(sesion.PosarinConnected());
  EXPECT_THROW(sesion.QueryPosarin(), db::Error);

  session.Put("POSARIN_IP", "0.0.0.0");
  session.Put("POSARIN_PORT", "3050");
  session.Put("POSARIN_RUTA_BD", (dbFolder() / "HOTEL_NO.FDB").string());
  // A hotel that cannot be opened is logged with its path and does not throw. The count of 1 also
  // confirms that the earlier call, made without a path, logged nothing.
  sesion.ConnectPosarinDB();
  EXPECT_FALSE(sesion.PosarinConnected());
  EXPECT_EQ(LogCount("No se puede conectar con la BBDD de Posar@n"), 1);
  EXPECT_TRUE(LogHas((dbFolder() / "HOTEL_NO.FDB").string()));

  testing_support::TestDatabase hotel(testing_support::Schema::Hotel, dbFolder(), "HOTEL.FDB");
  session.Put("POSARIN_RUTA_BD", hotel.path());
  // A failed attempt is not remembered: the same container reads the session keys again and
  // connects with the new path.
  sesion.ConnectPosarinDB();
  EXPECT_TRUE(sesion.PosarinConnected());
  EXPECT_TRUE(LogHas("Creada conexión con BBDD Posar@n correctamente."));
}

// The till number alone is not enough. With CAJA at 2 and the main-till key at N, the Caja object
// exists but stays blank; with S, the same call loads till 2, named Terraza in the demo data.
TEST_F(SessionData, MainTillOnlyWhenTheTerminalsTillIsTheMainOne) {
  rest::ScopedCurrentSession scope(&session);
  TMesavantSessionData sesion;
  ASSERT_TRUE(sesion.setMesavantBD(1, true));
  session.Put("CAJA", "2");
  session.Put("CAJA_PRINCIPAL", "N");
  sesion.LoadCajaPrincipal();
  EXPECT_EQ(sesion.Caja->NOMBRE, "");
  session.Put("CAJA_PRINCIPAL", "S");
  sesion.LoadCajaPrincipal();
  EXPECT_EQ(sesion.Caja->NOMBRE, "Terraza");
}

}  // namespace
