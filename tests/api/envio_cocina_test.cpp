// Over a real socket: a device sends its ticket's kitchen order (parking the ticket or keeping
// it open and locked) and calls the next course; and the sends refused before anything is
// printed or stored.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>

#include "api/mesa_prueba.h"
#include "api/sondas_mesa.h"
#include "engine/cartova_methods.h"
#include "foundation/vista_paths.h"
#include "platform/db/pool.h"
#include "platform/rest/session.h"
#include "service/mesavant_session_data.h"
#include "service/plazas_bd.h"
#include "support/hasta.h"
#include "support/recording_service_control.h"
#include "tickets/ticket.h"

extern char** environ;

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

// This test program run again in a process of its own, as the service that ShouldDieWhilePrinting
// (below) plays, with `entorno` added to its environment. Returns its process id (0 on failure).
pid_t ServicioEnOtroProceso(const std::vector<std::string>& entorno) {
  std::vector<std::string> variables(entorno);
  // Not the sharding of the run that started it: the one test named must run there.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("GTEST_", 0) != 0) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string programa = "/proc/self/exe";
  std::string filtro = "--gtest_filter=ServicioQueMuere.ShouldDieWhilePrinting";
  char* argv[] = {programa.data(), filtro.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

class EnvioCocina : public MesaPrueba {
 protected:

  // The reply of EnviarComandaV5JSON as "<reply>|<error>".
  std::string Enviar(const std::string& documento) {
    auto r = Llamar("EnviarComandaV5JSON", documento + ",\"\"");
    if (r.status != 200) return r.body;
    return rest::ToJsonText(r.result()[0]) + "|" + r.error();
  }

  // The service is killed while it prints the kitchen order of `ticket` (sent by Ana on tab1),
  // after it stored the ticket, and started again; Ana logs in on tab1 again.
  void MatarMientrasImprime(const std::string& ticket) {
    // The service that dies prints through CUPS at an address where this test listens: the moment
    // it connects, it has stored the ticket and is printing it.
    Poco::Net::ServerSocket impresora(Poco::Net::SocketAddress("127.0.0.1", 0));
    std::ofstream(dataFolder() / "KSRV.ini")
        << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\n[Debug]\nLogDebug=1\nRebootHoraStr=\n[Impresion]\n"
           "CarpetaFormatos="
        << MESAVANT_REPORTS_DIR << "\n";
    // An embedded database file is one process's at a time.
    server.reset();
    data.reset();
    db::ConnectionPool::Shared().Clear();
    working->Detach();
    systemDB->Detach();

    const pid_t hijo =
        ServicioEnOtroProceso({"MESAVANT_HIJO_RAIZ=" + tmp.path().string(), "MESAVANT_HIJO_TICKET=" + ticket,
                               "CUPS_SERVER=127.0.0.1:" + std::to_string(impresora.address().port())});
    ASSERT_GT(hijo, 0);
    int estado = 0;
    bool imprimiendo = false, acabado = false;
    // Two minutes at most, so that a service that never prints does not hang the test.
    for (int vuelta = 0; vuelta < 600 && !imprimiendo && !acabado; ++vuelta) {
      imprimiendo = impresora.poll(Poco::Timespan(0, 200000), Poco::Net::Socket::SELECT_READ);
      if (!imprimiendo) acabado = waitpid(hijo, &estado, WNOHANG) == hijo;
    }
    if (!acabado) {
      kill(hijo, SIGKILL);
      waitpid(hijo, &estado, 0);
    }
    ASSERT_TRUE(imprimiendo) << "the service never printed; its exit status: " << estado;
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << estado;

    systemDB->Attach();
    working->Attach();
    data = std::make_unique<TMesavantServerData>(DataOptions());
    Configurar(false);
    ArrancarServidor();
    tablet = Cliente();
    Entrar(tablet, "ana", "ana1", "tab1");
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
  const std::string sinTicket = R"({"D":[]})";
  const struct {
    const char* metodo;
    std::string argumentos;
    std::string respuesta;
  } casos[] = {
      {"EnviarComandaV5JSON", ticket + ",\"\"", sinTicket},
      {"SincronizarTicketJSON", ticket + ",3,\"\"", sinTicket},
      {"AddLineaTicket", ticket + R"(,"CANA","1",[],"")", sinTicket},
      {"AddLineaTicket_v2", ticket + R"(,{"art":"CANA"},[],"")", sinTicket},
      {"AparcarYRecuperarTicketJSON", ticket + R"(,1,7,1,1,"M01",0,0,0,"")", sinTicket},
      {"CambiarLocalizadorTicketAparcado", ticket + ",\"\"", sinTicket},
      {"ConsolidarCuentaJSON", ticket + ",\"\"", sinTicket},
      {"AbrirTurnoConTicket", "{}," + ticket + ",\"\"", sinTicket},
      {"ImprimirCuentaJSON", ticket + ",0,\"\"", R"({"P":"0","Q":"0"})"},
      {"CobrarTicketJSON", ticket + R"(,0,0,0,"M01","")", R"({"O":" "})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.metodo);
    auto r = Llamar(tablet, "luis", "tab1", c.metodo, c.argumentos);
    EXPECT_EQ(rest::ToJsonText(r.result()[0]), c.respuesta);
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
  static std::string Mesa7(const std::string& extra = "") {
    return ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}},
                             R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")" + std::string(extra.empty() ? "" : ",") +
                                 extra));
  }
  std::string Enviadas() {
    return Filas("SELECT ARTICULO_, COMANDAIMPRESA, UDS_COMANDA FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 "
                 "ORDER BY NUM_LIN");
  }
  // The tablet takes table 7 and sends it, twice (a retry), as two beers added at half past twelve
  // under `numero` (the line's "b") instead of the beers sent at noon: what was printed.
  std::map<std::string, int> CanaDeLasDoceYMedia(const std::string& numero) {
    std::string copia = ConHora(
        Documento("M01", {{"CANA", 2, 2.2}}, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7","ap":"S")"), "12:30:00");
    copia.replace(copia.find(R"("b":0)"), 5, numero);
    // The tablet took the table: its copy is the waiter's word.
    EXPECT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(), "");
    for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Llamar("EnviarComandaV5JSON", copia + ",\"\"").error(), "");
    return Impresos();
  }
  std::string Logs() { return Filas("SELECT CODOPER, DESCOPER FROM LOG ORDER BY RDB$DB_KEY"); }
};

