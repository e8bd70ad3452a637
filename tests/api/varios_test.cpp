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

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;
using testing_support::UdpDevice;

namespace {

namespace fs = std::filesystem;

// A device logged in as Ana on the demo restaurant.
class Varios : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    tablet = Cliente();
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  rest::Session& Sesion() { return *sessions.Find(tablet.session()); }

  // The records of one category as "level|message", in order.
  std::vector<std::string> Registros(const std::string& category) const {
    std::vector<std::string> out;
    for (const std::string& line : LogLines()) {
      // "date time-session, level, database, category, message"
      const auto a = line.find(", ");
      if (a == std::string::npos) continue;
      const auto b = line.find(", ", a + 2);
      const auto c = line.find(", ", b + 2);
      const auto d = line.find(", ", c + 2);
      if (b == std::string::npos || c == std::string::npos || d == std::string::npos) continue;
      if (line.substr(c + 2, d - c - 2) != category) continue;
      out.push_back(line.substr(a + 2, b - a - 2) + "|" + line.substr(d + 2));
    }
    return out;
  }

  static std::vector<std::string> Desde(const std::vector<std::string>& v, size_t n) {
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
    hotel = std::make_unique<testing_support::TestDatabase>(testing_support::Schema::Hotel, dbFolder(), "HOTEL.FDB");
    hotel->Exec(R"(
      INSERT INTO REGIMEN VALUES ('MP', 'Media pensión', 'S', 'N', 'S');
      INSERT INTO REGIMEN VALUES ('AD', 'Alojamiento y desayuno', 'S', 'N', NULL);
      INSERT INTO REGIMEN VALUES ('PC', 'Pensión completa', 's', 'S', 'S');
      INSERT INTO RESERVA_HOTEL VALUES (1, 2024, 10, 'Marta Ruiz', 'N');
      INSERT INTO RESERVA_HOTEL VALUES (1, 2024, 11, 'Jon Goñi', NULL);
      INSERT INTO RESERVA_HOTEL VALUES (1, 2024, 12, 'Anulada SL', 'S');
      INSERT INTO RESERVA_HOTEL VALUES (2, 2024, 13, 'Pedro Sanz', 'N');
    )");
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

  void Estancia(int reserva, int detalle, const char* habitacion, const char* regimen, int desde, int hasta,
                const char* checkin, const char* checkout) {
    std::ostringstream sql;
    sql << "INSERT INTO DETALLERESERVA_HOTEL (TIPO_, SERIE_, RESERVAHOTEL_, NUMERO_DETALLE_, HABITACION_, REGIMEN_, "
           "FECHAIN_DETALLE, FECHAOUT_DETALLE, CHECKIN, CHECKOUT, FACTURADA, NUMADULTOS, NUMNINOS) VALUES ("
        << (reserva == 13 ? 2 : 1) << ", 2024, " << reserva << ", " << detalle << ", '" << habitacion << "', '"
        << regimen << "', CURRENT_DATE + " << desde << ", CURRENT_DATE + " << hasta << ", '" << checkin << "', '"
        << checkout << "', '" << (detalle == 2 ? "S" : "N") << "', 2, " << detalle - 1 << ");";
    hotel->Exec(sql.str());
  }

  static std::string Dia(int offset) { return TDateTime(TDateTime::Today().value + offset).FormatDate(); }

  ClienteDispositivo::Respuesta Reservas() { return tablet.Post("GetReservasPosarinJSON", "[" + Login("ana", "", "tab1") + ",\"\"]"); }

  std::unique_ptr<testing_support::TestDatabase> hotel;
};

TEST_F(Hotel, OnlyCheckedInStaysCoveringTodayOfLiveReservationsWithAKnownBoardPlan) {
  auto r = Reservas();
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.error(), "");
  std::map<std::string, const rapidjson::Value*> porHabitacion;
  for (const auto& o : r.result()[0].GetArray()) porHabitacion[o["hab"].GetString()] = &o;
  std::set<std::string> habitaciones;
  for (const auto& [hab, o] : porHabitacion) habitaciones.insert(hab);
  EXPECT_EQ(habitaciones, (std::set<std::string>{"101", "102", "201"}));
  EXPECT_TRUE(LogHas("Exportadas 3 reservas actuales."));

  // Every member, in the order the devices read them.
  ASSERT_TRUE(porHabitacion.count("101"));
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
  EXPECT_STREQ(r201["des"].GetString(), "N");
  EXPECT_EQ(r201["nin"].GetInt(), 0);
}

TEST_F(Hotel, WithoutAHotelDatabaseTheDeviceGetsAnEmptyListAndTheReason) {
  for (const std::string& ruta : {std::string(), (dbFolder() / "NOHAY.FDB").string()}) {
    Sesion().Put("POSARIN_RUTA_BD", ruta);
    auto r = Reservas();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.result()[0].Size(), 0u) << ruta;
    EXPECT_NE(r.error(), "") << ruta;
  }
  EXPECT_EQ(LogCount("Error exportando reservas actuales: "), 2);
  EXPECT_TRUE(LogHas("No se puede conectar con la BBDD de Posar@n"));
}

// ---- Serving robot ----

// Two devices logged in from their own addresses; the robot calls from the server's own address,
// which gets no notices.
class Robot : public Varios {
 protected:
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
    auto r = Cliente().Post("NotificacionBellabot", "[" + aviso + "]");
    ASSERT_EQ(r.status, 200) << r.body;
  }

  UdpDevice barra{"127.0.0.3", 0};
  UdpDevice terraza{"127.0.0.4", barra.port()};
};

TEST_F(Robot, ANoticeReachesBothDevicesAsOneCompactJsonText) {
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
  struct Caso {
    const char* caso;
    const char* aviso;
    bool relayed;
    std::vector<std::string> bellabot;  // records of "BELLABOT"
    std::vector<std::string> fallo;     // records of "BellaBot"
  };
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
    const size_t bellabot = Registros("BELLABOT").size(), fallos = Registros("BellaBot").size();
    Avisar(c.aviso);
    const auto recibidos = barra.Receive(c.relayed ? 1 : 0, std::chrono::seconds(c.relayed ? 10 : 0));
    EXPECT_EQ(recibidos.size(), c.relayed ? 1u : 0u);
    EXPECT_EQ(Desde(Registros("BELLABOT"), bellabot), c.bellabot);
    EXPECT_EQ(Desde(Registros("BellaBot"), fallos), c.fallo);
  }
}

}  // namespace
