// Over a real socket: a device sends its whole ticket with the next thing to do; the server
// prices it, answers with it and parks, sends, prints or closes it as asked.
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "api/servidor_tickets.h"
#include "platform/rest/session.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorTickets;

namespace {

class Sincronizar : public ServidorTickets {
 protected:
  void SetUp() override {
    ServidorTickets::SetUp();
    Opcion("LOG_OPER", "INS,UPD,UPDATE,PRINT");
  }
  void Opcion(const std::string& clave, const std::string& valor) { sessions.Find(tablet.session())->Put(clave, valor); }
  ClienteDispositivo::Respuesta Sinc(const std::string& ticket, int accion) {
    return Llamar(tablet, "SincronizarTicketJSON", ticket + "," + std::to_string(accion));
  }
  int Filas(const std::string& tabla) { return std::stoi(Scalar("SELECT COUNT(*) FROM " + tabla)); }
  std::string Numero() { return Scalar("SELECT MAX(TICKET_) FROM TICKET_APARCADO"); }
  std::string Identidad() { return "01/01/" + std::string(7 - Numero().size(), '0') + Numero(); }

  const std::string dosLineas = Linea("CANA", 2, 0) + "," + Linea("TERCIO", 1, 0);
};

TEST_F(Sincronizar, TheTicketIsPricedAndSentBackWhateverTheNextAction) {
  for (int accion : {0, 6, 10, -1}) {
    auto r = Sinc(Ticket("M01", dosLineas), accion);
    ASSERT_EQ(r.error(), "") << accion;
    const auto& t = r.result()[0];
    EXPECT_EQ(t["D"].Size(), 2u);
    EXPECT_GT(t["D"][0]["m"].GetDouble(), 0) << "priced from the tariff";
    EXPECT_GT(t["s"].GetDouble(), 0) << "totalled";
  }
  EXPECT_EQ(Filas("TICKET_APARCADO"), 0);
  EXPECT_EQ(LogCount("Ticket sincronizado correctamente."), 4);
  EXPECT_EQ(Scalar("SELECT FIRST 1 CODOPER || ' ' || DESCOPER FROM LOG"), "UPDATETICKET SINC::Actualizar ticket");
}

TEST_F(Sincronizar, ATicketWithoutTableOrThatCannotBeReadFails) {
  const struct {
    std::string ticket;
    std::string error;  // after "Error sincronizando ticket : "; empty: any text
  } casos[] = {
      {Ticket("", dosLineas), "Localizador no existe, seleccione un localizador válido y vuelva a intentarlo."},
      {R"({"g":"M01","D":[{"l":1}]})", ""},
  };
  for (const auto& c : casos) {
    auto r = Sinc(c.ticket, 1);
    EXPECT_EQ(Texto(r.result()[0]), R"({"D":[]})");
    EXPECT_EQ(r.error().rfind("Error sincronizando ticket : ", 0), 0u) << r.error();
    if (!c.error.empty()) {
      EXPECT_EQ(r.error(), "Error sincronizando ticket : " + c.error);
    }
  }
  EXPECT_EQ(Filas("TICKET_APARCADO"), 0);
}

TEST_F(Sincronizar, ParkingAndItsGUIDChoices) {
  const std::string ticket = Ticket("M01", dosLineas, R"(,"ID":"g-1")");
  auto r = Sinc(ticket, 1);
  ASSERT_EQ(r.error(), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);
  EXPECT_EQ(Scalar("SELECT VALIDADO FROM TICKET_APARCADO"), "N");
  EXPECT_EQ(Scalar("SELECT FIRST 1 DESCOPER FROM LOG WHERE CODOPER = 'UPDTICKET'"), "Aparcar ticket: " + Identidad());
  // Without lines nothing is parked.
  EXPECT_EQ(Sinc(Ticket("M02", "", R"(,"ID":"g-2")"), 1).error(), "");
  EXPECT_EQ(Filas("TICKET_APARCADO"), 1);

  // The same GUID under no parked number: refused unless the device says what to keep.
  const struct {
    std::string fe;
    std::string error;
    int filas;
  } casos[] = {
      {"", "Error sincronizando ticket : SINC::Error al aparcar comanda: GUID Duplicado", 1},
      {R"(,"fe":"x")", "Error sincronizando ticket : SINC::Error al aparcar comanda: GUID Duplicado", 1},
      {R"(,"fe":"2")", "", 1},  // the parked copy is kept and parked again
      {R"(,"fe":2)", "", 1},
      {R"(,"fe":1)", "", 1},  // the device's copy replaces the parked one
  };
  for (const auto& c : casos) {
    auto d = Sinc(Ticket("M01", dosLineas, R"(,"ID":"g-1")" + c.fe), 1);
    EXPECT_EQ(d.error(), c.error) << c.fe;
    EXPECT_EQ(Filas("TICKET_APARCADO"), c.filas) << c.fe;
  }
}

TEST_F(Sincronizar, KitchenOrderNumbersWhenTheTerminalAsksForThem) {
  Opcion("GENERAR_NUM_COMANDA", "S");
  auto nuevo = Sinc(Ticket("M01", dosLineas), 0);
  ASSERT_TRUE(nuevo.result()[0].HasMember("z")) << nuevo.body;
  const int primero = nuevo.result()[0]["z"].GetInt();
  EXPECT_EQ(Sinc(Ticket("M01", dosLineas), 0).result()[0]["z"].GetInt(), primero + 1);
  EXPECT_EQ(Sinc(Ticket("M01", dosLineas, R"(,"z":77)"), 0).result()[0]["z"].GetInt(), 77);
}

TEST_F(Sincronizar, UnpricedLinesMakeTheDeviceAskAndStopTheAction) {
  Opcion("PEDIR_TARIFA_LIBRE", "S");
  working->Exec(
      "INSERT INTO ARTICULO (ARTICULO_, MAGNITUD_, IVA_, SUBFAMILIA_, FAMILIA_, NOMBRE, TARIFA1, TARIFA1S) "
      "VALUES ('LIBRE', 'UD', 2, 'CERV', 'BEB', 'Precio libre', 0, 0);");
  const std::string libre = R"({"a":"LIBRE","l":1})";
  const struct {
    std::string lineas;
    int preguntas;
  } casos[] = {
      {libre + "," + libre + "," + Linea("CANA", 1, 0), 2},
      {R"({"a":"LIBRE","l":1,"k":"S"})", 0},  // an invitation has no price to ask for
      {Linea("CANA", 1, 0), 0},
  };
  for (const auto& c : casos) {
    auto r = Sinc(Ticket("M03", c.lineas), 1);
    int n = 0;
    for (auto m = r.result()[0].MemberBegin(); m != r.result()[0].MemberEnd(); ++m)
      if (std::string(m->name.GetString()) == "M") {
        EXPECT_TRUE(m->value.IsTrue());
        ++n;
      }
    EXPECT_EQ(n, c.preguntas) << c.lineas;
    EXPECT_EQ(Filas("TICKET_APARCADO"), c.preguntas ? 0 : 1) << c.lineas;  // asked: nothing parked
    working->Exec("DELETE FROM LINEAVENTA_APARCADO; DELETE FROM TICKET_APARCADO;");
  }
}

TEST_F(Sincronizar, MakingTheTicketFinal) {
  auto r = Sinc(Ticket("M01", dosLineas), 9);
  EXPECT_EQ(r.error(), "");
  EXPECT_EQ(Filas("TICKET"), 1);
  EXPECT_GT(r.result()[0]["B"].GetInt(), 0) << r.body;
  EXPECT_TRUE(LogHas("SINC::Ticket sincronizado y consolidado"));
}

}  // namespace