TEST_F(EnvioCocina, AParkedSendPrintsEachKitchenPrinterOnceAndFreesTheTable) {
  const std::string ticket =
      ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g1","ap":"S")"));
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Filas("SELECT LOCALIZADOR, VALIDADO, ID FROM TICKET_APARCADO"), "M01|N|g1");
  EXPECT_EQ(Filas("SELECT ARTICULO_, COMANDAIMPRESA, UDS_COMANDA FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN"),
            "CANA|S|2;PATATAS|S|1");
  EXPECT_EQ(Filas("SELECT CODOPER, DESCOPER FROM LOG"), "UPDTICKET|Enviar comanda");

  // The device lost the reply and sends the same call again: it goes on with the ticket the first
  // call parked, and finds nothing left to send; so it does when told to go on with the parked
  // copy.
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Enviar(ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g1","ap":"S","fe":2)"))),
            R"({"D":[]}|)");
  // Another ticket with that GUID (other lines) is still refused.
  EXPECT_EQ(Enviar(ConHora(Documento("M01", {{"CANA", 1, 2.2}}, R"("ID":"g1","ap":"S")"))),
            R"({"D":[]}|Error al enviar comanda: GUID Duplicado)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO"), 2);
}

// The parked row of a send carries the moment the order went to the kitchen: the table list shows
// it as the ticket's closing time.
TEST_F(EnvioCocina, ASentTicketIsListedWithTheMomentItWasSent) {
  const double antes = TDateTime::Now().value - 1.0 / 24;
  EXPECT_EQ(Enviar(Documento("M01", {{"CANA", 2, 2.2}}, R"("ID":"g1","ap":"S")")), R"({"D":[]}|)");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE FECHACIERRE > CURRENT_DATE - 1"), 1);
  auto r = Llamar("GetTicketsAparcadosJSON", R"("S",1,"","")");
  ASSERT_EQ(r.result()[0].Size(), 1u) << r.body;
  const std::string l = r.result()[0][0]["l"].GetString();
  EXPECT_NE(l, "30/12/1899 00:00:00");
  EXPECT_GE(TDateTime::Parse(l).value_or(TDateTime()).value, antes) << l;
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

// Kept open with the kitchen monitors fed, a new ticket is parked by its first send; the device
// lost that reply and sends the same ticket again: it prints nothing more and gets the ticket as
// the first send left it, its number included, with which the device later cancels or merges it.
TEST_F(EnvioCocina, AKeptOpenSendAskedForAgainAnswersAsTheFirst) {
  Configurar(true);
  const std::string ticket = ConHora(Documento("M03", {{"CANA", 1, 2.2}, {"PATATAS", 2, 5.5}}, R"("ID":"g6")"));
  // The reply without the moment of the send, which is each send's own.
  const auto respuesta = [&] {
    auto r = Llamar("EnviarComandaV5JSON", ticket + ",\"\"");
    EXPECT_EQ(r.error(), "");
    rapidjson::Document d;
    d.CopyFrom(r.result()[0], d.GetAllocator());
    d.RemoveMember("l");
    return rest::ToJsonText(d);
  };
  const std::string primera = respuesta();
  const int numero = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g6'");
  EXPECT_NE(primera.find(R"("a":)" + std::to_string(numero) + ","), std::string::npos) << primera;
  EXPECT_EQ(respuesta(), primera);
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
}

// A first send of table M03 stored and printed its order, and its reply was lost; meanwhile another
// device merged the table into M02, cancelled it, or collected it. The device sends the same
// ticket again, or parks it: it is told where the table went, and nothing is printed or parked
// again.
TEST_F(EnvioCocina, ASendAgainAfterItsTableLeftIsToldWhereItWent) {
  Aparcado(8, "M02", {{"PATATAS", 1, 5.5}});
  const struct {
    const char* que;
    std::function<std::string(int)> hacer;  // done by another device to the parked ticket
    std::string error;
  } casos[] = {
      {"merged",
       [&](int n) {
         return Llamar("AgruparTickets", Documento("M03", {}, "\"a\":" + std::to_string(n)) + "," +
                                             Documento("M02", {}, R"("a":8)") + ",\"\"")
             .error(0);
       },
       "La mesa de este ticket ya se ha agrupado en la mesa M02 (ticket aparcado 1/8): no se envía otra vez a "
       "cocina."},
      {"cancelled",
       [&](int n) {
         return Llamar("AnularTicketAparcado", Documento("M03", {}, "\"a\":" + std::to_string(n)) + ",\"\"").error(0);
       },
       "La mesa de este ticket ya se ha anulado: no se envía otra vez a cocina."},
      {"collected",
       [&](int n) {
         const std::string copia = ConHora(Documento("M03", {{"CANA", 1, 2.2}, {"PATATAS", 2, 5.5}},
                                                     "\"w\":" + std::to_string(n) + R"(,"x":1,"ID":"g6c","F":13.2)"));
         return Llamar("CobrarTicketJSON", copia + R"(,0,0,0,"M03","")").error(1);
       },
       "La mesa de este ticket ya se ha cobrado como el ticket 1/1: no se envía otra vez a cocina."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Each table its own GUID: "g6a", "g6b", "g6c".
    const std::string guid = "g6" + std::string(1, static_cast<char>('a' + (&c - casos)));
    const std::string ticket =
        ConHora(Documento("M03", {{"CANA", 1, 2.2}, {"PATATAS", 2, 5.5}}, R"("ID":")" + guid + R"(","ap":"S")"));
    ASSERT_EQ(Llamar("EnviarComandaV5JSON", ticket + ",\"\"").error(1), "");
    ASSERT_EQ(c.hacer(Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'")), "");
    const auto impresos = Impresos();
    const std::string aparcados = Filas("SELECT TICKET_ FROM TICKET_APARCADO ORDER BY 1");
    EXPECT_EQ(Llamar("EnviarComandaV5JSON", ticket + ",\"\"").error(1), c.error);
    // Parked again instead, it would be a second table holding the same lines.
    const std::string aparcar = c.error.substr(0, c.error.find(": no se envía")) + ": no se aparca otra vez.";
    EXPECT_EQ(Llamar("AparcarTicketJSON", ticket + ",\"\"").error(0), aparcar);
    EXPECT_EQ(Impresos(), impresos);
    EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET_APARCADO ORDER BY 1"), aparcados);
  }
}

// Two devices send one new ticket (the same "ID") at the same moment, again and again: whichever
// wins parks it and prints it, once per printer. The other, when its copy has the same lines,
// goes on with the ticket the first one stored and finds nothing left to print; when its lines
// differ, it is refused as a duplicate GUID.
TEST_F(EnvioCocina, TwoDevicesSendingOneTicketAtOnceParkAndPrintItOnce) {
  Configurar(true);
  ClienteDispositivo otra = Cliente();
  // Ana's second tablet: another waiter's copy of her table would need the right to replace it.
  Entrar(otra, "ana", "ana1", "tab2");
  constexpr int kVeces = 8;
  for (int vez = 0; vez < kVeces; ++vez) {
    SCOPED_TRACE(vez);
    const bool iguales = vez % 2 == 0;
    const std::string guid = "doble-" + std::to_string(vez);
    const std::string mesa = "M0" + std::to_string(1 + vez % 4);
    const std::string cabecera = R"("ID":")" + guid + R"(","ap":"S")";
    const std::string ticket = ConHora(Documento(mesa, {{"CANA", 1, 2.2}, {"PATATAS", 1, 5.5}}, cabecera)) + ",\"\"";
    const std::string otraCopia =
        iguales ? ticket : ConHora(Documento(mesa, {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, cabecera)) + ",\"\"";
    std::string errores[2];
    std::thread segunda([&] { errores[1] = Llamar(otra, "ana", "tab2", "EnviarComandaV5JSON", otraCopia).error(); });
    errores[0] = Llamar("EnviarComandaV5JSON", ticket).error();
    segunda.join();
    std::sort(std::begin(errores), std::end(errores));
    EXPECT_EQ(errores[0], "");
    EXPECT_EQ(errores[1], iguales ? "" : "Error al enviar comanda: GUID Duplicado");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = '" + guid + "'"), 1);
    EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", vez + 1}, {"cocina", vez + 1}}));
  }
  // One kitchen-monitor row per ticket: the bravas.
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEACOMANDA"), kVeces);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA"), kVeces);
}

// One table's pile-up: while a call holds the table's ticket's turn with its database place lent
// (as a send does while its print is held back behind another one), as many devices as there are
// places send the same ticket. They wait for the turn without places: another device's call is
// served meanwhile (one that is no light read, so that it needs one of the places they left, not
// the light reads' reserve), the call holding the turn takes its place back while they still wait,
// and each of them goes through once the turn is free, the ticket printed once.
TEST_F(EnvioCocina, DevicesWaitingForATicketsTurnLeaveTheDatabasePlacesToOtherCalls) {
  const int plazas = data->PlazasBD().plazas();
  std::vector<ClienteDispositivo> dispositivos;
  for (int i = 0; i < plazas; ++i) {
    dispositivos.push_back(Cliente());
    Entrar(dispositivos.back(), "ana", "ana1", "pila" + std::to_string(i));
  }
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "otra");
  const std::string ticket = ConHora(Documento("M01", {{"CANA", 1, 2.2}}, R"("ID":"pila","ap":"S")")) + ",\"\"";
  const auto esperar = [](const auto& condicion) {
    while (!condicion()) std::this_thread::yield();
  };

  const auto sesion = sessions.Find(tablet.session());
  const rest::ScopedCurrentSession actual(sesion.get());
  TMesavantSessionData contenedor;
  TCartovaMethods motor(contenedor);
  TTicket mismo;
  mismo.GUID = "pila";
  std::vector<std::future<std::string>> envios;
  int otraMesa = 0, esperandoTras = -1, esperandoAlVolver = -1;
  {
    const TCartovaMethods::TurnoTicket turno(motor, mismo);
    contenedor.EsperarSinPlaza([&] {
      for (int i = 0; i < plazas; ++i)
        envios.push_back(std::async(std::launch::async, [&, i] {
          return Llamar(dispositivos[i], "ana", "pila" + std::to_string(i), "EnviarComandaV5JSON", ticket).error();
        }));
      esperar([&] { return TCartovaMethods::TurnoTicket::Esperando() == plazas; });
      otraMesa = Llamar(otra, "ana", "otra", "GetCajasJSON", R"("13/12/2026","")").status;
      esperandoTras = TCartovaMethods::TurnoTicket::Esperando();
    });
    esperandoAlVolver = TCartovaMethods::TurnoTicket::Esperando();
  }
  EXPECT_EQ(otraMesa, 200);
  EXPECT_EQ(esperandoTras, plazas);
  EXPECT_EQ(esperandoAlVolver, plazas);
  for (auto& e : envios) EXPECT_EQ(e.get(), "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = 'pila'"), 1);
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}}));
}

