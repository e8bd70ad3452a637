// Over a real socket: the hotel stays under way today, the serving robot's notices relayed to
// the devices and logged, a device's own operation-log entries, and the configuration files a
// device uploads.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "api/cliente_dispositivo.h"
#include "platform/date_time.h"
#include "platform/rest/json_text.h"
#include "platform/rest/session.h"
#include "support/udp_device.h"
#include "support/leer_fichero.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;
using testing_support::UdpDevice;
using testing_support::LeerFichero;

namespace {

namespace fs = std::filesystem;

// A device logged in as Ana on the demo restaurant.
class Varios : public ServidorPrueba {
 protected:
  // The fixtures below call this first: the settings they add go into the session that this login
  // opens, which Sesion() looks up by the tablet's session id.
  void SetUp() override {
    ServidorPrueba::SetUp();
    tablet = Cliente();
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  // Gives the live session of the server, so a value put here is what the tablet's next request
  // works with. It dereferences the result of Find, so it may be called only once the tablet has
  // logged in.
  rest::Session& Sesion() { return *sessions.Find(tablet.session()); }

  // The records of one category as "level|message", in order.
  std::vector<std::string> Registros(const std::string& category) const {
    // Only the first four separators are looked for, so commas inside the message stay in it. For
    // "x, 2, db, BELLABOT, hola" they stand at 1, 4, 8 and 18: the level is the 1 character from
    // 3, the category the 8 characters from 10, the message all from 20, and the entry is
    // "2|hola".
    std::vector<std::string> out;
    for (const std::string& line : LogLines()) {
      // "date time-session, level, database, category, message"
      const auto a = line.find(", ");
      if (a == std::string::npos) continue;
      const auto b = line.find(", ", a + 2);
      const auto c = line.find(", ", b + 2);
      const auto d = line.find(", ", c + 2);
      // All three are tested, not just the last: npos + 2 wraps round to 1, so after a missing
      // separator the next search starts near the beginning of the line and can find an earlier
      // one again.
      if (b == std::string::npos || c == std::string::npos || d == std::string::npos) continue;
      // The comparison is exact in letter case. The robot tests depend on that, since "BELLABOT"
      // and "BellaBot" are two categories with different contents.
      if (line.substr(c + 2, d - c - 2) != category) continue;
      out.push_back(line.substr(a + 2, b - a - 2) + "|" + line.substr(d + 2));
    }
    return out;
  }

  static std::vector<std::string> Desde(const std::vector<std::string>& v, size_t n) {
    // The log grows through a test, so callers take its size first and compare only what came
    // after. From {a, b, c} with n = 1 this gives {b, c}; an n past the end is cut to the size and
    // gives an empty list, not an iterator out of range.
    return {v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())), v.end()};
  }

  ClienteDispositivo tablet{0};
};

// ---- Hotel stays ----

