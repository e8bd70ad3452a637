// Over a real socket: a device sends its ticket's kitchen order (parking the ticket or keeping
// it open and locked) and calls the next course; and the sends refused before anything is
// printed or stored.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"

using testing_support::ClienteDispositivo;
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

// A call whose login object is not the user of its session is refused before its work: a ticket
// method answers with its failure object all the same.
TEST_F(EnvioCocina, ACallRefusedItsSessionAnswersTheFailureObject) {
  const std::string ticket = Documento("M01", {{"CANA", 1, 2.2}}, R"("ap":"S")");
  for (const auto& [metodo, argumentos] : {std::pair{"EnviarComandaV5JSON", ticket + ",\"\""},
                                          std::pair{"SincronizarTicketJSON", ticket + ",3,\"\""}}) {
    SCOPED_TRACE(metodo);
    auto r = Llamar(tablet, "luis", "tab1", metodo, argumentos);
    EXPECT_EQ(rest::ToJsonText(r.result()[0]), R"({"D":[]})");
    EXPECT_NE(r.error(), "");
  }
  EXPECT_TRUE(Impresos().empty());
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

}  // namespace

namespace {

// Table M01's ticket 7 is parked with a beer added at noon and already sent to the kitchen; the
// device adds bravas at noon too.
class EnvioAparcado : public EnvioCocina {
 protected:
  void SetUp() override {
    EnvioCocina::SetUp();
    Aparcado(7, "M01", {{"CANA", 2, 2.2}}, false, "g7");
    working->Exec(
        "UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = 2, "
        "HORA = CAST(CURRENT_DATE AS TIMESTAMP) + 0.5 WHERE TICKET_ = 7");
  }
  // The lines as a device sends them: each with the moment it was added, today at `hora`.
  static std::string ConHora(std::string documento, const std::string& hora = "12:00:00") {
    const std::string j = R"("j":"0001",)";
    const std::string x = R"("x":")" + TDateTime::Today().FormatDate() + " " + hora + R"(",)";
    for (size_t p = documento.find(j); p != std::string::npos; p = documento.find(j, p + j.size() + x.size()))
      documento.insert(p + j.size(), x);
    return documento;
  }
  static std::string Mesa7(const std::string& extra = "") {
    return ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}},
                             R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")" + std::string(extra.empty() ? "" : ",") +
                                 extra));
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

// Kept open on the device, a ticket that was never parked is printed and stored nowhere while the
// kitchen monitors are not fed; fed, it is parked (held for the device) so that their rows carry
// its number.
TEST_F(EnvioCocina, AKeptOpenSendOfATicketNeverParked) {
  for (const bool monitores : {false, true}) {
    SCOPED_TRACE(monitores);
    Configurar(monitores);
    const std::string guid = monitores ? "g4" : "g3";
    auto r = Llamar("EnviarComandaV5JSON",
                    Documento("M03", {{"CANA", 1, 2.2}, {"PATATAS", 2, 5.5}}, R"("ID":")" + guid + R"(")") + ",\"\"");
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.result()[0]["D"].Size(), 2u);
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE ID = '" + guid + "'"), monitores ? "S" : "");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), monitores ? 1 : 0);
  }
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 2}, {"cocina", 2}}));
}

// Two devices send one new ticket (the same "ID") at the same moment, again and again: whichever
// wins parks it and prints it, once per printer; the other is refused as a duplicate GUID.
TEST_F(EnvioCocina, TwoDevicesSendingOneTicketAtOnceParkAndPrintItOnce) {
  Configurar(true);
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "luis", "luis2", "tab2");
  constexpr int kVeces = 8;
  for (int vez = 0; vez < kVeces; ++vez) {
    SCOPED_TRACE(vez);
    const std::string guid = "doble-" + std::to_string(vez);
    const std::string ticket = Documento("M0" + std::to_string(1 + vez % 4), {{"CANA", 1, 2.2}, {"PATATAS", 1, 5.5}},
                                         R"("ID":")" + guid + R"(","ap":"S")") + ",\"\"";
    std::string errores[2];
    std::thread segunda([&] { errores[1] = Llamar(otra, "luis", "tab2", "EnviarComandaV5JSON", ticket).error(); });
    errores[0] = Llamar("EnviarComandaV5JSON", ticket).error();
    segunda.join();
    std::sort(std::begin(errores), std::end(errores));
    EXPECT_EQ(errores[0], "");
    EXPECT_EQ(errores[1], "Error al enviar comanda: GUID Duplicado");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = '" + guid + "'"), 1);
    EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", vez + 1}, {"cocina", vez + 1}}));
  }
  // One kitchen-monitor row per ticket: the bravas.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), kVeces);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA"), kVeces);
}