// A device's light read (its floor) is answered while every place but the light reads' reserve is
// held by other calls, where a call that is no light read waits for one of those places.
TEST_F(EnvioCocina, ALightReadIsAnsweredWhileEveryOtherPlaceIsHeld) {
  TPlazasBD& plazas = data->PlazasBD();
  ASSERT_GT(plazas.reserva(), 0);
  ClienteDispositivo ligero = Cliente(), otro = Cliente();
  Entrar(ligero, "ana", "ana1", "ligero");
  Entrar(otro, "ana", "ana1", "otro");
  std::atomic<bool> soltar{false};
  std::atomic<int> dentro{0};
  std::vector<std::thread> titulares;
  for (int i = 0; i < plazas.plazas() - plazas.reserva(); ++i)
    titulares.emplace_back([&] {
      TPlazasBD::Plaza p = plazas.Tomar();
      ++dentro;
      while (!soltar) std::this_thread::yield();
    });
  while (dentro.load() < plazas.plazas() - plazas.reserva()) std::this_thread::yield();
  auto pesada = std::async(std::launch::async, [&] { return Llamar(otro, "ana", "otro", "GetCajasJSON", R"("13/12/2026","")").status; });
  auto lectura = std::async(std::launch::async, [&] { return Llamar(ligero, "ana", "ligero", "GetLocalizadoresJSON", R"("")").status; });
  // Bounded, so that a read held behind the places (or a call let into the reserve) fails the test
  // instead of hanging it.
  const auto acotado = [](const std::function<bool()>& condicion) { return testing_support::Hasta(condicion); };
  EXPECT_TRUE(acotado([&] { return lectura.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(acotado([&] { return plazas.esperando() == 1; }));
  EXPECT_EQ(pesada.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  soltar = true;
  for (std::thread& t : titulares) t.join();
  EXPECT_EQ(lectura.get(), 200);
  EXPECT_EQ(pesada.get(), 200);
  EXPECT_EQ(plazas.enReserva(), 0);
}

// The ticket is stored before its kitchen order is printed, and its lines are marked as sent only
// once every printer took its slip: a send whose kitchen printer fails leaves the parked ticket
// with its lines unsent, and sending it again prints them.
TEST_F(EnvioCocina, APrintThatFailsLeavesTheParkedTicketWithItsLinesUnsent) {
  working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = 'no_existe.rpt' WHERE CODIMPRE_ = 'COC'");
  const std::string ticket =
      ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g5","ap":"S")"));
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|No se encuentra el fichero de formato no_existe.rpt)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}}));
  EXPECT_EQ(Filas("SELECT L.ARTICULO_, L.COMANDAIMPRESA FROM LINEAVENTA_APARCADO L JOIN TICKET_APARCADO T ON "
                  "T.TICKET_ = L.TICKET_ WHERE T.ID = 'g5' ORDER BY L.NUM_LIN"),
            "CANA|N;PATATAS|N");

  // The same send again goes on with the parked ticket and prints what it has not printed yet;
  // after that, nothing is left to print.
  working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = 'comanda.rpt' WHERE CODIMPRE_ = 'COC'");
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  const std::string conLaCopia = ticket.substr(0, ticket.size() - 1) + R"(,"fe":2})";
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Enviar(conLaCopia), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 2}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
}

