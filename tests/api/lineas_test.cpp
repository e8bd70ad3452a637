// Over a real socket: a device adds one line at a time to the ticket it builds and gets the
// ticket back, with the checks of the engine, the older forms of the calls, the stock warning
// and the set menu's warnings.
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "api/servidor_tickets.h"
#include "platform/db/database.h"
#include "platform/db/row_queue.h"
#include "platform/rest/session.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorTickets;

namespace {

class Lineas : public ServidorTickets {
 protected:
  void SetUp() override {
    ServidorTickets::SetUp();
    Opcion("LOG_OPER", "INS,UPD");
    Opcion("LOG_OBJ", "TURNO,TICKET,LINTIC");
  }
  void Opcion(const std::string& clave, const std::string& valor) { sessions.Find(tablet.session())->Put(clave, valor); }

  ClienteDispositivo::Respuesta Anadir(const std::string& metodo, const std::string& ticket,
                                       const std::string& argumentos) {
    return Llamar(tablet, metodo, ticket + "," + argumentos);
  }
  // The lines of a reply as "CODE xquantity", in order.
  static std::string LineasDe(const rapidjson::Value& ticket) {
    std::string out;
    for (const auto& e : ticket["D"].GetArray()) {
      if (e.HasMember("I") || e.HasMember("K")) continue;
      out += std::string(out.empty() ? "" : " ") + e["a"].GetString() + " x" + Texto(e["l"]);
    }
    return out;
  }
  // The lines of a reply as text, without the time each was added ("x", the moment of its call).
  static std::string SinHora(const rapidjson::Value& lineas) {
    rapidjson::Document copia;
    copia.CopyFrom(lineas, copia.GetAllocator());
    for (auto& e : copia.GetArray())
      if (e.IsObject()) e.RemoveMember("x");
    return Texto(copia);
  }
};

TEST_F(Lineas, AnArticleLineAndWhatItsRequestSays) {
  const std::string mesa = Ticket("M01", "");
  const struct {
    const char* metodo;
    std::string argumentos;
    const char* lineas;  // the lines of the reply; "-" for the failure reply {"D":[]}
    std::string error;
    const char* registro;
  } casos[] = {
      {"AddLineaTicket_v2", R"({"art":"CANA","uds":"2"},[])", "CANA x2", "",
       "Añadidas 2 uds del artículo CANA a ticket."},
      {"AddLineaTicket_v2", R"({"art":"CANA"},[])", "CANA x1", "", "Añadidas  uds del artículo CANA a ticket."},
      // Ana, in charge, may take a unit back.
      {"AddLineaTicket_v2", R"({"art":"COLA","uds":"-"},[])", "COLA x-1", "", "Añadidas - uds del artículo COLA"},
      {"AddLineaTicket_v2", R"({"uds":"1"},[])", "-", "Error añadiendo línea. Artículo, no encontrado: ", ""},
      // The older form drops one leading caret and nothing else.
      {"AddLineaTicket", R"("^TERCIO","3",[])", "TERCIO x3", "", "Añadidas 3 uds del artículo TERCIO a ticket."},
      {"AddLineaTicket", R"("TER^CIO","1",[])", "-", "Error añadiendo línea. Artículo, no encontrado: TER^CIO", ""},
      {"AddLineaTicket", R"("^^TERCIO","1",[])", "-", "Error añadiendo línea. Artículo, no encontrado: ^TERCIO", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.metodo) + " " + c.argumentos);
    auto r = Anadir(c.metodo, mesa, c.argumentos);
    if (std::string(c.lineas) == "-") {
      EXPECT_EQ(Texto(r.result()[0]), R"({"D":[]})");
    } else {
      EXPECT_EQ(LineasDe(r.result()[0]), c.lineas);
    }
    EXPECT_EQ(r.error(), c.error);
    if (*c.registro) {
      EXPECT_TRUE(LogHas(c.registro));
    }
  }
  EXPECT_EQ(Scalar("SELECT FIRST 1 CODOPER || ' ' || DESCOPER FROM LOG"),
            "INSLINTIC Insertar línea ticket artículo: 2 uds del artículo CANA");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM TICKET_APARCADO"), "0");  // nothing of the ticket is stored
}

