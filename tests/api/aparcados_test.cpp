// Over a real socket: a table's open ticket moved to another table, cancelled with its kitchen
// orders, or merged into another table's ticket with the kitchen orders already sent for it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "support/hasta.h"
#include "support/leer_fichero.h"
#include "engine/cartova_methods.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "tickets/ticket.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

// Table M01 holds ticket 7 (two beers and a coffee, sent to the kitchen), M02 ticket 8 (bravas),
// M03 ticket 9, parked without lines.
class Aparcados : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    Aparcado(7, "M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, true);
    Aparcado(8, "M02", {{"PATATAS", 1, 5.5}}, true);
    Aparcado(9, "M03", {});
  }
  std::string Logs() { return Filas("SELECT CODOPER, DESCOPER FROM LOG ORDER BY RDB$DB_KEY"); }
};

TEST_F(Aparcados, CancellingRemovesTheParkedTicketWithItsKitchenOrders) {
  auto r = Llamar("AnularTicketAparcado", Documento("M01", {}, R"("a":7)") + ",\"\"");
  EXPECT_EQ(r.error(0), "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = 7"), 0);
  // The kitchen monitors no longer show its dishes.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA WHERE TICKET_APARCADO = 7"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = 8"), 1);  // another table's stay
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA WHERE TICKET_APARCADO = 8"), 1);
  EXPECT_EQ(Logs(), "DELTICKET|Anular ticket");
  EXPECT_TRUE(LogHas("Anulado ticket aparcado"));
}

TEST_F(Aparcados, WhatCannotBeCancelled) {
  const struct {
    const char* regla;
    std::string documento;
    const char* error;
  } casos[] = {
      {"a parked ticket without lines counts as not found", Documento("M03", {}, R"("a":9)"),
       "El ticket aparcado no se encuentra. No se puede anular."},
      {"an unknown number", Documento("M01", {}, R"("a":70)"), "El ticket aparcado no se encuentra. No se puede anular."},
      {"the parked number alone does not name it", Documento("M01", {}, R"("w":7,"x":1)"),
       "El ticket aparcado no se encuentra. No se puede anular."},
      {"a document without lines array", R"({"a":7,"c":1})", "Falta el campo D"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Llamar("AnularTicketAparcado", c.documento + ",\"\"").error(0), c.error);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 3);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA"), 2);
  EXPECT_EQ(Logs(), "");
  EXPECT_EQ(LogCount("El ticket aparcado no se encuentra. No se puede anular."), 3);
}

// Ana's own table, taken on her device, moves as her device has it; a device that sends no lines
// moves it as stored.
TEST_F(Aparcados, MovingTakesTheTicketToTheNewTableUnderItsOwnNumber) {
  const struct {
    const char* mesa;
    std::vector<Linea> lineas;  // the device's copy
    const char* guardadas;      // the parked lines after the move, which the reply carries
    const char* log;            // the table's name: its description, else its code
  } casos[] = {
      {"M04", {{"CANA", 3, 2.2}, {"CAFE", 1, 1.3}}, "CANA|3;CAFE|1", "UPDTICKET|Cambiar localizador ticket: M04 - M04"},
      {"M08", {}, "CANA|3;CAFE|1", "UPDTICKET|Cambiar localizador ticket: M08 - Reservado"},
  };
  // The device took the table: its copy is the waiter's word.
  ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mesa);
    working->Exec("DELETE FROM LOG");
    // The device names the parked ticket by its parked number; the parked till is not sent.
    const std::string documento = Documento(c.mesa, c.lineas, R"("v":"S","w":7,"x":1,"ID":"g7")");
    auto r = Llamar("CambiarLocalizadorTicketAparcado", documento + ",\"\"");
    EXPECT_EQ(r.error(), "");
    const auto& t = r.result()[0];
    EXPECT_STREQ(t["g"].GetString(), c.mesa);
    ASSERT_EQ(t["D"].Size(), 2u);
    EXPECT_EQ(t["D"][0]["l"].GetDouble(), 3);
    EXPECT_EQ(Filas("SELECT TICKET_, SERIE_, CAJA_, LOCALIZADOR, VENDEDOR_ FROM TICKET_APARCADO WHERE TICKET_ = 7"),
              "7|1|1|" + std::string(c.mesa) + "|0001");
    EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 ORDER BY NUM_LIN"),
              c.guardadas);
    EXPECT_EQ(Logs(), c.log);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = 7"), 1);  // moving keeps the orders
  EXPECT_EQ(LogCount("Modificado localizador de ticket aparcado"), 2);
  // Still a ticket like any other: it can be cancelled.
  EXPECT_EQ(Llamar("AnularTicketAparcado", Documento("M08", {}, R"("a":7)") + ",\"\"").error(0), "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 0);
}