// The kitchen printer fails on the send of table M01 and the waiter walks off; another device
// collects the table as stored, or table M02 that M01 was merged into. The sale is stored, and the
// collecting device is told which dishes the kitchen never got. A table whose send went through is
// collected without a word.
TEST_F(EnvioCocina, ACollectionAfterASendThatFailedSaysWhatTheKitchenNeverGot) {
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "tab2");
  const struct {
    const char* regla;
    const char* formato;
    const char* guid;
    bool agrupada;  // M01 merged into M02 (a water, sent), which is collected instead
    std::string aviso;  // what the reply says after "Cobrado <number>, pero: "
  } casos[] = {
      {"the send failed", "no_existe.rpt", "g5", false,
       "El envío a cocina de esta mesa falló; no consta enviado: 2 CANA, 1 PATATAS."},
      {"the send went through", "comanda.rpt", "g6", false, ""},
      {"the send failed and the table was merged into another", "no_existe.rpt", "g7", true,
       "El envío a cocina de esta mesa falló; no consta enviado: 2 CANA, 1 PATATAS."},
      {"the send went through and the table was merged into another", "comanda.rpt", "g8", true, ""},
  };
  int destino = 90;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = '" + std::string(c.formato) + "' WHERE CODIMPRE_ = 'COC'");
    const std::string guid = std::string(R"("ID":")") + c.guid + "\"";
    Enviar(ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, guid + R"(,"ap":"S")")));
    const int numero = Contar(std::string("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '") + c.guid + "'");
    std::string copia = ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}},
                                          "\"w\":" + std::to_string(numero) + R"(,"x":1,"F":9.9,)" + guid));
    std::string cobrada = c.guid;  // the GUID of the table collected
    if (c.agrupada) {
      const std::string n = std::to_string(++destino);
      cobrada = "g-m02-" + n;
      Aparcado(destino, "M02", {{"AGUA", 1, 1.5}}, true, cobrada);
      working->Exec("UPDATE LINEAVENTA_APARCADO SET COMANDAIMPRESA = 'S', UDS_COMANDA = CANTIDAD WHERE TICKET_ = " + n);
      ASSERT_EQ(Llamar("AgruparTickets", Documento("M01", {}, "\"a\":" + std::to_string(numero)) + "," +
                                             Documento("M02", {}, "\"a\":" + n) + ",\"\"")
                    .error(0),
                "");
      copia = ConHora(Documento("M02", {{"AGUA", 1, 1.5}, {"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}},
                                "\"w\":" + n + R"(,"x":1,"F":11.4,"ID":")" + cobrada + "\""));
    }
    auto r = Llamar(otra, "ana", "tab2", "CobrarTicketJSON", copia + R"(,0,0,0,"M01","")");
    const std::string numeroFinal = r.result()[0]["O"].GetString();
    EXPECT_EQ(r.error(1), c.aviso.empty() ? "" : "Cobrado " + numeroFinal + ", pero: " + c.aviso);
    EXPECT_EQ(Filas("SELECT SERIE_ || '/' || TICKET_ FROM TICKET WHERE ID = '" + cobrada + "'"), numeroFinal);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET_FP; DELETE FROM TICKET;");
  }
}

