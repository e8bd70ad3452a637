// Over a real socket: a device prints the bill of the ticket it holds (parking it afterwards when
// asked) or makes the ticket final without printing.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "support/leer_fichero.h"
#include "tickets/ticket.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

class Cuenta : public MesaPrueba {};

TEST_F(Cuenta, ADocumentThatCannotBeReadPrintsNothing) {
  auto r = Llamar("ImprimirCuentaJSON", R"({"b":1,"g":"M01"},1,"")");
  EXPECT_EQ(rest::ToJsonText(r.result()[0]), R"({"P":"0","Q":"0"})");
  EXPECT_EQ(r.error(), "Falta el campo D");
  auto c = Llamar("ConsolidarCuentaJSON", R"({"b":1,"g":"M01"},"")");
  EXPECT_EQ(rest::ToJsonText(c.result()[0]), R"({"D":[]})");
  EXPECT_EQ(c.error(), "Falta el campo D");
  EXPECT_EQ(LogCount("Falta el campo D"), 2);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG"), 0);
}

}  // namespace

namespace {

class CuentaMesa : public Cuenta {
 protected:
  // The reply of ImprimirCuentaJSON as "<reply>|<error>".
  std::string Imprimir(const std::string& documento, int aparcar) {
    auto r = Llamar("ImprimirCuentaJSON", documento + "," + std::to_string(aparcar) + ",\"\"");
    ultimaHC = r.result()[0].HasMember("HC") ? r.result()[0]["HC"].GetString() : "";
    rapidjson::Document sinHC;
    sinHC.CopyFrom(r.result()[0], sinHC.GetAllocator());
    if (sinHC.HasMember("HC")) sinHC.EraseMember("HC");
    return rest::ToJsonText(sinHC) + "|" + r.error();
  }
  std::string Logs() { return Filas("SELECT CODOPER, DESCOPER FROM LOG ORDER BY RDB$DB_KEY"); }
  void Consolidar(bool si) { sessions.Find(tablet.session())->Put("CONSOLIDAR_TICKET_AL_IMPRIMIR", si ? "S" : "N"); }

  std::string ultimaHC;
};

TEST_F(CuentaMesa, ABillPrintedAndTheTicketParkedAfterIt) {
  const std::string ticket = Documento("M01", {{"CANA", 2, 2.2}}, R"("ID":"g1")");
  EXPECT_EQ(Imprimir(ticket, 1), R"({"P":"0","Q":"0"}|)");
  EXPECT_EQ(ultimaHC.substr(0, 10), TDateTime::Today().FormatDate());
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
  const std::string numero = Scalar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g1'");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR, VALIDADO FROM TICKET_APARCADO"), "M01|N");
  EXPECT_EQ(Logs(), "PRINTTICKET|Imprimir cuenta;UPDTICKET|Aparcar ticket: 01/01/" +
                        std::string(7 - numero.size(), '0') + numero);
  EXPECT_TRUE(LogHas("ImprimirCuentaJSON::Ticket aparcado en el localizador M01"));
  // The bill printed again: the same parked ticket, with the device's content.
  EXPECT_EQ(Imprimir(Documento("M01", {{"CANA", 3, 2.2}}, R"("ID":"g1")"), 1), R"({"P":"0","Q":"0"}|)");
  EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET_APARCADO"), numero);
  EXPECT_EQ(Filas("SELECT CANTIDAD FROM LINEAVENTA_APARCADO"), "3");
}

TEST_F(CuentaMesa, WhatTheReplyTellsTheDevice) {
  const struct {
    const char* regla;
    bool consolidar;
    std::string documento;
    int aparcar;
    std::string respuesta;
    int aparcados;
  } casos[] = {
      {"a draft bill has no final number", false, Documento("M02", {{"CANA", 1, 2.2}}), 0, R"({"P":"0","Q":"0"}|)", 0},
      {"parking with no lines parks nothing", false, Documento("M03", {}), 1, R"({"P":"0","Q":"0"}|)", 0},
      {"a ticket made final tells its number", true, Documento("M04", {{"CANA", 1, 2.2}}, R"("ID":"g4")"), 0,
       R"({"P":1,"Q":1}|)", 0},
      {"2 does not park either", true, Documento("M05", {{"CANA", 1, 2.2}}, R"("ID":"g5")"), 2,
       R"({"P":2,"Q":1}|)", 0},
      {"a parked ticket never tells its final number", true, Documento("M06", {{"CANA", 1, 2.2}}, R"("ID":"g6")"),
       1, R"({"P":"0","Q":"0"}|)", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    Consolidar(c.consolidar);
    working->Exec("DELETE FROM TICKET_APARCADO");
    EXPECT_EQ(Imprimir(c.documento, c.aparcar), c.respuesta);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), c.aparcados);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LOG WHERE DESCOPER = 'Imprimir cuenta'"), 5);
}

TEST_F(CuentaMesa, ABillPrintedBeforeKeepsItsTime) {
  Imprimir(Documento("M01", {{"CANA", 1, 2.2}}, R"("HC":"01/02/2026 21:15:00")"), 0);
  EXPECT_EQ(ultimaHC, "01/02/2026 21:15:00");
}

// Lines an earlier print copy left behind without their header (a service stopped while it removed
// them) stand under the number the next copy of the till takes: that copy clears them and prints.
TEST_F(CuentaMesa, ABillPrintsOverLinesAnEarlierCopyLeftBehind) {
  working->Exec("INSERT INTO LINEAVENTA_TEMP (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD) "
                "VALUES (1, 1, 1, 0, 'CANA', 5);"
                "INSERT INTO LINEAVENTA_TEMP (TICKET_, CAJA_, SERIE_, NUM_LIN, ARTICULO_, CANTIDAD) "
                "VALUES (1, 1, 1, 1, 'CANA', 5);");
  EXPECT_EQ(Imprimir(Documento("M01", {{"CANA", 2, 2.2}}), 0), R"({"P":"0","Q":"0"}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_TEMP"), 0);
}