// A move asked again after its reply was lost finds the table where it asked it to go: the
// kitchen is told of the change once.
TEST_F(Aparcados, AMoveAskedAgainPrintsTheTableChangeOnce) {
  sessions.Find(tablet.session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
  working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = 7;");
  const std::string mover = Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("v":"S","w":7,"x":1,"ID":"g7")");
  ASSERT_EQ(Llamar("CambiarLocalizadorTicketAparcado", mover + ",\"\"").error(), "");
  const auto impresos = Impresos();
  ASSERT_FALSE(impresos.empty()) << "the change is printed";
  const auto r = Llamar("CambiarLocalizadorTicketAparcado", mover + ",\"\"");
  EXPECT_EQ(r.error(), "");
  EXPECT_STREQ(r.result()[0]["g"].GetString(), "M04");
  EXPECT_EQ(Impresos(), impresos) << "nothing changed: nothing printed";
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = 7"), "M04");
}

// The printer's folder is away for a move: the move is stored and answered with the printer's
// error, and the kitchen still has the old table. Asked again, even after a restart, the move
// prints the slip the kitchen never got, from the table the kitchen has; asked once more, nothing.
TEST_F(Aparcados, AMoveWhoseSlipFailedPrintsItWhenAskedAgain) {
  const auto cambiosLoc = [this] { sessions.Find(tablet.session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S"); };
  cambiosLoc();
  working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = 7;");
  const std::string mover =
      Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("v":"S","w":7,"x":1,"ID":"g7")") + ",\"\"";
  // A file where the spool folder should be: no print can go out, whoever runs the test.
  std::filesystem::remove_all(spool());
  std::ofstream(spool()) << "fuera";
  EXPECT_EQ(Llamar("CambiarLocalizadorTicketAparcado", mover).error(), "Error enviando el documento a la impresora");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = 7"), "M04");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM COMANDA WHERE TICKET_APARCADO = 7"), "M01");
  std::filesystem::remove(spool());
  Reiniciar();
  cambiosLoc();
  const auto r = Llamar("CambiarLocalizadorTicketAparcado", mover);
  EXPECT_EQ(r.error(), "");
  EXPECT_STREQ(r.result()[0]["g"].GetString(), "M04");
  const auto impresos = Impresos();
  EXPECT_FALSE(impresos.empty()) << "the change is printed";
  for (const auto& [impresora, trabajos] : impresos) EXPECT_EQ(trabajos, 1) << impresora;
  for (const auto& f : std::filesystem::directory_iterator(spool())) {
    const std::string slip = testing_support::LeerFichero(f.path());
    EXPECT_NE(slip.find("Antes:   M01"), std::string::npos) << slip;
    EXPECT_NE(slip.find("Ahora:   M04"), std::string::npos) << slip;
  }
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM COMANDA WHERE TICKET_APARCADO = 7"), "M04");
  EXPECT_EQ(Llamar("CambiarLocalizadorTicketAparcado", mover).error(), "");
  EXPECT_EQ(Impresos(), impresos) << "the kitchen has the new table: nothing printed";
}

// A move refused prints nothing: the kitchen is told of a change only once the table is there.
TEST_F(Aparcados, AMoveRefusedPrintsNoTableChange) {
  sessions.Find(tablet.session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
  working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = 7;");
  const struct {
    const char* como;
    std::vector<Linea> copia;
  } casos[] = {
      {"a copy with a beer less than the table", {{"CANA", 1, 2.2}, {"CAFE", 1, 1.3}}},
      {"a copy without the coffee", {{"CANA", 2, 2.2}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const auto r = Llamar("CambiarLocalizadorTicketAparcado",
                          Documento("M04", c.copia, R"("v":"S","w":7,"x":1,"ID":"g7")") + ",\"\"");
    EXPECT_NE(r.error().find(TTicket::kMesaCambiada), std::string::npos) << r.body;
    EXPECT_TRUE(Impresos().empty());
    EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = 7"), "M01");
  }
}

// The same move asked again while the first still runs (one of them waits for the table's row,
// which the test holds, the other for the table's turn): the second finds the table moved by the
// first and prints nothing.
TEST_F(Aparcados, AMoveAskedAgainWhileTheFirstStillRunsPrintsTheTableChangeOnce) {
  working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = 7;");
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "tab1");
  for (auto* c : {&tablet, &otra}) sessions.Find(c->session())->Put("IMPRIMIR_CAMBIO_LOCALIZADOR", "S");
  const std::string mover =
      Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("v":"S","w":7,"x":1,"ID":"g7")") + ",\"\"";
  const auto otraConexion = working->AttachAgain();
  db::Transaction fila(*otraConexion);
  db::Statement bloqueo(fila);
  fila.Start();
  bloqueo.SetSql("UPDATE TICKET_APARCADO SET TICKET_ = TICKET_ WHERE TICKET_ = 7");
  bloqueo.ExecQuery();
  std::string primera = "sin respuesta", repetida = "sin respuesta";
  std::thread uno([&] { primera = Llamar("CambiarLocalizadorTicketAparcado", mover).error(); });
  std::thread otro([&] { repetida = Llamar(otra, "ana", "tab1", "CambiarLocalizadorTicketAparcado", mover).error(); });
  const bool espero = testing_support::Hasta([] { return TCartovaMethods::TurnoTicket::Esperando() > 0; });
  EXPECT_TRUE(Impresos().empty()) << "nothing is printed before the move is stored";
  fila.Rollback();
  uno.join();
  otro.join();
  EXPECT_TRUE(espero) << "the repeat did not wait for the first move";
  EXPECT_EQ(primera, "");
  EXPECT_EQ(repetida, "");
  const auto impresos = Impresos();
  EXPECT_FALSE(impresos.empty()) << "the change is printed";
  for (const auto& [impresora, trabajos] : impresos) EXPECT_EQ(trabajos, 1) << impresora;
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = 7"), "M04");
}

// Ana takes her table back, adds a water on the device (not parked yet) and moves the table: the
// water moves with it.
TEST_F(Aparcados, MovingHerTableKeepsTheLinesAddedOnTheDevice) {
  auto tomada = Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")");
  ASSERT_EQ(tomada.error(), "");
  auto anadida = Llamar("AddLineaTicket_v2", rest::ToJsonText(tomada.result()[0]) + R"(,{"art":"AGUA"},[],"")");
  ASSERT_EQ(anadida.error(), "");
  rapidjson::Document copia;
  copia.CopyFrom(anadida.result()[0], copia.GetAllocator());
  copia["g"].SetString("M04");
  auto r = Llamar("CambiarLocalizadorTicketAparcado", rest::ToJsonText(copia) + ",\"\"");
  EXPECT_EQ(r.error(), "");
  EXPECT_EQ(r.result()[0]["D"].Size(), 3u);
  EXPECT_STREQ(r.result()[0]["g"].GetString(), "M04");
  EXPECT_EQ(Filas("SELECT T.LOCALIZADOR, L.ARTICULO_, L.CANTIDAD FROM TICKET_APARCADO T JOIN LINEAVENTA_APARCADO L ON "
                  "L.TICKET_ = T.TICKET_ WHERE T.TICKET_ = 7 ORDER BY L.NUM_LIN"),
            "M04|CANA|2;M04|CAFE|1;M04|AGUA|1");
}

// Each row: what the devices did with table 7 (two beers, sent, and a coffee, not sent), and the
// copy a device then moves to M04. The move judges the copy as a park of it is judged, by what
// that device saw: from a device that saw the table as it stands it is the waiter's word, from one
// behind it is refused, and from one the service has no record for it may only add lines (every
// stored line kept as stored). Each row is run through both doors on the same table.
TEST_F(Aparcados, AMovedCopyIsJudgedAsAParkedOne) {
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "tab3");
  const auto tomar = [this](ClienteDispositivo& c, const std::string& id) {
    ASSERT_EQ(Llamar(c, "ana", id, "AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
  };
  const auto aparcar = [this](ClienteDispositivo& c, const std::string& id, const std::vector<Linea>& lineas) {
    return Llamar(c, "ana", id, "AparcarTicketJSON",
                  Documento("M01", lineas, R"("v":"S","w":7,"x":1,"ID":"g7","F":0)") + ",\"\"")
        .error(0);
  };
  const struct {
    const char* como;
    std::function<void()> antes;
    bool segunda;               // the copy is the second tablet's
    std::vector<Linea> copia;
    const char* error;          // through both doors
    const char* queda;          // the table's lines afterwards
    const char* errorMover;     // where the move's own rule answers otherwise
    const char* quedaMover;
  } casos[] = {
      {"a tablet that saw the table as it stands drops the water nobody sent",
       [&] {
         tomar(tablet, "tab1");
         ASSERT_EQ(aparcar(tablet, "tab1", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.8}}), "");
       },
       false, {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, "", "CANA|2;CAFE|1", nullptr, nullptr},
      {"a tablet that saw the table as it stands takes a sent beer off",
       [&] { tomar(tablet, "tab1"); }, false, {{"CANA", 1, 2.2}, {"CAFE", 1, 1.3}}, "", "CANA|1;CAFE|1", nullptr,
       nullptr},
      {"the second tablet's copy from before the first added a water",
       [&] {
         tomar(otra, "tab3");
         ASSERT_EQ(aparcar(otra, "tab3", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}), "");
         tomar(tablet, "tab1");
         ASSERT_EQ(aparcar(tablet, "tab1", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.8}}), "");
       },
       true, {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"FLAN", 1, 4.5}}, TTicket::kMesaCambiada, "CANA|2;CAFE|1;AGUA|1",
       nullptr, nullptr},
      {"a tablet the service has no record for adds a water", {}, false,
       {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.8}}, "", "CANA|2;CAFE|1;AGUA|1", nullptr, nullptr},
      {"a tablet the service has no record for drops the coffee nobody sent", {}, false, {{"CANA", 2, 2.2}},
       TTicket::kMesaCambiada, "CANA|2;CAFE|1", nullptr, nullptr},
      {"a tablet the service has no record for raises the coffee", {}, false, {{"CANA", 2, 2.2}, {"CAFE", 2, 1.3}},
       TTicket::kMesaCambiada, "CANA|2;CAFE|1", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    for (const bool mover : {false, true}) {
      SCOPED_TRACE(std::string(c.como) + (mover ? ", moved" : ", parked"));
      working->Exec("DELETE FROM LINEACOMANDA; DELETE FROM COMANDA; DELETE FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7; "
                    "DELETE FROM TICKET_APARCADO WHERE TICKET_ = 7;");
      Aparcado(7, "M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, true, "g7");
      working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = 7 "
                    "AND ARTICULO_ = 'CANA';");
      if (c.antes) c.antes();
      ClienteDispositivo& quien = c.segunda ? otra : tablet;
      const std::string id = c.segunda ? "tab3" : "tab1";
      const bool propia = mover && c.errorMover;
      const std::string error =
          mover ? Llamar(quien, "ana", id, "CambiarLocalizadorTicketAparcado",
                         Documento("M04", c.copia, R"("v":"S","w":7,"x":1,"ID":"g7")") + ",\"\"")
                      .error()
                : aparcar(quien, id, c.copia);
      EXPECT_EQ(error, propia ? c.errorMover : c.error);
      EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 ORDER BY NUM_LIN"),
                propia ? c.quedaMover : c.queda);
      EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = 7"),
                mover && error.empty() ? "M04" : "M01");
    }
  }
}