// The same with a device that sends its lines without the moment each was added: the server gave
// them the moment it read them, and the send asked for again (a second later) still goes on with
// the ticket the first one stored, by what the device sent, and prints it.
TEST_F(EnvioCocina, ASendOfLinesWithoutTheirMomentIsPrintedWhenSentAgain) {
  working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = 'no_existe.rpt' WHERE CODIMPRE_ = 'COC'");
  const std::string ticket = Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g5","ap":"S")");
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|No se encuentra el fichero de formato no_existe.rpt)");
  const std::string guardadas = "SELECT L.ARTICULO_, L.COMANDAIMPRESA FROM LINEAVENTA_APARCADO L JOIN TICKET_APARCADO "
                                "T ON T.TICKET_ = L.TICKET_ WHERE T.ID = 'g5' ORDER BY L.NUM_LIN";
  EXPECT_EQ(Filas(guardadas), "CANA|N;PATATAS|N");
  // The device sends it again once the clock has passed the second the first send read it at.
  const std::string leida = Filas("SELECT FIRST 1 CAST(L.HORA AS VARCHAR(30)) FROM LINEAVENTA_APARCADO L JOIN "
                                  "TICKET_APARCADO T ON T.TICKET_ = L.TICKET_ WHERE T.ID = 'g5'");
  const auto segundo = [](const std::string& momento) { return momento.substr(0, momento.find('.')); };
  while (segundo(Filas("SELECT CAST(CURRENT_TIMESTAMP AS VARCHAR(30)) FROM RDB$DATABASE")) == segundo(leida))
    std::this_thread::yield();
  working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = 'comanda.rpt' WHERE CODIMPRE_ = 'COC'");
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Filas(guardadas), "CANA|S;PATATAS|S");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 2}, {"cocina", 1}}));
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  // Another ticket with that GUID (other lines) is still refused.
  EXPECT_EQ(Enviar(Documento("M01", {{"CANA", 1, 2.2}}, R"("ID":"g5","ap":"S")")),
            R"({"D":[]}|Error al enviar comanda: GUID Duplicado)");
}

