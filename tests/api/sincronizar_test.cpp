// Over a real socket: a device sends its whole ticket with the next thing to do; the server
// prices it, answers with it and parks, sends, prints or closes it as asked.
#include <string>

#include <gtest/gtest.h>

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