TEST_F(CuentaMesa, ConsolidatingGivesTheTicketItsFinalNumberOnce) {
  auto r = Llamar("ConsolidarCuentaJSON", Documento("M01", {{"CANA", 2, 2.2}}, R"("ID":"g1")") + ",\"\"");
  EXPECT_EQ(r.error(), "");
  const auto& t = r.result()[0];
  EXPECT_EQ(t["A"].GetInt(), 1);
  EXPECT_EQ(t["B"].GetInt(), 1);
  EXPECT_EQ(Filas("SELECT TICKET_, SERIE_ FROM TICKET"), "1|1");
  // Sent again with its final number: the same final ticket, no new number.
  auto otra = Llamar("ConsolidarCuentaJSON", Documento("M01", {{"CANA", 3, 2.2}}, R"("ID":"g1","A":1,"B":1)") + ",\"\"");
  EXPECT_EQ(otra.error(), "");
  EXPECT_EQ(otra.result()[0]["B"].GetInt(), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 1);
  EXPECT_EQ(LogCount("Ticket consolidado"), 2);
}

}  // namespace

namespace {

// The printer test a device starts while setting up: the bill report on its session's ticket
// printer, told in the log only; from a session that never logged in nothing is printed and the
// call still completes.
TEST_F(Cuenta, PrintExPrintsATestBillOnTheSessionsTicketPrinter) {
  auto r = tablet.Post("PrintEx", "[]");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
  EXPECT_TRUE(LogHas("Prueba enviada a impresión"));

  auto nuevo = Cliente();
  auto s = nuevo.Post("PrintEx", "[]");
  EXPECT_EQ(s.status, 200) << s.body;
  EXPECT_EQ(s.body, r.body);
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
  EXPECT_EQ(LogCount("Prueba enviada a impresión"), 1);
}

}  // namespace