// The hotel next door: board plans, and stays around today (day offsets from today).
class Hotel : public Varios {
 protected:
  void SetUp() override {
    Varios::SetUp();
    // The hotel has a database file of its own beside the restaurant's; the service learns of it
    // only through the session values put at the end of this method.
    hotel = std::make_unique<testing_support::TestDatabase>(testing_support::Schema::Hotel, dbFolder(), "HOTEL.FDB");
    // The flags vary on purpose in form: "S", "N", NULL and a lowercase "s" in the plan PC, which
    // must be read as no. Reservation 11 has NULL where 12 has "S" for cancelled, and only 12 is
    // left out. No plan XX exists, which is what drops room 401.
    hotel->Exec(R"(
      INSERT INTO REGIMEN VALUES ('MP', 'Media pensión', 'S', 'N', 'S');
      INSERT INTO REGIMEN VALUES ('AD', 'Alojamiento y desayuno', 'S', 'N', NULL);
      INSERT INTO REGIMEN VALUES ('PC', 'Pensión completa', 's', 'S', 'S');
      INSERT INTO RESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, TITULAR, ANULADA) VALUES (1, 2024, 10, 'Marta Ruiz', 'N');
      INSERT INTO RESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, TITULAR, ANULADA) VALUES (1, 2024, 11, 'Jon Goñi', NULL);
      INSERT INTO RESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, TITULAR, ANULADA) VALUES (1, 2024, 12, 'Anulada SL', 'S');
      INSERT INTO RESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, TITULAR, ANULADA) VALUES (2, 2024, 13, 'Pedro Sanz', 'N');
    )");
    // Of these eight stays, 101, 102 and 201 come back. Arrival day and departure day both count
    // as within the stay, so offsets of 0 on either side are kept, while -1 as departure and 1 as
    // arrival fall outside.
    Estancia(10, 1, "101", "MP", 0, 3, "S", "N");   // arrives today
    Estancia(10, 2, "102", "AD", -2, 0, "S", "N");  // leaves today
    Estancia(11, 1, "201", "PC", -1, 1, "S", "S");  // checked out, still within its dates
    Estancia(11, 2, "202", "MP", -3, -1, "S", "N");  // left yesterday
    Estancia(11, 3, "203", "MP", 1, 4, "S", "N");   // arrives tomorrow
    Estancia(11, 4, "204", "MP", -1, 2, "N", "N");  // not checked in
    Estancia(12, 1, "301", "MP", -1, 2, "S", "N");  // reservation cancelled
    Estancia(13, 1, "401", "XX", -1, 2, "S", "N");  // board plan unknown
    Sesion().Put("POSARIN_IP", "0.0.0.0");
    Sesion().Put("POSARIN_PORT", "3050");
    Sesion().Put("POSARIN_RUTA_BD", hotel->path());
  }

  // Fills the columns that the tests don't pass from the numbers they do: reservation 13 gets type
  // 2 to match its own row, detail 2 is the invoiced one, and the children are the detail less
  // one. Room 102, detail 2 of reservation 10, is thus invoiced and has 1 child.
  void Estancia(int reserva, int detalle, const char* habitacion, const char* regimen, int desde, int hasta,
                const char* checkin, const char* checkout) {
    std::ostringstream sql;
    // The database works out the dates from its own CURRENT_DATE, so the stays always lie around
    // the day of the run. A negative offset is written as "+ -2", which SQL accepts.
    sql << "INSERT INTO DETALLERESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, NUMERO_DETALLE_, HABITACION_, REGIMEN_, "
           "FECHAIN_DETALLE, FECHAOUT_DETALLE, CHECKIN, CHECKOUT, FACTURADA, NUMADULTOS, NUMNINOS) VALUES ("
        << (reserva == 13 ? 2 : 1) << ", 2024, " << reserva << ", " << detalle << ", '" << habitacion << "', '"
        << regimen << "', CURRENT_DATE + " << desde << ", CURRENT_DATE + " << hasta << ", '" << checkin << "', '"
        << checkout << "', '" << (detalle == 2 ? "S" : "N") << "', 2, " << detalle - 1 << ");";
    hotel->Exec(sql.str());
  }

  // A TDateTime counts in days, so adding 3 to today gives the date three days on, in the text
  // form that the reply uses.
  static std::string Dia(int offset) { return TDateTime(TDateTime::Today().value + offset).FormatDate(); }

  ClienteDispositivo::Respuesta Reservas() { return tablet.Post("GetReservasPosarinJSON", "[" + Login("ana", "", "tab1") + ",\"\"]"); }

  std::unique_ptr<testing_support::TestDatabase> hotel;
};

