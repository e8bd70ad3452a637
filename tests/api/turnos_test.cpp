// Staff, tills and shifts over a real socket: the waiters of the login screen with their rights,
// the tills and shifts open on a day, and attaching a device to a shift with its checks and its
// operation-log row.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "api/cliente_dispositivo.h"
#include "platform/rest/json_text.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;

namespace {

// The bar has two shifts open on 12/05/2026 and a closed one; the terrace only a closed one.
// On 13/05/2026 the bar's shift 1 is open but the bar was closed for the day.
class Turnos : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    // Shift 3 of the bar has a closing balance of 120 but no FECHA_CIERRE, and the tests below
    // still expect it among the open shifts. The closing date decides, not the balance. The
    // terrace has a shift on that day too, so a list that ignored FECHA_CIERRE would show two
    // tills.
    working->Exec(R"(
      INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA)
        VALUES (1, 1, '2026-05-12', '001', 1, '0001');
      INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA, SALDO_CIERRE)
        VALUES (1, 3, '2026-05-12', '001', 1, '0002', 120);
      INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA, FECHA_CIERRE,
                             SALDO_CIERRE, VENDEDOR_CIERRE)
        VALUES (1, 2, '2026-05-12', '001', 1, '0001', '2026-05-12 16:00:00', 300, '0001');
      INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA, FECHA_CIERRE,
                             SALDO_CIERRE, VENDEDOR_CIERRE)
        VALUES (2, 1, '2026-05-12', '001', 1, '0003', '2026-05-12 23:00:00', 80, '0003');
      INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA)
        VALUES (1, 1, '2026-05-13', '001', 1, '0001');
      INSERT INTO CAJACIERRE (CAJA_, SERIE_, NUMERO, FECHA, VENDEDOR_CIERRE) VALUES (1, 1, 1, '2026-05-13', '0001');
    )");
    tablet = Cliente();
    // The later calls name ana and tab1 with an empty second value in Login, so they rely on the
    // session this call opens. When the assertion fails here, gtest does not run the test's body.
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  // Builds the shift document of a request. Only till, number and date vary; warehouse, series and
  // waiter are fixed. The date goes in as dd/mm/yyyy text, while SetUp writes the same day to the
  // database as 2026-05-12.
  static std::string Turno(int caja, int turno, const char* fecha) {
    return R"({"caja_":)" + std::to_string(caja) + R"(,"almacen_":"001","serie_":1,"turno":)" +
           std::to_string(turno) + R"(,"vendedor_":"0001","fecha_apertura":")" + fecha + "\"}";
  }
  // The shift goes in as raw JSON, so a test can also pass a document with members left out. The
  // refusal text of this call is read with error(0), while calls that return a value first are
  // read with error().
  ClienteDispositivo::Respuesta Abrir(const std::string& turno) {
    return tablet.Post("AbrirTurno", "[" + Login("ana", "", "tab1") + "," + turno + ",\"\",\"\"]");
  }

  // SetUp replaces this object with the client of the running server, so nothing can be posted
  // through it before then.
  ClienteDispositivo tablet{0};
};

TEST_F(Turnos, WaitersOfTheLoginScreenWithTheirRights) {
  auto r = tablet.Post("GetVendedoresJSON", R"([{"FIELD_BD":1,"FIELD_LOGIN":"ana"},""])");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto& lista = r.result()[0];
  ASSERT_EQ(lista.Size(), 4u);  // Pedro has left
  std::map<std::string, const rapidjson::Value*> porCodigo;
  // The map keeps pointers into the parsed reply, so r has to outlive every lookup below.
  for (const auto& v : lista.GetArray()) porCodigo[v["vendedor_"].GetString()] = &v;
  // Stops the test before the lookup: operator[] on an absent code would insert a null pointer,
  // and reading through it would crash the run instead of failing it.
  ASSERT_TRUE(porCodigo.count("0002"));
  const auto& luis = *porCodigo["0002"];
  EXPECT_STREQ(luis["nombre_completo"].GetString(), "Luis Pérez Mora");
  EXPECT_EQ(luis["pconfiguracion"].GetInt(), 0);  // no row for the right
  EXPECT_EQ(luis["plinea_aparcada"].GetInt(), 3);
  EXPECT_EQ(luis["plinea_ticket"].GetInt(), 15);
  EXPECT_STREQ(luis["pass"].GetString(), "");  // credentials never leave the server
  EXPECT_STREQ(luis["pin"].GetString(), "");
  EXPECT_EQ((*porCodigo["0001"])["comision"].GetDouble(), 2.5);
  const auto& admin = *porCodigo["zorel"];
  EXPECT_EQ(admin["pupdates"].GetInt(), 15);
  EXPECT_STREQ(admin["pass"].GetString(), "");
  EXPECT_EQ(r.error(), "");
  EXPECT_TRUE(LogHas("Exportados 4 vendedores."));
  // The session goes through recovery on its next call.
  EXPECT_FALSE(sessions.Find(tablet.session())->Has("FIELD_BD"));

  // An id with no connection is an answered error, an empty list plus a text for the waiter. A
  // login object with no FIELD_BD at all, tried last, is not answered that way: the request itself
  // ends in status 500.
  auto ninguna = tablet.Post("GetVendedoresJSON", R"([{"FIELD_BD":7,"FIELD_LOGIN":"ana"},""])");
  EXPECT_EQ(ninguna.result()[0].Size(), 0u);
  EXPECT_EQ(ninguna.error(), "No se encuentra ninguna conexión con el id 7.\r\nSalga de la aplicación y vuelva a intentarlo.");
  EXPECT_EQ(tablet.Post("GetVendedoresJSON", R"([{"FIELD_LOGIN":"ana"},""])").status, 500);
}