// A device that sends its lines without the moment each was added sends the same ticket again,
// seconds later (the lines it stored read at another second): the repeat goes on with the ticket
// the first send stored, and prints nothing again; the table sent once more with a flan added
// prints only the flan.
TEST_F(EnvioCocina, ASendOfLinesWithoutTheirMomentRepeatedPrintsNothingTwice) {
  const std::string ticket = Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g-sin-hora","ap":"S")");
  ASSERT_EQ(Enviar(ticket), R"({"D":[]}|)");
  const auto impresos = Impresos();
  ASSERT_EQ(impresos, (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  working->Exec("UPDATE LINEAVENTA_APARCADO SET HORA = DATEADD(-2 SECOND TO HORA)");
  OlvidarLoVisto(Contar("SELECT TICKET_ FROM TICKET_APARCADO"));
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), impresos);
  EXPECT_EQ(Filas("SELECT ARTICULO_, CAST(CANTIDAD AS INTEGER), COMANDAIMPRESA FROM LINEAVENTA_APARCADO ORDER BY NUM_LIN"),
            "CANA|2|S;PATATAS|1|S");
  const int mesa = Contar("SELECT TICKET_ FROM TICKET_APARCADO");
  EXPECT_EQ(Enviar(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}, {"FLAN", 1, 4.5}},
                             R"("v":"S","w":)" + std::to_string(mesa) + R"(,"x":1,"y":1,"ID":"g-sin-hora","ap":"S")")),
            R"({"D":[]}|)");
  auto ahora = impresos;
  ++ahora["cocina"];
  EXPECT_EQ(Impresos(), ahora);
}

// The service dies (killed) after it stored a new ticket and before it printed its kitchen order:
// the device, which got no reply, sends the same ticket again to the service started anew, and
// the kitchen gets its order, once.
TEST_F(EnvioCocina, ASendCutOffBetweenStoringAndPrintingIsPrintedWhenTheDeviceSendsItAgain) {
  const std::string ticket =
      ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, R"("ID":"g-caida","ap":"S")"));
  MatarMientrasImprime(ticket);
  if (HasFatalFailure()) return;
  // What the dead service left: the ticket parked, nothing of it sent.
  EXPECT_EQ(Filas("SELECT L.ARTICULO_, L.COMANDAIMPRESA FROM LINEAVENTA_APARCADO L JOIN TICKET_APARCADO T ON "
                  "T.TICKET_ = L.TICKET_ WHERE T.ID = 'g-caida' ORDER BY L.NUM_LIN"),
            "CANA|N;PATATAS|N");
  EXPECT_TRUE(Impresos().empty());

  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
  EXPECT_EQ(Filas("SELECT L.ARTICULO_, L.COMANDAIMPRESA FROM LINEAVENTA_APARCADO L JOIN TICKET_APARCADO T ON "
                  "T.TICKET_ = L.TICKET_ WHERE T.ID = 'g-caida' ORDER BY L.NUM_LIN"),
            "CANA|S;PATATAS|S");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  // Its reply lost again, the device sends it once more: nothing is printed twice.
  EXPECT_EQ(Enviar(ticket), R"({"D":[]}|)");
  EXPECT_EQ(Impresos(), (std::map<std::string, int>{{"barra", 1}, {"cocina", 1}}));
}

// The same cut, and another device collects the table instead of sending it again: the stored
// marks say nothing of it reached the kitchen, and the collecting device is told so.
TEST_F(EnvioCocina, ACollectionAfterASendCutOffBeforeItsPrintSaysWhatTheKitchenNeverGot) {
  const std::string lineas = R"("ID":"g-caida")";
  MatarMientrasImprime(ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, lineas + R"(,"ap":"S")")));
  if (HasFatalFailure()) return;
  const int numero = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g-caida'");
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "tab2");
  const std::string copia = ConHora(Documento("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}},
                                              "\"w\":" + std::to_string(numero) + R"(,"x":1,"F":9.9,)" + lineas));
  EXPECT_EQ(Llamar(otra, "ana", "tab2", "CobrarTicketJSON", copia + R"(,0,0,0,"M01","")").error(1),
            "Cobrado 1/1, pero: El envío a cocina de esta mesa falló; no consta enviado: 2 CANA, 1 PATATAS.");
  EXPECT_TRUE(Impresos().empty());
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