TEST_F(Hotel, OnlyCheckedInStaysCoveringTodayOfLiveReservationsWithAKnownBoardPlan) {
  auto r = Reservas();
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.error(), "");
  // Keyed by room, because the order of the list is not part of the check. The map would hide a
  // room sent twice; the logged count of 3 is there to catch that.
  std::map<std::string, const rapidjson::Value*> porHabitacion;
  for (const auto& o : r.result()[0].GetArray()) porHabitacion[o["hab"].GetString()] = &o;
  std::set<std::string> habitaciones;
  for (const auto& [hab, o] : porHabitacion) habitaciones.insert(hab);
  EXPECT_EQ(habitaciones, (std::set<std::string>{"101", "102", "201"}));
  EXPECT_TRUE(LogHas("Exportadas 3 reservas actuales."));

  // Every member, in the order the devices read them.
  ASSERT_TRUE(porHabitacion.count("101"));
  // Comparing the JSON text checks names, order, types and the absence of further members in one
  // go. The last three members are the flags of the plan MP, in the order of its row: S, N, S.
  EXPECT_EQ(rest::ToJsonText(*porHabitacion["101"]),
            R"({"hab":"101","tip":1,"ser":2024,"res":10,"det":1,"fin":")" + Dia(0) + R"(","fout":")" + Dia(3) +
                R"(","tit":"Marta Ruiz","reg":"Media pensión","adu":2,"nin":0,"cin":"S","cout":"N","fra":"N",)"
                R"("des":"S","com":"N","cen":"S"})");
  // Two rooms of one reservation: same reservation, different detail; NULL dinner is "N".
  const auto& r102 = *porHabitacion["102"];
  EXPECT_EQ(r102["res"].GetInt(), 10);
  EXPECT_EQ(r102["det"].GetInt(), 2);
  EXPECT_STREQ(r102["fra"].GetString(), "S");
  EXPECT_STREQ(r102["cen"].GetString(), "N");
  EXPECT_STREQ(r102["fout"].GetString(), Dia(0).c_str());
  // A NULL cancellation flag is a live reservation; a checked-out stay still shows; only
  // exactly "S" is a yes.
  const auto& r201 = *porHabitacion["201"];
  EXPECT_STREQ(r201["tit"].GetString(), "Jon Goñi");
  EXPECT_STREQ(r201["cout"].GetString(), "S");
  // The plan PC holds a lowercase "s" in this column, so the answer is "N".
  EXPECT_STREQ(r201["des"].GetString(), "N");
  EXPECT_EQ(r201["nin"].GetInt(), 0);
}

TEST_F(Hotel, WithoutAHotelDatabaseTheDeviceGetsAnEmptyListAndTheReason) {
  // Two ways to have no hotel: no path at all, and a path to a file that does not exist. Only the
  // path is replaced, so address and port stay as SetUp left them. Both must answer with status
  // 200, an empty list and a reason, so that the device can show it.
  for (const std::string& ruta : {std::string(), (dbFolder() / "NOHAY.FDB").string()}) {
    Sesion().Put("POSARIN_RUTA_BD", ruta);
    auto r = Reservas();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.result()[0].Size(), 0u) << ruta;
    EXPECT_NE(r.error(), "") << ruta;
  }
  // One record for each of the two failed calls.
  EXPECT_EQ(LogCount("Error exportando reservas actuales: "), 2);
  EXPECT_TRUE(LogHas("No se puede conectar con la BBDD de Posar@n"));
}

// ---- Serving robot ----

// Two devices logged in from their own addresses; the robot calls from the server's own address,
// which gets no notices.
class Robot : public Varios {
 protected:
  // The data object is built again because the notice port is one of its options, and the port is
  // known only once barra has its socket. The old object is dropped before the new one is made.
  // The sessions live outside it, so the two added here are simply seen by the new object.
  void SetUp() override {
    Varios::SetUp();
    data.reset();
    TMesavantServerData::Options o = DataOptions();
    o.noticePort = barra.port();
    data = std::make_unique<TMesavantServerData>(o);
    for (const char* ip : {"127.0.0.3", "127.0.0.4"}) sessions.Create()->Put(rest::kRemoteIpKey, ip);
  }

  // Posts a notice as the robot's source does; the reply carries nothing.
  void Avisar(const std::string& aviso) {
    // A new client for each notice, with no login, since the robot never logs in. The status must
    // be 200 even for notices whose handling fails; those failures show only in the log. A failed
    // ASSERT leaves this helper but not the test that called it.
    auto r = Cliente().Post("NotificacionBellabot", "[" + aviso + "]");
    ASSERT_EQ(r.status, 200) << r.body;
  }