TEST_F(Turnos, TillsAndShiftsOpenOnADay) {
  auto cajas = tablet.Post("GetCajasJSON", "[" + Login("ana", "", "tab1") + ",\"12/05/2026\",\"\"]");
  ASSERT_EQ(cajas.result()[0].Size(), 1u);  // the bar once, the terrace's shift is closed
  EXPECT_EQ(cajas.result()[0][0]["caja_"].GetInt(), 1);
  EXPECT_STREQ(cajas.result()[0][0]["nombre"].GetString(), "Barra");
  EXPECT_STREQ(cajas.result()[0][0]["almacen_"].GetString(), "001");
  EXPECT_EQ(cajas.result()[0][0]["serie_"].GetInt(), 1);
  EXPECT_TRUE(LogHas("Enviadas 1 cajas."));

  auto turnos = tablet.Post("GetTurnosJSON", "[" + Login("ana", "", "tab1") + ",\"12/05/2026\",\"\"]");
  const auto& lista = turnos.result()[0];
  ASSERT_EQ(lista.Size(), 2u);
  // A set leaves the order of the shifts open. The size of 2 asserted above already rules out a
  // repeated shift, which the set would hide.
  std::set<int> numeros;
  for (const auto& t : lista.GetArray()) {
    numeros.insert(t["turno"].GetInt());
    EXPECT_STREQ(t["fecha_apertura"].GetString(), "12/05/2026");
  }
  EXPECT_EQ(numeros, (std::set<int>{1, 3}));
  const auto& primero = lista[0];
  auto it = primero.MemberBegin();
  // RapidJSON keeps members in document order, so stepping the iterator beside this list checks
  // the order as well as the names. Renaming or moving a member on the server breaks this loop
  // even when the values are right.
  for (const char* key : {"caja_", "almacen_", "serie_", "turno", "vendedor_", "fecha_apertura"})
    EXPECT_STREQ((it++)->name.GetString(), key);

  auto vacio = tablet.Post("GetTurnosJSON", "[" + Login("ana", "", "tab1") + ",\"01/01/2026\",\"\"]");
  EXPECT_EQ(vacio.result()[0].Size(), 0u);
  EXPECT_TRUE(LogHas("Enviados 0 turnos de fecha 01/01/2026"));
}

// The rows run in order on one database, so logRows is a running total and not the rows each call
// adds: 1 after the first shift, still 1 after the closed one, 2 after the day whose till was
// closed, and 2 to the end. Moving or inserting a row changes the totals of those after it.
TEST_F(Turnos, AttachingToAShiftChecksTillAndShift) {
  struct Case {
    std::string turno;
    std::string error;
    int logRows;  // LOG rows after the call
  } cases[] = {
      {Turno(1, 1, "12/05/2026"), "", 1},
      {Turno(1, 2, "12/05/2026"), "El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV.", 1},
      {Turno(1, 1, "13/05/2026"), "La caja ha sido cerrada", 2},  // still recorded: the shift is open
      {Turno(9, 1, "12/05/2026"), "El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV.", 2},
      {R"({"caja_":1,"turno":1,"fecha_apertura":"12/05/2026"})",
       "Error JSONTransform::ToTurno Falta el campo vendedor_", 2},
  };
  for (const Case& c : cases) {
    auto r = Abrir(c.turno);
    ASSERT_EQ(r.status, 200) << r.body;
    // The texts are compared whole, line break included. Till 9 does not exist, yet its answer is
    // the closed-shift text, because the shift check comes later and its message replaces the
    // earlier one; the till's own message is found only in the log.
    EXPECT_EQ(r.error(0), c.error) << c.turno;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOG"), std::to_string(c.logRows)) << c.turno;
  }
  EXPECT_EQ(Scalar("SELECT FIRST 1 CODOPER FROM LOG"), "INSTURNO");
  EXPECT_EQ(Scalar("SELECT FIRST 1 DESCOPER FROM LOG"), "Abrir turno 1 de fecha 12/05/2026");
  // User and terminal come from the login object of the call, ana and tab1, not from the shift
  // document, whose vendedor_ is 0001.
  EXPECT_EQ(Scalar("SELECT FIRST 1 LOGIN || '/' || ID_TERMINAL FROM LOG"), "ana/tab1");
  EXPECT_TRUE(LogHas("Turno 1 abierto correctamente."));
  EXPECT_TRUE(LogHas("Ese turno ya ha sido cerrado"));  // logged, then replaced by the last check
  EXPECT_TRUE(LogHas("Caja no existente"));
  EXPECT_TRUE(LogHas("Error abriendo turno: La caja ha sido cerrada"));
  // A shift document that cannot be read ends the checks, and is logged as the failure to attach.
  EXPECT_TRUE(LogHas("Error convirtiendo turno a JSON: Error JSONTransform::ToTurno Falta el campo vendedor_"));
  EXPECT_TRUE(LogHas("Error abriendo turno: Error JSONTransform::ToTurno Falta el campo vendedor_"));
}