TEST_F(Aparcados, MovingWhatIsNotParked) {
  const char* noEsta = "El ticket aparcado no se encuentra. No se puede realizar el cambio de localizador.";
  const struct {
    const char* regla;
    std::string documento;
    const char* error;
    bool documentoDevuelto;
  } casos[] = {
      {"the ticket number alone does not name it", Documento("M04", {{"CANA", 1, 2.2}}, R"("a":7)"), noEsta, true},
      {"a parked ticket without lines", Documento("M04", {{"CANA", 1, 2.2}}, R"("w":9,"x":1)"), noEsta, true},
      {"a document that cannot be read", R"({"w":7,"x":1,"g":"M04"})", "Falta el campo D", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    auto r = Llamar("CambiarLocalizadorTicketAparcado", c.documento + ",\"\"");
    EXPECT_EQ(r.error(), c.error);
    const auto& t = r.result()[0];
    if (c.documentoDevuelto) {
      EXPECT_STREQ(t["g"].GetString(), "M04");
    } else {
      EXPECT_EQ(rest::ToJsonText(t), R"({"D":[]})");
    }
  }
  EXPECT_EQ(Filas("SELECT TICKET_, LOCALIZADOR FROM TICKET_APARCADO ORDER BY TICKET_"), "7|M01;8|M02;9|M03");
  EXPECT_EQ(Logs(), "");
}

TEST_F(Aparcados, MergingAddsTheOriginsLinesAndOrdersToTheDestination) {
  auto r = Llamar("AgruparTickets", Documento("M01", {}, R"("a":7)") + "," + Documento("M02", {}, R"("a":8)") + ",\"\"");
  EXPECT_EQ(r.error(0), "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7"), 0);
  // The destination's lines first, then the origin's in their order.
  EXPECT_EQ(Filas("SELECT NUM_LIN_ART, ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO WHERE TICKET_ = 8 "
                  "ORDER BY NUM_LIN_ART"),
            "0|PATATAS|1;1|CANA|2;2|CAFE|1");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR FROM TICKET_APARCADO WHERE TICKET_ = 8"), "M02");
  // The origin's kitchen orders now belong to the destination, at its table.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = 7"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA WHERE TICKET_APARCADO = 8"), 3);
  EXPECT_EQ(Filas("SELECT DISTINCT LOCALIZADOR FROM COMANDA WHERE TICKET_APARCADO = 8"), "M02");
  EXPECT_EQ(Logs(), "UPDTICKET|Agrupado ticket aparcado: Origen 01/01/0000007 | Destino 01/01/0000008");
}