  // Port 0 lets the system pick a free one. The service sends to a single port, so terraza must
  // listen on the same number at another loopback address. Its initialiser reads barra.port(),
  // which is why barra has to stay declared first.
  UdpDevice barra{"127.0.0.3", 0};
  UdpDevice terraza{"127.0.0.4", barra.port()};
};

TEST_F(Robot, ANoticeReachesBothDevicesAsOneCompactJsonText) {
  // Blanks between the members go, while the order of members, the number forms, null and the
  // unescaped "ñ" stay. The member extra means nothing to the log, yet it has to reach the
  // devices.
  Avisar(R"({ "msgType" : "notifyGoState", "data": {"robotGoState":"Arrived", "destination":{"name":"Mesa 7"}},
             "extra": [1, 2.5, true, null, "año"] })");
  const std::vector<std::string> esperado{
      R"(MSG_BELLABOT_{"msgType":"notifyGoState","data":{"robotGoState":"Arrived","destination":{"name":"Mesa 7"}},)"
      R"("extra":[1,2.5,true,null,"año"]})"};
  EXPECT_EQ(barra.Receive(1), esperado);
  EXPECT_EQ(terraza.Receive(1), esperado);
  EXPECT_EQ(Registros("BELLABOT"), (std::vector<std::string>{"2|Bellabot ha llegado a Mesa 7"}));
}