TEST_F(Turnos, AttachingWithATicketHandsTheTicketBackAsTheServerReadsIt) {
  working->Exec(testing_support::SchemaFile("demo/working_articulos.sql"));
  // The ticket leaves out j, and its line leaves out b. Both are present in the reply, which shows
  // that the server rebuilds the document from what it read and does not echo the text it was
  // sent.
  const std::string ticket =
      R"({"b":1,"c":1,"e":1,"f":"0001","z":4,"ID":"g-1","D":[{"a":"CANA","l":2,"m":2.2,"Y":"tab1"}]})";
  auto abrir = [&](const std::string& turno, const std::string& documento) {
    // Shift and ticket are pasted in as raw JSON, so the failing rows below can send incomplete
    // documents through the same helper.
    return tablet.Post("AbrirTurnoConTicket", "[" + Login("ana", "", "tab1") + "," + turno + "," + documento + ",\"\"]");
  };
  auto r = abrir(Turno(1, 1, "12/05/2026"), ticket);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.error(), "");
  const auto& t = r.result()[0];
  EXPECT_EQ(t["z"].GetInt(), 4);
  EXPECT_STREQ(t["ID"].GetString(), "g-1");
  // A date that was not sent is a TDateTime of zero, and day zero of that type is 30/12/1899.
  EXPECT_STREQ(t["j"].GetString(), "30/12/1899 00:00:00");  // every date goes back, set or not
  ASSERT_EQ(t["D"].Size(), 1u);
  EXPECT_STREQ(t["D"][0]["a"].GetString(), "CANA");
  EXPECT_EQ(t["D"][0]["l"].GetDouble(), 2);
  EXPECT_EQ(t["D"][0]["b"].GetInt(), 0);  // the line has taken its number
  EXPECT_TRUE(LogHas("Turno 1 abierto correctamente."));
  // Counted before the failing rows run: one of them uses the shift of 13/05/2026, which
  // AbrirTurno records even while it answers that the till is closed.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LOG WHERE CODOPER = 'INSTURNO'"), "1");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TICKET_APARCADO"), "0");  // nothing stored

  // An empty error here does not mean success. It means that the exact text is not pinned, and the
  // last check of the loop then only asks that some error came back.
  const struct {
    std::string turno, ticket, error;
  } fallos[] = {
      {Turno(1, 2, "12/05/2026"), ticket, "El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV."},
      {Turno(1, 1, "13/05/2026"), ticket, "La caja ha sido cerrada"},
      // An unreadable shift document does not stop the checks: the last failed one answers.
      {R"({"caja_":1,"turno":1})", ticket, "El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV."},
      {Turno(1, 1, "12/05/2026"), R"({"D":[{"l":1}]})", ""},
  };
  for (const auto& f : fallos) {
    auto fallo = abrir(f.turno, f.ticket);
    ASSERT_EQ(fallo.status, 200) << fallo.body;
    // The expected body reuses the error of the reply itself, written again as JSON. This line
    // therefore fixes the shape, an object with an empty D and then one text and nothing more, and
    // leaves the wording to the next check.
    EXPECT_EQ(fallo.body, R"({"result":[{"D":[]},)" + rest::ToJsonText(fallo.result()[1]) + "]}") << f.turno;
    if (!f.error.empty()) {
      EXPECT_EQ(fallo.error(), f.error) << f.turno;
    }
    EXPECT_NE(fallo.error(), "") << f.ticket;
  }
  EXPECT_TRUE(LogHas("Error convirtiendo turno a JSON: "));
  EXPECT_TRUE(LogHas("Error abriendo turno: El turno al que desea acceder"));
}

}  // namespace