// The ticket is stored before its kitchen order is printed, and its lines are marked as sent only
// once every printer took its slip: a send whose kitchen printer fails (as a crash between the
// two would) leaves the parked ticket with its lines unsent, and going on with that parked copy
// prints them.
TEST_F(EnvioCocina, APrintThatFailsLeavesTheParkedTicketWithItsLinesUnsent) {
  working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = 'no_existe.rpt' WHERE CODIMPRE_ = 'COC'");
  const std::string ticket = Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g5","ap":"S")");
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|No se encuentra el fichero de formato no_existe.rpt)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}}));
  EXPECT_EQ(Filas("SELECT L.ARTICULO_, L.COMANDAIMPRESA FROM LINEAVENTA_APARCADO L JOIN TICKET_APARCADO T ON "
                  "T.TICKET_ = L.TICKET_ WHERE T.ID = 'g5' ORDER BY L.NUM_LIN"),
            "CANA|N;PATATAS|N");

  working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = 'comanda.rpt' WHERE CODIMPRE_ = 'COC'");
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|Error al enviar comanda: GUID Duplicado)");
  const std::string conLaCopia = ticket.substr(0, ticket.size() - 1) + R"(,"fe":2})";
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Enviar(conLaCopia), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 2}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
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

// Kept open, the ticket comes back as the send left it: the beer its parked copy says went out is
// marked sent; the bravas the printers took are not (no kitchen monitor marked them), yet the
// parked copy, held for the device, has them sent, so sending the reply again prints nothing.
TEST_F(EnvioAparcado, KeptOpenTheTicketComesBackAsTheSendLeftItAndItsParkedCopyHeld) {
  auto r = Llamar("EnviarComandaV5JSON", Mesa7() + ",\"\"");
  EXPECT_EQ(r.error(), "");
  const auto& t = r.result()[0];
  ASSERT_TRUE(t.HasMember("D"));
  ASSERT_EQ(t["D"].Size(), 2u);
  EXPECT_STREQ(t["D"][0]["u"].GetString(), "S");
  EXPECT_FALSE(t["D"][1].HasMember("u"));
  EXPECT_EQ(t["s"].GetDouble(), 9.9);
  // Only the bravas were still to send.
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"cocina", 1}}));
  EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), "S");
  EXPECT_EQ(Enviadas(), "CANA|S|2;PATATAS|S|1");
  EXPECT_EQ(Logs(), "UPDTICKET|Enviar comanda");

  auto otra = Llamar("EnviarComandaV5JSON", rest::ToJsonText(t) + ",\"\"");
  EXPECT_EQ(otra.error(), "");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"cocina", 1}}));
}