TEST_F(Robot, WhatEachNoticeLeavesInTheLogAndWhetherItIsRelayed) {
  // The two lists keep apart what a notice leaves when it is understood and what it leaves when
  // its handling fails. Each is compared whole, so an extra record fails the row as well as a
  // lacking one.
  struct Caso {
    const char* caso;
    const char* aviso;
    bool relayed;
    std::vector<std::string> bellabot;  // records of "BELLABOT"
    std::vector<std::string> fallo;     // records of "BellaBot"
  };
  // A notice with a msgType is relayed before its content is read, so a broken delivery still
  // reaches the devices. A failure leaves a fixed line, the reason and the notice as JSON, though
  // null leaves only the first. In the long delivery, Mesa 9 is second on its tray and gives
  // nothing, the empty tray is passed over, the number 12 is written as text, and the unlisted
  // status Lost appears as it came.
  const std::vector<Caso> casos = {
      {"robot on its way", R"({"msgType":"notifyGoState","data":{"robotGoState":"Arriving","destination":{"name":"Barra"}}})",
       true, {"2|Bellabot en camino a Barra"}, {}},
      {"arrived without a destination", R"({"msgType":"notifyGoState","data":{"robotGoState":"Arrived"}})", true,
       {"2|Bellabot ha llegado a"}, {}},
      {"other states, other letter case included, give no record",
       R"({"msgType":"notifyGoState","data":{"robotGoState":"arrived","destination":{"name":"Barra"}}})", true, {}, {}},
      {"a delivery logs the first destination of each tray",
       R"({"msgType":"notifyDeliveryTask","data":{"trays":[
            {"destinations":[{"destination":"Mesa 3","status":"OnTheWay"},{"destination":"Mesa 9","status":"Await"}]},
            {"destinations":[]},
            {"destinations":[{"destination":"Mesa 4","status":"Complete"}]},
            {"destinations":[{"destination":12,"status":"Arrived"}]},
            {"destinations":[{"destination":"Mesa 5","status":"Await"}]},
            {"destinations":[{"destination":"Mesa 6","status":"Lost"}]}]}})",
       true,
       {"2|Bellabot Mesa 3: en camino", "2|Bellabot Mesa 4: finalizada", "2|Bellabot 12: en destino",
        "2|Bellabot Mesa 5: pendiente", "2|Bellabot Mesa 6: Lost"},
       {}},
      {"an unknown kind is logged as its JSON text", R"({"msgType":"battery","level":80})", true,
       {R"(2|{"msgType":"battery","level":80})"}, {}},
      {"without a kind nothing is relayed", R"({"robot":"R1"})", false, {R"(2|{"robot":"R1"})"}, {}},
      {"a delivery without data is relayed, then fails", R"({"msgType":"notifyDeliveryTask"})", true, {},
       {"0|Error tratando notificaciones del Robot", "0|Falta el campo data", R"(0|{"msgType":"notifyDeliveryTask"})"}},
      {"records of earlier trays stay when a later tray fails",
       R"({"msgType":"notifyDeliveryTask","data":{"trays":[{"destinations":[{"destination":"Mesa 1","status":"Await"}]},)"
       R"({"destinations":[{"destination":"Mesa 2"}]}]}})",
       true, {"2|Bellabot Mesa 1: pendiente"},
       {"0|Error tratando notificaciones del Robot", "0|Falta el campo status",
        R"(0|{"msgType":"notifyDeliveryTask","data":{"trays":[{"destinations":[{"destination":"Mesa 1","status":"Await"}]},)"
        R"({"destinations":[{"destination":"Mesa 2"}]}]}})"}},
      {"trays that are no list", R"({"msgType":"notifyDeliveryTask","data":{"trays":{}}})", true, {},
       {"0|Error tratando notificaciones del Robot", "0|El campo trays no es una lista",
        R"(0|{"msgType":"notifyDeliveryTask","data":{"trays":{}}})"}},
      {"no notice object at all", "null", false, {}, {"0|Error tratando notificaciones del Robot"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // The log is not emptied between rows, so both sizes are taken before the notice is posted.
    const size_t bellabot = Registros("BELLABOT").size(), fallos = Registros("BellaBot").size();
    Avisar(c.aviso);
    // A relayed row asks for its one message and allows ten seconds for it. A row that must not be
    // relayed asks for none and does not wait, which keeps the table quick.
    const auto recibidos = barra.Receive(c.relayed ? 1 : 0, std::chrono::seconds(c.relayed ? 10 : 0));
    EXPECT_EQ(recibidos.size(), c.relayed ? 1u : 0u);
    EXPECT_EQ(Desde(Registros("BELLABOT"), bellabot), c.bellabot);
    EXPECT_EQ(Desde(Registros("BellaBot"), fallos), c.fallo);
  }
}

// ---- Device operation log ----

class RegistroDispositivo : public Varios {
 protected:
  // The switches are session values: a general one, then comma lists of the operations and of the
  // objects to record. An entry needs both of its parts listed.
  void SetUp() override {
    Varios::SetUp();
    Sesion().Put("LOG_ENABLED", "S");
    Sesion().Put("LOG_OPER", "INS,UPD");
    Sesion().Put("LOG_OBJ", "TICKET");
  }
  // The call takes no error text and its reply is always an empty result, so a test can tell a
  // recorded entry from an ignored one only by looking in the LOG table.
  ClienteDispositivo::Respuesta PutLog(const std::string& login, const std::string& registro) {
    return tablet.Post("PutLog", "[" + login + "," + registro + "]");
  }
  // The values are pasted between quotes without escaping, so they must hold no quote or
  // backslash.
  static std::string Registro(const std::string& operacion, const std::string& objeto, const std::string& descripcion) {
    return R"({"FIELD_OPERACION":")" + operacion + R"(","FIELD_OBJETO":")" + objeto + R"(","FIELD_DESCRIPCION":")" +
           descripcion + "\"}";
  }
  std::string Filas() { return Scalar("SELECT COUNT(*) FROM LOG"); }
};