// A table without kitchen orders of its own takes over the origin's when the origin is merged into
// it: the rows go with their kitchen order, and go with it when the table is cancelled.
TEST_F(Aparcados, MergedKitchenOrdersFollowTheirTicketToTheEnd) {
  Aparcado(10, "M05", {{"AGUA", 1, 1.8}});
  ASSERT_EQ(Llamar("AgruparTickets", Documento("M01", {}, R"("a":7)") + "," + Documento("M05", {}, R"("a":10)") + ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Filas("SELECT IDCOMANDA, LOCALIZADOR FROM COMANDA WHERE TICKET_APARCADO = 10"), "10|M05");
  EXPECT_EQ(Filas("SELECT IDCOMANDA, ARTICULO_ FROM LINEACOMANDA WHERE TICKET_APARCADO = 10 ORDER BY NUM_LIN"),
            "10|CANA;10|CAFE");
  EXPECT_EQ(Llamar("AnularTicketAparcado", Documento("M05", {}, R"("a":10)") + ",\"\"").error(0), "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA WHERE TICKET_APARCADO IN (7, 10)"), 0);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), 1);
}

TEST_F(Aparcados, MergingRefusesATicketWithItselfOrOneNotParked) {
  const struct {
    const char* regla;
    int origen, destino;
    const char* error;
  } casos[] = {
      {"a ticket with itself", 7, 7, "No se puede agrupar un ticket consigo mismo."},
      {"an origin that is not parked", 70, 8, "El ticket aparcado no se encuentra. No se pueden agrupar los tickets."},
      {"a destination that is not parked", 7, 80,
       "El ticket aparcado no se encuentra. No se pueden agrupar los tickets."},
      {"an origin without lines", 9, 8, "El ticket aparcado no se encuentra. No se pueden agrupar los tickets."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    auto r = Llamar("AgruparTickets", Documento("M01", {}, "\"a\":" + std::to_string(c.origen)) + "," +
                                          Documento("M02", {}, "\"a\":" + std::to_string(c.destino)) + ",\"\"");
    EXPECT_EQ(r.error(0), c.error);
  }
  EXPECT_EQ(Filas("SELECT TICKET_, COUNT(*) FROM LINEAVENTA_APARCADO GROUP BY TICKET_ ORDER BY TICKET_"), "7|2;8|1");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = 7"), 1);
  EXPECT_EQ(Logs(), "");
}

// Table M01 (ticket 7) asked for its bill as a final ticket: ticket 1/1 holds its lines, unpaid.
// Cancelled, the number would name a sale nobody made: the table is collected instead. Merged
// into M02, the final ticket goes with its lines, and collecting M02 stores the sale under that
// number, once; a table with a final ticket of its own takes no other.
TEST_F(Aparcados, AConsolidatedTablesFinalTicketFollowsItsLines) {
  const std::string cabecera7 = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  const std::string mesa7 = Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, cabecera7);
  ASSERT_EQ(Llamar("SincronizarTicketJSON", mesa7 + ",9,\"\"").error(1), "");
  ASSERT_EQ(Filas("SELECT TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO WHERE TICKET_ = 7"), "1|1");

  EXPECT_EQ(Llamar("AnularTicketAparcado", Documento("M01", {}, R"("a":7)") + ",\"\"").error(0),
            "No se puede anular: la cuenta de la mesa M01 está consolidada en el ticket 1/1. Cóbrela.");
  Aparcado(10, "M05", {{"AGUA", 1, 1.8}});
  ASSERT_EQ(Llamar("SincronizarTicketJSON",
                   Documento("M05", {{"AGUA", 1, 1.8}}, R"("v":"S","w":10,"x":1,"y":1,"ID":"g10")") + ",9,\"\"")
                .error(1),
            "");
  const std::string agrupar7en10 = Documento("M01", {}, R"("a":7)") + "," + Documento("M05", {}, R"("a":10)");
  EXPECT_EQ(Llamar("AgruparTickets", agrupar7en10 + ",\"\"").error(0),
            "No se pueden agrupar: la cuenta de la mesa M01 está consolidada en el ticket 1/1 y la de la mesa M05 tiene "
            "su propio ticket 1/2.");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 1);

  const std::string agrupar7en8 = Documento("M01", {}, R"("a":7)") + "," + Documento("M02", {}, R"("a":8)");
  ASSERT_EQ(Llamar("AgruparTickets", agrupar7en8 + ",\"\"").error(0), "");
  EXPECT_EQ(Filas("SELECT TICKET_DEF, SERIE_DEF FROM TICKET_APARCADO WHERE TICKET_ = 8"), "1|1");
  // A device still holding M01's copy asks for its bill as final again: M01 is gone, and its lines
  // are M02's to sell.
  for (const std::string& cabecera : {cabecera7, cabecera7 + R"(,"A":1,"B":1)"}) {
    SCOPED_TRACE(cabecera);
    EXPECT_EQ(Llamar("SincronizarTicketJSON", Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, cabecera) +
                                                  ",9,\"\"")
                  .error(1),
              "El ticket aparcado 1/7 ya no está en la mesa: la mesa se ha agrupado en la mesa M02 (ticket aparcado "
              "1/8). No se puede consolidar.");
    EXPECT_EQ(Filas("SELECT TICKET_, IMPORTETOTAL FROM TICKET ORDER BY 1"), "1|5.7;2|1.8");
  }
  auto tomada = Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,8,1,1,"",0,0,0,"")");
  ASSERT_EQ(tomada.error(), "");
  rapidjson::Document copia;
  copia.CopyFrom(tomada.result()[0], copia.GetAllocator());
  copia.AddMember("F", copia["s"].GetDouble(), copia.GetAllocator());
  auto cobrada = Llamar("CobrarTicketJSON", rest::ToJsonText(copia) + R"(,0,0,0,"M02","")");
  EXPECT_EQ(cobrada.error(1), "");
  EXPECT_EQ(rest::ToJsonText(cobrada.result()[0]), R"({"O":"1/1"})");
  // One sale of the bravas, the beers and the coffee, under the number consolidated for M01.
  EXPECT_EQ(Filas("SELECT T.TICKET_, L.ARTICULO_, L.CANTIDAD FROM TICKET T JOIN LINEAVENTA L ON L.TICKET_ = T.TICKET_ "
                  "AND L.SERIE_ = T.SERIE_ WHERE T.TICKET_ = 1 ORDER BY L.NUM_LIN"),
            "1|PATATAS|1;1|CANA|2;1|CAFE|1");
  EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET ORDER BY 1"), "1;2");
}