// The waiter deleted the beer that went out at noon and added a beer again at half past: the
// tablet numbers it after its lines, a number the table never gave, so it is a new line of the
// same article, and it goes to the bar; a retry of that send names it by that number, as stored,
// and prints nothing more.
TEST_F(EnvioAparcado, ALineDeletedAndAddedAgainGoesToTheKitchen) {
  EXPECT_EQ(CanaDeLasDoceYMedia(R"("b":3)"), (std::map<std::string, int>{{"barra", 1}}));
  EXPECT_EQ(Enviadas(), "CANA|S|2");
}

// The same, the new beers numbered by their place, which is the deleted beers' number: the tablet
// was handed the noon beers with their moment, so beers that say half past are the ones it added.
// They go to the bar once, and the retry finds them stored.
TEST_F(EnvioAparcado, ALineUnderAStoredLinesNumberThatSaysAnotherMomentIsANewLine) {
  EXPECT_EQ(CanaDeLasDoceYMedia(R"("b":0)"), (std::map<std::string, int>{{"barra", 1}}));
  EXPECT_EQ(Enviadas(), "CANA|S|2");
  EXPECT_EQ(Filas("SELECT NUM_LIN_ART, CAST(HORA AS TIME) FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7"), "1|30/12/1899 12:30:00");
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
    // The tablet was handed the other copy: keeping its own over it is the waiter's word.
    ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,8,1,1,"",0,0,0,"")").error(), "");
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
    // The tablet was handed the other copy: keeping its own over it is the waiter's word.
    ASSERT_EQ(Llamar("AparcarYRecuperarTicketJSON", R"({"D":[]},1,8,1,1,"",0,0,0,"")").error(), "");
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
  // The device's copy once the coffee's course was called: the coffee is still on the table.
  const std::string llamado = conCurso.substr(0, conCurso.size() - 2) + "," +
                              R"({"a":"CAFE","c":"CAFE","e":2,"j":"0001","l":1,"m":1.3,"u":"S","v":2,"w":"S"})" + "]}";
  struct Caso {
    const char* regla;
    std::string documento;
    int aparcar;
    const char* error;
    const char* validado;
  };
  const Caso casos[] = {
      {"the course is called and the ticket parked", ticket, 1, "", "N"},
      {"no course left, kept open: the ticket is still parked, locked", llamado, 0,
       "¡No queda orden pendiente de envío!", "S"},
      {"no course left, parked: the parking clears the error", llamado, 1, "", "N"},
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

// The device lost the reply that told it ticket 7's parked number and calls a course with the
// ticket kept open: the parked ticket with its GUID is the one held for it, never a second copy.
TEST_F(EnvioAparcado, ACourseKeptOpenOfACopyWithoutItsParkedNumberHoldsTheTicketWithItsGUID) {
  const std::string copia = Documento("M01", {{"CANA", 2, 2.2}}, R"("ID":"g7")");
  const struct {
    const char* como;
    const char* metodo;
    std::string argumentos;
  } casos[] = {
      {"the older entry", "EnviarOrdenJSON", copia + R"(,"2",0)"},
      {"synchronising", "SincronizarTicketJSON", copia.substr(0, copia.size() - 1) + R"(,"OI":"2"},7)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    Llamar(c.metodo, c.argumentos + ",\"\"");
    EXPECT_EQ(Filas("SELECT TICKET_, VALIDADO FROM TICKET_APARCADO WHERE ID = 'g7'"), "7|S");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 1);
  }
}

TEST_F(EnvioCocina, ACourseOfAnEmptyTicketIsNotParked) {
  auto r = Llamar("EnviarOrdenJSON", Documento("M01", {}) + ",\"1\",1,\"\"");
  EXPECT_EQ(r.error(0), "¡Ticket vacío!");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO"), 0);
}

using EnvioPorLugar = testing_support::SondasMesa;