TEST_F(RegistroDispositivo, AnOperationIsRecordedOnlyWhenTheSwitchesListIt) {
  struct Caso {
    const char* caso;
    const char* enabled;
    std::string registro;
    const char* filas;
  };
  const std::vector<Caso> casos = {
      {"listed operation and object", "S", Registro("INS", "TICKET", "Nuevo ticket"), "1"},
      {"operation and object in other letter case", "S", Registro("upd", "ticket", "Cambio"), "1"},
      {"operation not listed", "S", Registro("DEL", "TICKET", "Borrado"), "0"},
      {"object not listed", "S", Registro("INS", "TURNO", "Turno"), "0"},
      {"log switched off", "N", Registro("INS", "TICKET", "Nuevo ticket"), "0"},
      {"a member missing", "S", R"({"FIELD_OPERACION":"INS","FIELD_OBJETO":"TICKET"})", "0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // Emptied for each row, so the count is that row's alone. LOG_ENABLED is put again each time
    // for the same reason: the "N" of one row would otherwise stay in the session for the next.
    working->Exec("DELETE FROM LOG;");
    Sesion().Put("LOG_ENABLED", c.enabled);
    auto r = PutLog(Login("ana", "", "tab1"), c.registro);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, R"({"result":[]})");
    EXPECT_EQ(Filas(), c.filas);
  }
  // The last row left LOG_ENABLED at "S", and this entry depends on it. The code stored is the
  // operation followed by the object, INS and TICKET giving INSTICKET, and user and terminal come
  // from the login object.
  working->Exec("DELETE FROM LOG;");
  PutLog(Login("ana", "", "tab1"), Registro("INS", "TICKET", "Nuevo ticket"));
  EXPECT_EQ(Scalar("SELECT LOGIN || '|' || CODOPER || '|' || DESCOPER || '|' || ID_TERMINAL || '|' || APP || '|' || "
                   "VISIBLE FROM LOG"),
            "ana|INSTICKET|Nuevo ticket|tab1|KSRV|1");
}