// Devices adding the first lines of their tickets at once all number kitchen orders in one series
// row: those that come while it is busy give their run up, wait and run again. A run that is run
// again is no failure: nothing is logged as a runtime error, nothing counts towards the three
// errors that stop the service, and every device gets its line with a number of its own.
TEST_F(Lineas, DevicesAddingLinesBehindOneAnotherLogNoRuntimeErrorAndNeverStopTheService) {
  constexpr int kDispositivos = 8;
  std::vector<ClienteDispositivo> dispositivos;
  for (int i = 0; i < kDispositivos; ++i) {
    dispositivos.push_back(Cliente());
    Entrar(dispositivos.back(), "ana", "ana1", "tab" + std::to_string(i + 1));
    sessions.Find(dispositivos.back().session())->Put("GENERAR_NUM_COMANDA", "S");
  }
  // The series row is taken by another call of the service until every device waits behind it.
  auto propia = working->AttachAgain();
  db::Transaction serie(*propia);
  db::QueueForRow(serie, "SERIE 1");

  std::vector<ClienteDispositivo::Respuesta> respuestas(kDispositivos);
  std::vector<std::thread> hilos;
  for (int i = 0; i < kDispositivos; ++i)
    hilos.emplace_back([&, i] {
      respuestas[i] = Llamar(dispositivos[i], "AddLineaTicket_v2",
                             Ticket("M0" + std::to_string(i + 1), "") + R"(,{"art":"CANA","uds":"1"},[])", "ana",
                             "tab" + std::to_string(i + 1));
    });
  bool esperan = false;
  for (int i = 0; i < 6000 && !esperan; ++i) {
    esperan = db::WaitingForRow(serie, "SERIE 1") == kDispositivos;
    if (!esperan) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(esperan) << "the devices never queued behind the series row";
  serie.Commit();
  for (auto& h : hilos) h.join();

  std::set<int> numeros;
  for (const auto& r : respuestas) {
    ASSERT_TRUE(r.json.IsObject()) << r.body;
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(LineasDe(r.result()[0]), "CANA x1");
    if (r.result()[0].HasMember("z")) numeros.insert(r.result()[0]["z"].GetInt());
  }
  EXPECT_EQ(numeros.size(), static_cast<size_t>(kDispositivos));
  EXPECT_FALSE(LogHas("Excepción de ejecución."));
  EXPECT_TRUE(control.actions().empty());
}

TEST_F(Lineas, LinesGoOnTheTicketTheDeviceSent) {
  auto r = Anadir("AddLineaTicket_v2", Ticket("M01", Linea("CANA", 2, 2.2)), R"({"art":"TERCIO","uds":"1"},[])");
  EXPECT_EQ(LineasDe(r.result()[0]), "CANA x2 TERCIO x1");
  EXPECT_GT(r.result()[0]["s"].GetDouble(), 0);  // totalled

  // Without a table the ticket comes back unchanged beside the refusal, still logged as added.
  const std::string sinMesa = R"({"b":1,"c":1,"e":1,"f":"0001","j":"12/05/2026 00:00:00","D":[]})";
  auto sin = Anadir("AddLineaTicket_v2", sinMesa, R"({"art":"CANA"},[])");
  EXPECT_EQ(sin.error(), "Seleccione un Localizador!");
  EXPECT_EQ(LineasDe(sin.result()[0]), "");
  EXPECT_TRUE(sin.result()[0].HasMember("j"));
  EXPECT_TRUE(LogHas("Añadidas  uds del artículo CANA a ticket."));

  // A ticket document that cannot be read.
  auto malo = Anadir("AddLineaTicket_v2", R"({"g":"M01","D":7})", R"({"art":"CANA"},[])");
  EXPECT_EQ(Texto(malo.result()[0]), R"({"D":[]})");
  EXPECT_NE(malo.error(), "");
}

TEST_F(Lineas, OnlyAnUpperSAsksForTheStockWarning) {
  const std::string mesa = Ticket("M01", "");
  // 48 beers in the bar's store, 12 at the least: 40 more leave 8.
  const struct {
    const char* metodo;
    const char* argumentos;
    bool aviso;
  } casos[] = {
      {"AddLineaTicket_v2", R"({"art":"CANA","uds":"40","stk":"S"},[])", true},
      {"AddLineaTicket_v2", R"({"art":"CANA","uds":"40","stk":"s"},[])", false},
      {"AddLineaTicket_v2", R"({"art":"CANA","uds":"40","stk":true},[])", false},
      {"AddLineaTicket_v2", R"({"art":"CANA","uds":"2","stk":"S"},[])", false},
      {"AddLineaTicket", R"("CANA","40",[])", false},  // the older forms never check
  };
  for (const auto& c : casos) {
    auto r = Anadir(c.metodo, mesa, c.argumentos);
    EXPECT_EQ(r.error(), "") << c.argumentos;
    EXPECT_EQ(r.result()[0].HasMember("WRN"), c.aviso) << c.argumentos;
  }
  auto r = Anadir("AddLineaTicket_v2", mesa, R"({"art":"CANA","uds":"40","stk":"S"},[])");
  EXPECT_NE(std::string(r.result()[0]["WRN"].GetString()).find("Caña queda bajo mínimos"), std::string::npos)
      << r.body;
}

// The ticket's first line would leave the beers below their minimum; a refused line is no line
// of the ticket, so the refusal comes back without a warning about the beers.
TEST_F(Lineas, ARefusedLineBringsNoStockWarningAboutAnotherLine) {
  Opcion("MAX_CANTIDAD", "5");
  const std::string mesa = Ticket("M01", Linea("CANA", 40, 2.2));
  auto r = Anadir("AddLineaTicket_v2", mesa, R"({"art":"TERCIO","uds":"6","stk":"S"},[])");
  EXPECT_EQ(r.error(), "Ha superado la cantidad máxima permitida por l&iacute;nea!\r\rLa cantidad maxima establecida es 5");
  EXPECT_EQ(LineasDe(r.result()[0]), "CANA x40");
  EXPECT_FALSE(r.result()[0].HasMember("WRN")) << r.body;
}

TEST_F(Lineas, CombinationsBreakdownsAndSetMenus) {
  const std::string mesa = Ticket("M02", "");
  auto combinado = Anadir("AddLineaTicketCombinado_v3", mesa, R"({"bas":"VINOTINTO","com":"LIMON","uds":"2"})");
  EXPECT_EQ(combinado.error(), "");
  EXPECT_TRUE(LogHas("Añadidas 2 uds del artículo combinado VINOTINTO&LIMON a ticket."));
  auto viejo = Anadir("AddLineaTicketCombinado", mesa, R"("^VINOTINTO","^LIMON","1")");
  EXPECT_EQ(viejo.error(), "");
  EXPECT_EQ(SinHora(viejo.result()[0]["D"]), SinHora(Anadir("AddLineaTicketCombinadoV2", mesa,
                                                            R"("VINOTINTO","LIMON","1","","")").result()[0]["D"]));
  auto ninguno = Anadir("AddLineaTicketCombinado_v3", mesa, R"({"bas":"CANA","com":"LIMON"})");
  EXPECT_EQ(ninguno.error(), "El combinado no esta creado");

  const std::string platos =
      R"([{"a":"MENUDIA","y":"MENUDIA","c":"Menú del día"},{"a":"ENSALADA","K":"S","I":"N","l":1,"L":0},)"
      R"({"a":"MERLUZA","K":"S","I":"N","l":1,"L":1},{"a":"PULPO","c":"Pulpo","K":"S","I":"N","l":1,"L":1}])";
  auto menu = Anadir("AddLineaMenu_v2", mesa, R"({"men":"MENUDIA","uds":"1"},)" + platos);
  EXPECT_EQ(menu.error(), "");
  EXPECT_EQ(LineasDe(menu.result()[0]), "MENUDIA x1");
  ASSERT_TRUE(menu.result()[0].HasMember("WRN")) << menu.body;  // the dish no longer on the menu
  EXPECT_NE(std::string(menu.result()[0]["WRN"].GetString()).find("Pulpo ya no existe en el menú"), std::string::npos);
  EXPECT_TRUE(LogHas("Añadidas 1 uds del menu MENUDIA a ticket."));
  auto menuViejo = Anadir("AddLineaMenu", mesa, R"("^MENUDIA",)" + platos + R"(,"2")");
  EXPECT_EQ(LineasDe(menuViejo.result()[0]), "MENUDIA x2");
  EXPECT_TRUE(LogHas("Añadidas 2 uds del menu MENUDIA a ticket."));
}

TEST_F(Lineas, ASyncedTicketWithAnUnpricedLineMakesTheMenuCallAskForAPrice) {
  Opcion("PEDIR_TARIFA_LIBRE", "S");
  const std::string platos = R"([{"a":"MENUDIA","y":"MENUDIA","c":"Menú del día"}])";
  const struct {
    std::string ticket;
    bool pide;
  } casos[] = {
      {Ticket("M01", R"({"a":"LIBRE","l":1})", R"(,"SINC":"S")"), true},
      {Ticket("M01", R"({"a":"LIBRE","l":1,"k":"S"})", R"(,"SINC":"S")"), false},  // an invitation
      {Ticket("M01", R"({"a":"LIBRE","l":1})"), false},                            // not synchronised
  };
  working->Exec(
      "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, TARIFA1, TARIFA1S) "
      "VALUES ('LIBRE', 'UD', 2, 'CERV', 'BEB', 'Precio libre', 0, 0);");
  for (const auto& c : casos) {
    auto r = Anadir("AddLineaMenu_v2", c.ticket, R"({"men":"MENUDIA"},)" + platos);
    EXPECT_EQ(r.result()[0].HasMember("M"), c.pide) << c.ticket << "\n" << r.body;
  }
}

}  // namespace
