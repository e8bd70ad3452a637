// The whole road of a table's ticket over a real socket, as two waiters' devices take it: Ana
// logs in, attaches to the shift, builds the ticket line by line, parks it, sends its kitchen
// order (a slip per kitchen printer, the kitchen monitors' rows, a notice to the devices); Luis
// takes the table on his device, prints the bill and collects it into a final ticket.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "platform/db/query.h"
#include "support/camino_ticket.h"
#include "support/udp_device.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;
using testing_support::UdpDevice;

namespace {

class CaminoTicket : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    // The devices listen for notices on a port of the test; the server's own address is not
    // theirs, so they all get them.
    data.reset();
    std::ofstream(dataFolder() / "KSRV.ini")
        << "[DataSnap Server]\nHttpIp=127.0.0.2\nHttpPort=0\n[Debug]\nLogDebug=1\nRebootHoraStr=\nEnvioMonitores=1\n"
        << "[Impresion]\nCarpetaFormatos=" << MESAVANT_REPORTS_DIR << "\nCarpetaSpool=" << spool().string() << "\n";
    auto opciones = DataOptions();
    opciones.noticePort = dispositivos.port();
    data = std::make_unique<TMesavantServerData>(opciones);
  }

  UdpDevice dispositivos{"127.0.0.1", 0};
};

TEST_F(CaminoTicket, FromTheFirstLineToTheFinalTicketOnTwoDevices) {
  const std::string hoy = TDateTime::Today().FormatDate();
  Entrar(tablet, "ana", "ana1", "tab1");
  auto turno = Llamar("AbrirTurno", R"({"caja_":1,"almacen_":"001","serie_":1,"turno":1,"vendedor_":"0001",)"
                                    R"("fecha_apertura":")" + hoy + R"("},"","")");
  ASSERT_EQ(turno.error(0), "");

  // Three lines on an empty ticket at table M05, each answer the device's new working copy.
  std::string ticket = Documento("M05", {}, R"("ID":"mesa5-1")");
  for (const char* linea : {R"({"art":"CANA","uds":"2"})", R"({"art":"PATATAS"})", R"({"art":"CROQUETAS","uds":"1"})"}) {
    auto r = Llamar("AddLineaTicket_v2", ticket + "," + linea + ",[],\"\"");
    ASSERT_EQ(r.error(), "") << linea;
    ticket = rest::ToJsonText(r.result()[0]);
  }
  // The kitchen order parks the ticket: the devices hear of it.
  auto envio = Llamar("EnviarComandaV5JSON", ticket.substr(0, ticket.size() - 1) + R"(,"ap":"S"},"")");
  ASSERT_EQ(envio.error(), "");
  const std::string numero = Scalar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'mesa5-1'");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD FROM LINEACOMANDA WHERE TICKET_APARCADO = " + numero +
                  " ORDER BY NUM_LIN"),
            "PATATAS|1;CROQUETAS|1");
  const auto avisos = dispositivos.Receive(1);
  EXPECT_NE(std::find(avisos.begin(), avisos.end(), "BM_COMANDAS_CHANGE"), avisos.end());

  // Luis takes the table on his own device.
  ClienteDispositivo tablet2 = Cliente();
  Entrar(tablet2, "luis", "luis2", "tab2");
  auto tomado = Llamar(tablet2, "luis", "tab2", "AparcarYRecuperarTicketJSON",
                       R"({"D":[]},1,)" + numero + R"(,1,1,"M05",0,0,0,"")");
  ASSERT_EQ(tomado.error(), "");
  std::string mesa = rest::ToJsonText(tomado.result()[0]);
  EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = " + numero), "S");
  // While he holds it, Ana's device cannot take it.
  auto otra = Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,)" + numero + R"(,1,1,"M05",0,0,0,"")");
  EXPECT_EQ(otra.error(), "Ticket bloqueado recuperado en otra sesión.");

  auto cuenta = Llamar(tablet2, "luis", "tab2", "ImprimirCuentaJSON", mesa + ",0,\"\"");
  EXPECT_EQ(cuenta.error(), "");
  EXPECT_EQ(Impresos().at("caja"), 1);
  const double total = tomado.result()[0]["s"].GetDouble();
  auto cobro = Llamar(tablet2, "luis", "tab2", "CobrarTicketJSON",
                      mesa.substr(0, mesa.size() - 1) + R"(,"F":)" + FormatNumber(total) + R"(},0,0,0,"M05","")");
  EXPECT_EQ(cobro.error(), "");
  EXPECT_EQ(rest::ToJsonText(cobro.result()[0]), R"({"O":"1/1"})");
  EXPECT_EQ(Filas("SELECT LOCALIZADOR, VENDEDOR_ FROM TICKET"), "M05|0001");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA"), 3);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

// A waiter's device runs the whole road of one table's ticket after another: the third runs on
// statements its attachments kept from the first two, preparing none afresh. The calls of a
// ticket run more texts between them than an attachment kept once (preparing each again made the
// road a third slower); a call that comes to run more than it keeps shows here.
class SentenciasGuardadas : public MesaPrueba {
 protected:
  void Camino(int n) {
    const std::string mesa = "M0" + std::to_string(n);
    std::string ticket = camino_ticket::TicketNuevo(mesa, "guardadas-" + std::to_string(n));
    for (const char* articulo : camino_ticket::kArticulos) {
      auto r = Llamar("AddLineaTicket_v2", camino_ticket::AnadirLinea(ticket, articulo));
      ASSERT_EQ(r.error(), "") << articulo;
      ticket = rest::ToJsonText(r.result()[0]);
    }
    ASSERT_EQ(Llamar("EnviarComandaV5JSON", camino_ticket::EnviarYAparcar(ticket)).error(), "");
    auto lista = Llamar("GetTicketsAparcadosJSON", camino_ticket::ListaAparcados());
    ASSERT_EQ(lista.error(), "");
    ASSERT_EQ(lista.result()[0].Size(), 1u);
    const rapidjson::Value& aparcado = lista.result()[0][0];
    auto tomado = Llamar("AparcarYRecuperarTicketJSON",
                         camino_ticket::Recuperar(aparcado["c"].GetInt(), aparcado["a"].GetInt()));
    ASSERT_EQ(tomado.error(), "");
    auto cobro = Llamar("CobrarTicketJSON", camino_ticket::CobrarEnEfectivo(tomado.result()[0]));
    ASSERT_EQ(cobro.error(), "");
    EXPECT_EQ(rest::ToJsonText(cobro.result()[0]), R"({"O":"1/)" + std::to_string(n) + R"("})");
  }
};

TEST_F(SentenciasGuardadas, AWholeTicketsRoadRunsOnTheStatementsItsAttachmentsKept) {
  for (const bool monitores : {false, true}) {
    SCOPED_TRACE(monitores ? "kitchen monitors fed" : "no kitchen monitors");
    Configurar(monitores);
    const int primero = monitores ? 4 : 1;
    ASSERT_NO_FATAL_FAILURE(Camino(primero));
    ASSERT_NO_FATAL_FAILURE(Camino(primero + 1));
    const uint64_t antes = db::StatementsPreparedAfresh();
    ASSERT_NO_FATAL_FAILURE(Camino(primero + 2));
    EXPECT_EQ(db::StatementsPreparedAfresh() - antes, 0u);
  }
}

}  // namespace