TEST_F(RegistroDispositivo, LongTextsAreCutAndAnotherUsersLoginObjectWritesNothing) {
  const std::string larga = std::string(190, 'x') + "ñññññññññá";  // 200 characters
  // 51 characters, with the "é" as the fiftieth. In UTF-8 it takes bytes 50 and 51, so a cut at 50
  // bytes would split it; the expected value shows that the limit counts characters.
  const std::string dispositivo = std::string(49, 'd') + "éz";
  PutLog(Login("ana", "", dispositivo), Registro("INS", "TICKET", larga));
  // The first 190 characters are plain ASCII, so taking 150 bytes here is the same as taking 150
  // characters.
  EXPECT_EQ(Scalar("SELECT DESCOPER FROM LOG"), larga.substr(0, 150));
  EXPECT_EQ(Scalar("SELECT ID_TERMINAL FROM LOG"), std::string(49, 'd') + "é");

  working->Exec("DELETE FROM LOG;");
  // Taken after the first entry was stored, so the difference at the end belongs to the refused
  // call alone. That call names luis within the session of ana.
  const size_t antes = LogLines().size();
  auto r = PutLog(Login("luis", "", "tab1"), Registro("INS", "TICKET", "Ajeno"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Filas(), "0");
  // The refusal is the session's own record; the method itself adds none.
  EXPECT_EQ(LogLines().size(), antes + 1);
}

// ---- Configuration files ----

class Configuracion : public Varios {
 protected:
  fs::path Carpeta() const { return dataFolder() / "OrdConfig"; }
  ClienteDispositivo::Respuesta Subir(ClienteDispositivo& cliente, const std::string& login, const std::string& texto) {
    std::string json;
    // Only the text is escaped, so line breaks, quotes and accents reach the server as they are.
    // The login object is pasted in raw, as the tests build it.
    rest::AppendJsonString(json, texto);
    return cliente.Post("GuardarConfiguracionEnServicioJSON", "[" + login + R"(,{"CONFIG_FILE":)" + json + "},\"\"]");
  }
  static std::string LoginConDatos(const std::string& extra) {
    // The extra members must begin with their own comma; an empty text leaves just the three fixed
    // ones.
    return R"({"FIELD_BD":1,"FIELD_LOGIN":"ana","id":"tab1")" + extra + "}";
  }
  // The .conf files of the folder (the registry's own files aside).
  std::set<std::string> Ficheros() const {
    std::set<std::string> out;
    // Any file but a .dat one is listed, so a leftover under another extension would also fail the
    // comparisons. The folder has to exist even when nothing was uploaded, because
    // directory_iterator throws on a missing one.
    for (const auto& e : fs::directory_iterator(Carpeta()))
      if (e.path().extension() != ".dat") out.insert(e.path().filename().string());
    return out;
  }
  // The name suffix of this minute.
  static std::string Minuto(TDateTime t) {
    const auto p = t.Decode();
    char s[32];
    // Two digits for each part, the year cut to its last two: 12/05/2026 at 9:07 gives
    // "_12-05-26_09-07.conf".
    std::snprintf(s, sizeof s, "_%02d-%02d-%02d_%02d-%02d.conf", p.day, p.month, p.year % 100, p.hour, p.minute);
    return s;
  }
  // Runs `subida` and gives the name suffix of the minute it ran in (retried across a minute's turn).
  template <class F>
  std::string EnUnMinuto(F subida) {
    // When the minute turns during the upload, its file may bear either name, so whatever was
    // written is removed and the upload runs again. The function passed in may therefore run more
    // than once, and a reply it stores is that of the last run.
    for (;;) {
      const std::string antes = Minuto(TDateTime::Now());
      subida();
      if (Minuto(TDateTime::Now()) == antes) return antes;
      for (const auto& f : Ficheros()) fs::remove(Carpeta() / f);
    }
  }
};

TEST_F(Configuracion, TheUploadIsKeptByteForByteUnderTheDevicesAddressAndDescription) {
  // Carriage returns, characters of two and three bytes and a last line without an end: each would
  // be altered by a text-mode write, a change of encoding or a tidying of line ends.
  const std::string texto = "[General]\r\nNombre=Terraza ñ €\r\nSin=fin de línea";
  ClienteDispositivo::Respuesta r;
  const std::string minuto = EnUnMinuto([&] {
    r = Subir(tablet, LoginConDatos(R"(,"ip":"192.168.1.25","FIELD_DESCRIPCION":"Terraza")"), texto);
  });
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.result()[0].GetInt(), 1);
  EXPECT_EQ(r.error(), "");
  const std::string nombre = "192_168_1_25_Terraza" + minuto;
  EXPECT_EQ(Ficheros(), std::set<std::string>{nombre});
  EXPECT_EQ(LeerFichero(Carpeta() / nombre), texto);
  EXPECT_TRUE(LogHas("Datos recibidos de tab1 conectado desde la ip 192.168.1.25"));
  EXPECT_TRUE(LogHas("Configuración descargada correctamente " + nombre));
}

TEST_F(Configuracion, NamesComeFromWhatTheDeviceSaysWithUnsafeCharactersReplaced) {
  struct Caso {
    const char* caso;
    std::string datos;
    std::string nombre;  // before the minute's suffix
  };
  const std::vector<Caso> casos = {
      {"no address", R"(,"FIELD_DESCRIPCION":"Terraza")", "_Terraza"},
      {"neither address nor description", "", "_"},
      {"accents and blanks stay", R"(,"ip":"10.0.0.7","FIELD_DESCRIPCION":"Salón 2-B_x")", "10_0_0_7_Salón 2-B_x"},
      {"a path in the address", R"(,"ip":"../../x","FIELD_DESCRIPCION":"T")", "______x_T"},
      {"a path in the description", R"(,"ip":"1.2.3.4","FIELD_DESCRIPCION":"..\\..\\etc/passwd\u0000:*?")",
       "1_2_3_4_______etc_passwd____"},
      {"a very long description is cut", R"(,"ip":"1.2.3.4","FIELD_DESCRIPCION":")" + std::string(300, 'a') + "\"",
       "1_2_3_4_" + std::string(64, 'a')},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    ClienteDispositivo::Respuesta r;
    const std::string minuto = EnUnMinuto([&] { r = Subir(tablet, LoginConDatos(c.datos), "x=1"); });
    EXPECT_EQ(r.result()[0].GetInt(), 1) << r.body;
    EXPECT_EQ(Ficheros(), std::set<std::string>{c.nombre + minuto});
    // The next row compares the whole content of the folder, so this row's file has to go first.
    for (const auto& f : Ficheros()) fs::remove(Carpeta() / f);
  }
  // Nothing landed beside or above the folder.
  EXPECT_FALSE(fs::exists(dataFolder() / "x"));
  // From inside OrdConfig, "../../x" leads to this place.
  EXPECT_FALSE(fs::exists(dataFolder().parent_path() / "x"));
}