namespace {

// Table 7 owed a beer, a cola and a water; a diner paid the beer from Ana's first tablet (tab1),
// after her second (tab3) had taken the table. Each row: a tablet prints the bill from its copy.
// The bill lists what the stored table owes: the cola and the water, never the paid beer, even
// where the copy lists it or lacks the water; a copy from the tablet that saw the table as it
// stands is the table first (its flan with it); a tablet behind the table prints nothing.
TEST_F(CuentaMesa, TheBillOfAPartlyPaidTableListsWhatTheStoredTableOwes) {
  Aparcado(7, "M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}, {"AGUA", 1, 1.5}}, false, "g7");
  ClienteDispositivo segunda = Cliente(), sinNota = Cliente();
  Entrar(segunda, "ana", "ana1", "tab3");
  Entrar(sinNota, "ana", "ana1", "tab5");
  const std::string tomar = R"({"D":[]},1,7,1,1,"",0,0,0,"")";
  const auto cabecera = [](const char* pago) { return std::string(R"("v":"S","w":7,"x":1,"y":1,"ID":"g7",)") + pago; };
  ASSERT_EQ(Llamar(segunda, "ana", "tab3", "AparcarYRecuperarTicketJSON", tomar).error(), "");
  ASSERT_EQ(Llamar(segunda, "ana", "tab3", "AparcarTicketJSON",
                   Documento("M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}, {"AGUA", 1, 1.5}}, cabecera(R"("F":0)")) + ",\"\"")
                .error(0),
            "");
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", tomar).error(), "");
  ASSERT_EQ(Llamar("CobrarTicketJSON", Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}, {"AGUA", 0, 1.5}},
                                                 cabecera(R"("F":2)")) +
                                           R"(,0,1,0,"M01","")")
                .error(),
            "");
  const struct {
    const char* como;
    ClienteDispositivo* cliente;
    const char* id;
    std::vector<Linea> copia;
    const char* error;
    const char* queda;  // the table afterwards
  } casos[] = {
      {"the second tablet, which did not see the part", &segunda, "tab3",
       {{"CANA", 1, 2}, {"COLA", 1, 2.5}, {"AGUA", 1, 1.5}}, TTicket::kMesaCambiada, "CANA|0;COLA|1;AGUA|1"},
      {"a tablet the service has no record for, whose copy lists the beer and lacks the water", &sinNota, "tab5",
       {{"CANA", 1, 2}, {"COLA", 1, 2.5}}, "", "CANA|0;COLA|1;AGUA|1"},
      {"the tablet that paid the part, with a flan added", &tablet, "tab1",
       {{"CANA", 0, 2}, {"COLA", 1, 2.5}, {"AGUA", 1, 1.5}, {"FLAN", 1, 4.5}}, "", "CANA|0;COLA|1;AGUA|1;FLAN|1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    std::filesystem::remove_all(spool());
    const auto r = Llamar(*c.cliente, "ana", c.id, "ImprimirCuentaJSON",
                          Documento("M01", c.copia, cabecera(R"("F":0)")) + ",0,\"\"");
    EXPECT_EQ(r.error(), c.error);
    std::string cuenta;
    if (std::filesystem::exists(spool()))
      for (const auto& f : std::filesystem::directory_iterator(spool())) cuenta += testing_support::LeerFichero(f.path());
    if (*c.error) {
      EXPECT_EQ(cuenta, "") << "nothing printed";
    } else {
      EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"caja", 1}}));
      EXPECT_NE(cuenta.find("COLA"), std::string::npos) << cuenta;
      EXPECT_NE(cuenta.find("AGUA"), std::string::npos) << cuenta;
      EXPECT_EQ(cuenta.find("CANA"), std::string::npos) << cuenta;
      EXPECT_EQ(cuenta.find("FLAN") != std::string::npos, std::string(c.queda).find("FLAN") != std::string::npos)
          << cuenta;
    }
    EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 ORDER BY NUM_LIN"), c.queda);
  }
}

// The bill is printed from a copy numbered by its own places, which leaves out the lines paid
// whole; the table parked after it keeps its lines under their own numbers. Ana pays the beer, the
// table's first line, whole and parks her bill: the table stands as before the print.
TEST_F(CuentaMesa, ABillParkedAfterItKeepsTheTablesNumbersPastALinePaidWhole) {
  Aparcado(7, "M01", {{"CANA", 1, 2}, {"COLA", 1, 2.5}, {"AGUA", 1, 1.5}}, false, "g7");
  const std::string cabecera = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7",)";
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
  ASSERT_EQ(Llamar("CobrarTicketJSON", Documento("M01", {{"CANA", 1, 2}, {"COLA", 0, 2.5}, {"AGUA", 0, 1.5}},
                                                 cabecera + R"("F":2)") +
                                           R"(,0,1,0,"M01","")")
                .error(),
            "");
  const std::string copia = Documento("M01", {{"CANA", 0, 2}, {"COLA", 1, 2.5}, {"AGUA", 1, 1.5}}, cabecera + R"("F":0)");
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez == 0 ? "first" : "again");
    EXPECT_EQ(Imprimir(copia, 1), R"({"P":"0","Q":"0"}|)");
    EXPECT_EQ(Filas("SELECT NUM_LIN_ART, ARTICULO_, CANTIDAD, VALIDADO FROM LINEAVENTA_APARCADO L JOIN "
                    "TICKET_APARCADO T ON T.TICKET_ = L.TICKET_ WHERE L.TICKET_ = 7 ORDER BY NUM_LIN"),
              "0|CANA|0|N;1|COLA|1|N;2|AGUA|1|N");
  }
}

}  // namespace
