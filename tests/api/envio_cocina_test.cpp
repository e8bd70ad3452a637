// Over a real socket: a device sends its ticket's kitchen order (parking the ticket or keeping
// it open and locked) and calls the next course; and the sends refused before anything is
// printed or stored.
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"

using testing_support::MesaPrueba;

namespace {

class EnvioCocina : public MesaPrueba {
 protected:
  // The reply of EnviarComandaV5JSON as "<reply>|<error>".
  std::string Enviar(const std::string& documento) {
    auto r = Llamar("EnviarComandaV5JSON", documento + ",\"\"");
    if (r.status != 200) return r.body;
    return rest::ToJsonText(r.result()[0]) + "|" + r.error();
  }
};

TEST_F(EnvioCocina, SendsRefusedBeforeAnythingIsPrintedOrStored) {
  const std::string sinMesa = "Localizador no existe, seleccione un localizador válido y vuelva a intentarlo.";
  const struct {
    const char* regla;
    std::string documento;
    std::string error;
  } casos[] = {
      {"a ticket at no table", Documento("", {{"CANA", 2, 2.2}}, R"("ap":"S")"), sinMesa},
      {"a duplicate choice that is no number", Documento("M01", {{"CANA", 2, 2.2}}, R"("fe":"uno")"),
       "'uno' no es un valor entero válido"},
      {"a document without lines array", R"({"b":1,"c":1,"g":"M01"})", "Falta el campo D"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Enviar(c.documento), R"({"D":[]}|)" + c.error);
    EXPECT_TRUE(LogHas(c.error));
  }
  // The older entry answers through the error text alone.
  auto viejo = Llamar("EnviarComandaJSON", Documento("", {{"CANA", 1, 2.2}}) + ",1,\"\"");
  EXPECT_EQ(viejo.error(0), sinMesa);
  auto orden = Llamar("EnviarOrdenJSON", Documento("", {{"CANA", 1, 2.2}}) + ",\"1\",1,\"\"");
  EXPECT_EQ(orden.error(0), sinMesa);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 0);
  EXPECT_FALSE(LogHas("Enviado orden de platos"));
}

}  // namespace

namespace {

// Table M01's ticket 7 is parked with a beer already sent to the kitchen; the device adds bravas.
class EnvioAparcado : public EnvioCocina {
 protected:
  void SetUp() override {
    EnvioCocina::SetUp();
    Aparcado(7, "M01", {{"CANA", 2, 2.2}}, false, "g7");
    working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = 2 WHERE TICKET_ = 7");
  }
  static std::string Mesa7(const std::string& extra = "") {
    return Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}},
                     R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")" + std::string(extra.empty() ? "" : ",") + extra);
  }
  std::string Enviadas() {
    return Filas("SELECT ARTICULO_, COMANDAIMPRESA, UDS_COMANDA FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 "
                 "ORDER BY NUM_LIN");
  }
  std::string Logs() { return Filas("SELECT CODOPER, DESCOPER FROM LOG ORDER BY RDB$DB_KEY"); }
};

TEST_F(EnvioCocina, AParkedSendPrintsEachKitchenPrinterOnceAndFreesTheTable) {
  const std::string ticket = Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g1","ap":"S")");
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Filas("SELECT LOCALIZADOR, VALIDADO, ID FROM TICKET_APARCADO"), "M01|N|g1");
  EXPECT_EQ(Filas("SELECT ARTICULO_, COMANDAIMPRESA, UDS_COMANDA FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN"),
            "CANA|S|2;PATATAS|S|1");
  EXPECT_EQ(Filas("SELECT CODOPER, DESCOPER FROM LOG"), "UPDTICKET|Enviar comanda");

  // The device lost the reply and sends the same call again: refused, nothing printed twice.
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|Error al enviar comanda: GUID Duplicado)");
  // Told to go on with the parked copy, it finds nothing left to send.
  EXPECT_EQ(Enviar(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g1","ap":"S","fe":2)")),
            R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO"), 2);
}

TEST_F(EnvioCocina, TheKitchenMonitorsGetTheirRowsWhenTheServiceFeedsThem) {
  Configurar(true);
  EXPECT_EQ(Enviar(Documento("M02", {{"CANA", 1, 2.2}, {"PATATAS", 2, 5.5}}, R"("ID":"g2","ap":"S")")), R"({"D":[]}|)");
  const std::string numero = Scalar("SELECT TICKET_ FROM TICKET_APARCADO");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM COMANDA WHERE TICKET_APARCADO = " + numero), "M02");
  // Only the bravas are routed to a monitor.
  EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD, CODMON_ FROM LINEACOMANDA WHERE TICKET_APARCADO = " + numero),
            "PATATAS|2|M1");
}

TEST_F(EnvioCocina, WhatTheKitchenCannotBeSent) {
  const struct {
    const char* regla;
    std::string documento;
    std::string error;
  } casos[] = {
      {"a ticket without lines", Documento("M01", {}, R"("ap":"S")"), "Ticket vacio!"},
      {"a ticket without waiter",
       R"({"b":1,"c":1,"d":"001","e":1,"g":"M01","ap":"S","D":[)" + LineaJSON({"CANA", 1, 2.2}) + "]}",
       "Debe seleccionar un camarero!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Enviar(c.documento), R"({"D":[]}|)" + c.error);
  }
  EXPECT_TRUE(Impresos().empty());
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

TEST_F(EnvioAparcado, KeptOpenTheTicketComesBackRepricedAndItsParkedCopyLocked) {
  auto r = Llamar("EnviarComandaV5JSON", Mesa7() + ",\"\"");
  EXPECT_EQ(r.error(), "");
  const auto& t = r.result()[0];
  ASSERT_TRUE(t.HasMember("D"));
  ASSERT_EQ(t["D"].Size(), 2u);
  EXPECT_STREQ(t["D"][1]["u"].GetString(), "S");  // the bravas went to the kitchen
  EXPECT_EQ(t["s"].GetDouble(), 9.9);
  // Only the bravas were still to send.
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"cocina", 1}}));
  EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), "S");
  EXPECT_EQ(Logs(), "UPDTICKET|Enviar comanda");
}