TEST_F(Configuracion, ASecondUploadInTheSameMinuteReplacesTheFirst) {
  const std::string login = LoginConDatos(R"(,"ip":"192.168.1.25","FIELD_DESCRIPCION":"Barra")");
  EnUnMinuto([&] {
    // The first text is far longer than the second on purpose: writing over it without truncating
    // would leave a tail of z behind. Both uploads sit in one EnUnMinuto call, so they share the
    // name.
    Subir(tablet, login, "version=1\nlarga=" + std::string(5000, 'z'));
    Subir(tablet, login, "version=2");
  });
  const auto ficheros = Ficheros();
  ASSERT_EQ(ficheros.size(), 1u);
  EXPECT_EQ(LeerFichero(Carpeta() / *ficheros.begin()), "version=2");
}

TEST_F(Configuracion, RefusedUploadsWriteNoFile) {
  struct Caso {
    const char* caso;
    bool conSesion;
    std::string login;
    std::string texto;
    const char* registro;
  };
  // The limit is 512 * 1024 = 524288 bytes, and the first text is one byte over it. The second row
  // is sent on Ana's own session but names luis, and the third comes from a client that has made
  // no login.
  const std::vector<Caso> casos = {
      {"too big", true, LoginConDatos(R"(,"ip":"1.2.3.4")"), std::string(512 * 1024 + 1, 'x'),
       "La configuración de tab1 supera los 524288 bytes."},
      {"another user's login object", true, R"({"FIELD_BD":1,"FIELD_LOGIN":"luis","id":"tab1","ip":"1.2.3.4"})", "x=1",
       "no es el de esta sesión"},
      {"a device that never logged in", false, R"({"FIELD_LOGIN":"ana","id":"tab9","ip":"1.2.3.4"})", "x=1",
       "Configuración rechazada: el dispositivo no ha hecho login en esta sesión."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    ClienteDispositivo nuevo = Cliente();
    // Only the row without a session uses the new client; the others go through the tablet that
    // logged in during SetUp.
    ClienteDispositivo& cliente = c.conSesion ? tablet : nuevo;
    auto r = Subir(cliente, c.login, c.texto);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
    // A refusal answers -1 with an empty error text, so the device is not told why. The reason is
    // in the log alone, which is where each row looks for it.
    EXPECT_EQ(r.result()[0].GetInt(), -1);
    EXPECT_EQ(r.error(), "");
    EXPECT_TRUE(LogHas(c.registro));
    EXPECT_TRUE(Ficheros().empty());
  }
}

TEST_F(Configuracion, SendingToADeviceAnswersTheFixedObjectWhateverComes) {
  for (const std::string& argumentos : {std::string("[{},{},\"x\"]"), std::string("[]"),
                                        "[" + LoginConDatos("") + R"(,{"CONFIG_FILE":"a"},""])"}) {
    // A new client that never logged in, sending wrong types, no arguments at all or a full
    // request, gets the same body. The call therefore depends on neither the session nor its
    // arguments.
    auto r = Cliente().Post("EnviarConfiguracionADispositivoJSON", argumentos);
    EXPECT_EQ(r.body, R"({"result":[{"void":"void"},""]})") << argumentos;
  }
}

}  // namespace