// A merge or a cancel whose reply was lost is asked for again: it is done, and answered so. A
// table that went otherwise is named as gone and where.
TEST_F(Aparcados, AMergeOrCancelAskedAgainIsAnsweredAsDone) {
  const std::string merge7en8 = Documento("M01", {}, R"("a":7)") + "," + Documento("M02", {}, R"("a":8)") + ",\"\"";
  const std::string anular8 = Documento("M02", {}, R"("a":8)") + ",\"\"";
  const struct {
    const char* regla;
    const char* metodo;
    std::string argumentos;
    std::string error;
    const char* quedan;
  } pasos[] = {
      {"the merge", "AgruparTickets", merge7en8, "", "8|3;9|0"},
      {"the same merge again", "AgruparTickets", merge7en8, "", "8|3;9|0"},
      {"the merged table into another",
       "AgruparTickets", Documento("M01", {}, R"("a":7)") + "," + Documento("M03", {}, R"("a":9)") + ",\"\"",
       "El ticket aparcado 1/7 ya no está en la mesa: la mesa se ha agrupado en la mesa M02 (ticket aparcado 1/8).",
       "8|3;9|0"},
      {"the merged table cancelled", "AnularTicketAparcado", Documento("M01", {}, R"("a":7)") + ",\"\"",
       "El ticket aparcado 1/7 ya no está en la mesa: la mesa se ha agrupado en la mesa M02 (ticket aparcado 1/8).",
       "8|3;9|0"},
      {"the cancel", "AnularTicketAparcado", anular8, "", "9|0"},
      {"the same cancel again", "AnularTicketAparcado", anular8, "", "9|0"},
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.regla);
    EXPECT_EQ(Llamar(p.metodo, p.argumentos).error(0), p.error);
    EXPECT_EQ(Filas("SELECT T.TICKET_, (SELECT COUNT(*) FROM LINEAVENTA_APARCADO L WHERE L.TICKET_ = T.TICKET_) "
                    "FROM TICKET_APARCADO T ORDER BY 1"),
              p.quedan);
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA"), 0);
}

TEST_F(Aparcados, ALoginObjectOfAnotherUserIsRefused) {
  auto r = Llamar(tablet, "luis", "tab1", "AnularTicketAparcado", Documento("M01", {}, R"("a":7)") + ",\"\"");
  EXPECT_NE(r.error(0), "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 1);
}

}  // namespace