// Table [COLA (number 0), CANA (number 1)], both sent; the tablet takes it, deletes the cola and
// adds a line, which it numbers by its place: 1, the beer's number. Bravas beside the beer are
// new, stored under a number the table never used and printed; a second beer, added at a moment of
// its own, is new beside the one the table keeps. The same send asked again (its reply lost, the
// tablet never told the new line's number) finds that line by its article and moment: nothing is
// added or printed.
TEST_F(EnvioPorLugar, ALineAddedUnderAKeptLinesNumberIsSentOnceHoweverOftenItsSendIsAsked) {
  using L = SondasMesa::LineaCopia;
  const struct {
    const char* como;
    L anyadida;
    const char* queda;  // the table's lines: article, number and kitchen mark
    const char* impresora;
  } casos[] = {
      {"bravas beside the beer", {"PATATAS", 1, 5.5, 1, "12:30:00"}, "CANA|1|S;PATATAS|2|S", "cocina"},
      {"a second beer beside the beer", {"CANA", 1, 2, 1, "12:30:00"}, "CANA|1|S;CANA|2|S", "barra"},
  };
  int vez = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string g = "g-por-lugar-" + std::to_string(++vez);
    const std::vector<L> mesa = {{"COLA", 1, 2.5, 0}, {"CANA", 1, 2, 1}};
    const int n = Nueva(Primera(), "M01", mesa, g);
    ASSERT_EQ(Enviar(Primera(), Copia("M01", mesa, n, g, R"("ap":"S")")), "");
    ASSERT_EQ(Tomar(Primera(), n), "");
    const std::map<std::string, int> antes = Impresos();
    const std::string copia = Copia("M01", {{"CANA", 1, 2, 1}, c.anyadida}, n, g, R"("ap":"S")");
    const std::string lineas = "SELECT ARTICULO_, NUM_LIN_ART, COMANDAIMPRESA FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                               std::to_string(n) + " ORDER BY NUM_LIN_ART";
    EXPECT_EQ(Enviar(Primera(), copia), "");
    EXPECT_EQ(Filas(lineas), c.queda);
    std::map<std::string, int> unaVez = antes;
    ++unaVez[c.impresora];
    EXPECT_EQ(Impresos(), unaVez);
    EXPECT_EQ(Enviar(Primera(), copia), "") << "asked again";
    EXPECT_EQ(Filas(lineas), c.queda);
    EXPECT_EQ(Impresos(), unaVez) << "printed again";
  }
}

// The bravas added under the beer's number and sent, then paid as a part by the same tablet, whose
// copy names them by that number and their moment; the send asked again late (its reply lost)
// would put the paid bravas back on the table, to be sold again: it is refused, and nothing is
// written, printed or sold.
TEST_F(EnvioPorLugar, ALineAddedUnderAKeptLinesNumberIsPaidOnce) {
  using L = SondasMesa::LineaCopia;
  const std::string g = "g-por-lugar-pagada";
  const std::vector<L> mesa = {{"COLA", 1, 2.5, 0}, {"CANA", 1, 2, 1}};
  const int n = Nueva(Primera(), "M01", mesa, g);
  ASSERT_EQ(Enviar(Primera(), Copia("M01", mesa, n, g, R"("ap":"S")")), "");
  ASSERT_EQ(Tomar(Primera(), n), "");
  const std::string envio =
      Copia("M01", {{"CANA", 1, 2, 1}, {"PATATAS", 1, 5.5, 1, "12:30:00"}}, n, g, R"("ap":"S")");
  ASSERT_EQ(Enviar(Primera(), envio), "");
  EXPECT_EQ(Cobrar(Primera(), Copia("M01", {{"CANA", 0, 2, 1}, {"PATATAS", 1, 5.5, 1, "12:30:00"}}, n, g, R"("F":5.5)"),
                   true)
                .substr(0, 2),
            "1/");
  EXPECT_EQ(Vendido(), "PATATAS|1");
  const std::string foto = Foto();
  const std::map<std::string, int> impresos = Impresos();
  EXPECT_EQ(Enviar(Primera(), envio), TTicket::kMesaCambiada);
  EXPECT_EQ(Foto(), foto);
  EXPECT_EQ(Impresos(), impresos);
  EXPECT_EQ(Unidades(), "CANA|1;PATATAS|1");
}

}  // namespace

// The service of ASendCutOffBetweenStoringAndPrintingIsPrintedWhenTheDeviceSendsItAgain, in the
// process that test starts: the installation that test made, Ana on tab1 sending the ticket it
// was given. It is killed while it prints; it never returns from the send. Skipped anywhere else.
TEST(ServicioQueMuere, ShouldDieWhilePrinting) {
  const char* raiz = std::getenv("MESAVANT_HIJO_RAIZ");
  const char* ticket = std::getenv("MESAVANT_HIJO_TICKET");
  if (!raiz || !ticket) GTEST_SKIP() << "run by another test in a process of its own";
  const std::filesystem::path carpeta(raiz);
  TVistaPaths& paths = TVistaPaths::GetInstance();
  paths.CommonAppDataPath = (carpeta / "common").string();
  paths.UserAppDataPath = (carpeta / "user").string();
  testing_support::RecordingServiceControl control;
  rest::SessionManager sessions;
  TMesavantServerData::Options o;
  o.executableFolder = carpeta / "exe";
  o.control = &control;
  o.sessions = &sessions;
  o.startTimers = false;
  TMesavantServerData data(o);
  data.LoadConfig();
  rest::MethodTable methods{"TMesavantServerMethods"};
  TMesavantServerMethods::Register(methods);
  rest::ServerSettings settings;
  settings.ip = "127.0.0.1";
  settings.port = 0;
  rest::Server server(settings, methods, sessions);
  server.Start();
  ClienteDispositivo tablet(server.port());
  const std::string login = R"({"FIELD_BD":1,"FIELD_LOGIN":"ana","FIELD_PASS":"ana1","id":"tab1"})";
  ASSERT_EQ(tablet.Post("LoginJSON", "[" + login + ",\"\"]").status, 200);
  auto r = tablet.Post("EnviarComandaV5JSON", "[" + login + "," + ticket + ",\"\"]");
  ADD_FAILURE() << "the send came back: " << r.body;
}