TEST_F(EnvioAparcado, ARetriedSendDoesNotPrintWhatTheParkedCopySaysWentOut) {
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Llamar("EnviarComandaV5JSON", Mesa7(R"("ap":"S")") + ",\"\"").error(), "");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"cocina", 1}}));
  EXPECT_EQ(Enviadas(), "CANA|S|2;PATATAS|S|1");
}

TEST_F(EnvioAparcado, TheOlderEntryParksOnlyWithOne) {
  const struct {
    int aparcar;
    const char* validado;  // the parked copy afterwards: locked when kept open
  } casos[] = {{1, "N"}, {0, "S"}, {2, "S"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.aparcar);
    working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'X' WHERE TICKET_ = 7");
    auto r = Llamar("EnviarComandaJSON", Mesa7() + "," + std::to_string(c.aparcar) + ",\"\"");
    EXPECT_EQ(r.error(0), "");
    EXPECT_EQ(r.result().Size(), 1u);  // no ticket, only the error text
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), c.validado);
  }
  EXPECT_EQ(Enviadas(), "CANA|S|2;PATATAS|S|1");
}

TEST_F(EnvioAparcado, TheDuplicateChoiceReadsAlikeAsNumberOrText) {
  // Another device parked the same ticket under number 8.
  Aparcado(8, "M01", {{"CANA", 2, 2.2}}, true, "g7");
  for (const char* fe : {R"("fe":1)", R"("fe":"1")"}) {
    SCOPED_TRACE(fe);
    EXPECT_EQ(Llamar("EnviarComandaV5JSON", Mesa7(std::string(R"("ap":"S",)") + fe) + ",\"\"").error(), "");
    EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g7'"), "7");
    Aparcado(8, "M01", {{"CANA", 2, 2.2}}, true, "g7");
  }
}

// What the duplicate check settled stays when the send fails after it: a refusal deletes
// nothing, and the other copy that choice 1 deleted is gone for good.
TEST_F(EnvioAparcado, ASendThatFailsAfterTheDuplicateCheckKeepsWhatTheCheckSettled) {
  Aparcado(8, "M01", {{"CANA", 2, 2.2}}, true, "g7");
  const struct {
    const char* fe;
    std::string error;
    const char* aparcados;  // the parked tickets with the GUID afterwards
  } casos[] = {
      {R"("fe":0)", "Error al enviar comanda: GUID Duplicado", "7;8"},
      {R"("fe":1)", "Ticket vacio!", "7"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fe);
    const std::string vacio = Documento("M01", {}, std::string(R"("v":"S","w":7,"x":1,"y":1,"ID":"g7","ap":"S",)") + c.fe);
    EXPECT_EQ(Enviar(vacio), R"({"D":[]}|)" + c.error);
    EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g7' ORDER BY TICKET_"), c.aparcados);
  }
  EXPECT_TRUE(Impresos().empty());
  EXPECT_EQ(Enviadas(), "CANA|S|2");
}

TEST_F(EnvioAparcado, CallingACourse) {
  // The coffee is of the second course, sent to the kitchen and not called yet.
  working->Exec("DELETE FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7");
  const std::string cafe = R"({"a":"CAFE","c":"CAFE","e":2,"j":"0001","l":1,"m":1.3,"u":"S","v":2})";
  const std::string conCurso = Documento("M01", {{"CANA", 2, 2.2}}, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")");
  const std::string ticket = conCurso.substr(0, conCurso.size() - 2) + "," + cafe + "]}";
  struct Caso {
    const char* regla;
    std::string documento;
    int aparcar;
    const char* error;
    const char* validado;
  };
  const Caso casos[] = {
      {"the course is called and the ticket parked", ticket, 1, "", "N"},
      {"no course left, kept open: the ticket is still parked, locked", Documento("M01", {{"CANA", 2, 2.2}},
       R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")"), 0, "¡No queda orden pendiente de envío!", "S"},
      {"no course left, parked: the parking clears the error", Documento("M01", {{"CANA", 2, 2.2}},
       R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")"), 1, "", "N"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    auto r = Llamar("EnviarOrdenJSON", c.documento + ",\"2\"," + std::to_string(c.aparcar) + ",\"\"");
    EXPECT_EQ(r.error(0), c.error);
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), c.validado);
  }
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}}));
  EXPECT_EQ(LogCount("Enviado orden de platos"), 3);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG WHERE DESCOPER = 'Enviar orden'"), 3);
}

TEST_F(EnvioCocina, ACourseOfAnEmptyTicketIsNotParked) {
  auto r = Llamar("EnviarOrdenJSON", Documento("M01", {}) + ",\"1\",1,\"\"");
  EXPECT_EQ(r.error(0), "¡Ticket vacío!");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

}  // namespace