// Kept open, the send's reply does not mark the bravas the printers took. Whichever way the device
// parks that reply, the parked copy keeps them sent, and the next send does not print them again.
TEST_F(EnvioAparcado, ParkingTheReplyOfAKeptOpenSendKeepsWhatWentToTheKitchen) {
  const auto conCurso = [](std::string copia) { return copia.insert(1, R"("OI":"1",)"); };
  const struct {
    const char* como;
    const char* metodo;
    std::function<std::string(const std::string&)> argumentos;
    size_t error;
  } casos[] = {
      {"synchronised and parked", "SincronizarTicketJSON", [](const std::string& c) { return c + ",1"; }, 1},
      {"bill printed and parked", "SincronizarTicketJSON", [](const std::string& c) { return c + ",5"; }, 1},
      {"course called, kept open", "SincronizarTicketJSON", [&](const std::string& c) { return conCurso(c) + ",7"; },
       1},
      {"course called and parked", "SincronizarTicketJSON", [&](const std::string& c) { return conCurso(c) + ",8"; },
       1},
      {"parked", "AparcarTicketJSON", [](const std::string& c) { return c; }, 0},
      {"course called by the older entry and parked", "EnviarOrdenJSON",
       [](const std::string& c) { return c + R"(,"1",1)"; }, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    working->Exec("DELETE FROM LINEAVENTA_APARCADO; DELETE FROM TICKET_APARCADO;");
    Aparcado(7, "M01", {{"CANA", 2, 2.2}}, false, "g7");
    working->Exec(
        "UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = 2, "
        "HORA = CAST(CURRENT_DATE AS TIMESTAMP) + 0.5 WHERE TICKET_ = 7");
    std::filesystem::remove_all(spool());
    auto enviado = Llamar("EnviarComandaV5JSON", Mesa7() + ",\"\"");
    ASSERT_EQ(enviado.error(), "");
    ASSERT_EQ(Impresos()["cocina"], 1);
    auto r = Llamar(c.metodo, c.argumentos(rest::ToJsonText(enviado.result()[0])) + ",\"\"");
    EXPECT_EQ(r.error(c.error), "");
    EXPECT_EQ(Enviadas(), "CANA|S|2;PATATAS|S|1");
    // A course called goes to the kitchen printer too; the next send adds nothing to it.
    const int cocina = Impresos()["cocina"];
    EXPECT_EQ(Llamar("EnviarComandaV5JSON", Mesa7(R"("ap":"S")") + ",\"\"").error(), "");
    EXPECT_EQ(Impresos()["cocina"], cocina) << "the bravas printed again";
  }
}

// The device lost the reply and sends the same call again, kept open or parking: what the first
// call printed is not printed twice.
TEST_F(EnvioAparcado, ARetriedSendDoesNotPrintWhatTheParkedCopySaysWentOut) {
  for (const char* ap : {"", R"("ap":"S")"}) {
    SCOPED_TRACE(ap);
    for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Llamar("EnviarComandaV5JSON", Mesa7(ap) + ",\"\"").error(), "");
    EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"cocina", 1}}));
    EXPECT_EQ(Enviadas(), "CANA|S|2;PATATAS|S|1");
  }
}

// The waiter deleted the beer that went out at noon and added a beer again at half past: it is a
// new line of the same article, and it goes to the bar; a retry of that send prints nothing more.
TEST_F(EnvioAparcado, ALineDeletedAndAddedAgainGoesToTheKitchen) {
  const std::string nueva = ConHora(Documento("M01", {{"CANA", 2, 2.2}}, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7","ap":"S")"),
                                    "12:30:00");
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Llamar("EnviarComandaV5JSON", nueva + ",\"\"").error(), "");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}}));
  EXPECT_EQ(Enviadas(), "CANA|S|2");
}

// A line whose article the catalogue does not have is refused by the database when the ticket is
// stored: the park rolls back, nothing is printed, the parked copy keeps what it had, and the
// device is told to update its articles (the database's own text goes to the log only).
TEST_F(EnvioAparcado, ALineOfAnArticleNotOnFileIsRefusedBeforeAnythingIsPrinted) {
  const std::string kArticuloNoExiste =
      "Artículo no existe. Debe actualizar los artículos en el dispositivo móvil con Mesav@nt.";
  for (const char* ap : {"", R"("ap":"S")"}) {
    SCOPED_TRACE(ap);
    const std::string documento = ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"NOEXISTE", 1, 3}},
                                                    std::string(R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")") +
                                                        (*ap ? "," : "") + ap));
    auto r = Llamar("EnviarComandaV5JSON", documento + ",\"\"");
    EXPECT_EQ(rest::ToJsonText(r.result()[0]), R"({"D":[]})");
    EXPECT_EQ(r.error(), kArticuloNoExiste);
    EXPECT_TRUE(Impresos().empty());
    EXPECT_EQ(Enviadas(), "CANA|S|2");
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), "N");
  }
  EXPECT_EQ(LogCount("Error aparcando ticket: Artículo no existe."), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  // Never parked, it is not parked either.
  auto r = Llamar("EnviarComandaV5JSON", Documento("M02", {{"NOEXISTE", 1, 3}}, R"("ID":"g8","ap":"S")") + ",\"\"");
  EXPECT_EQ(r.error(), kArticuloNoExiste);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  EXPECT_TRUE(Impresos().empty());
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