namespace {

using testing_support::MesaPrueba;

// The next actions that print, over a real socket: the kitchen order (kept open or parked), the
// bill (kept or parked) and the next course (kept open and held, or parked). Table M01's ticket
// 7 is parked with a beer not yet sent; the device adds bravas, or a coffee of the second course
// already sent to the kitchen.
class SincronizarImpresion : public MesaPrueba {
 protected:
  ClienteDispositivo::Respuesta Sinc(const std::string& ticket, int accion) {
    return Llamar("SincronizarTicketJSON", ticket + "," + std::to_string(accion) + ",\"\"");
  }
};

TEST_F(SincronizarImpresion, TheNextActionsThatPrint) {
  const std::string aparcado = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  const std::string conBravas = Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, aparcado);
  const std::string conCafe = [&] {
    const std::string d = Documento("M01", {{"CANA", 2, 2.2}}, aparcado + R"(,"OI":"2")");
    return d.substr(0, d.size() - 2) + R"(,{"a":"CAFE","c":"CAFE","e":2,"j":"0001","l":1,"m":1.3,"u":"S","v":2}]})";
  }();
  const std::string marcas = "SELECT ARTICULO_, COMANDAIMPRESA, ORDENVIADO FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN";
  const struct {
    int accion;
    std::string documento;
    std::map<std::string, int> impresos;
    const char* validado;  // the parked ticket afterwards: held for the device ("S") or free
    const char* lineas;    // its lines: article, sent to the kitchen, course called
  } casos[] = {
      {2, conBravas, {{"barra", 1}, {"cocina", 1}}, "S", "CANA|S|0;PATATAS|S|0"},
      {3, conBravas, {{"barra", 1}, {"cocina", 1}}, "N", "CANA|S|0;PATATAS|S|0"},
      {4, conBravas, {{"caja", 1}}, "N", "CANA|N|0"},
      {5, conBravas, {{"caja", 1}}, "N", "CANA|N|0;PATATAS|N|0"},
      {7, conCafe, {{"barra", 1}}, "S", "CANA|N|0;CAFE|S|1"},
      {8, conCafe, {{"barra", 1}}, "N", "CANA|N|0;CAFE|S|1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.accion);
    working->Exec("DELETE FROM LINEAVENTA_APARCADO; DELETE FROM TICKET_APARCADO;");
    std::filesystem::remove_all(spool());
    Aparcado(7, "M01", {{"CANA", 2, 2.2}}, false, "g7");
    auto r = Sinc(c.documento, c.accion);
    EXPECT_EQ(r.error(), "");
    ASSERT_TRUE(r.result()[0].HasMember("D")) << r.body;
    EXPECT_EQ(r.result()[0]["D"].Size(), 2u);
    EXPECT_EQ(Impresos(), c.impresos);
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO"), c.validado);
    EXPECT_EQ(Filas(marcas), c.lineas);
  }
}

// A plain send of a ticket that was never parked, while the kitchen monitors are not fed, prints
// and stores nothing; sent and parked, the same ticket is stored before it is printed, and its
// retry after a lost reply goes on with the stored ticket and prints nothing; another ticket with
// its GUID is a duplicate.
TEST_F(SincronizarImpresion, SendingATicketNeverParked) {
  const std::string ticket = ConHora(Documento("M02", {{"CANA", 1, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g9")"));
  auto r = Sinc(ticket, 2);
  EXPECT_EQ(r.error(), "");
  EXPECT_EQ(r.result()[0]["D"].Size(), 2u);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));

  std::filesystem::remove_all(spool());
  EXPECT_EQ(Sinc(ticket, 3).error(), "");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR, VALIDADO FROM TICKET_APARCADO WHERE ID = 'g9'"), "M02|N");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  auto otra = Sinc(ticket, 3);
  EXPECT_EQ(otra.error(), "");
  EXPECT_EQ(otra.result()[0]["D"].Size(), 2u);
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = 'g9'"), 1);
  auto distinta = Sinc(ConHora(Documento("M02", {{"CANA", 2, 2.2}}, R"("ID":"g9")")), 3);
  EXPECT_EQ(rest::ToJsonText(distinta.result()[0]), R"({"D":[]})");
  EXPECT_EQ(distinta.error(), "Error sincronizando ticket : SINC::Error al enviar comanda y aparcar: GUID Duplicado");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
}

}  // namespace
