// Over a real socket, two tablets at one restaurant: a table one device holds open is written by
// no other until the hold ends (the holder parks it, its session ends, another user logs in on
// it, or its time runs out); the holder takes its own table back; and
// the rights a waiter's profile grants for other waiters' tables and for negative lines.
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "tickets/ticket.h"
#include "service/bloqueos_aparcados.h"
#include "service/sesion_dispositivo.h"

using testing_support::ClienteDispositivo;
using testing_support::MesaPrueba;

namespace {

constexpr const char* kBloqueado = "Ticket bloqueado recuperado en otra sesión.";

// Table M01 holds ticket 7 (two beers and a coffee, sent to the kitchen), M02 ticket 8 (bravas,
// sent). Ana works on two tablets: tab1 and tab2.
class Bloqueos : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    Aparcado(7, "M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, true, "g7");
    Aparcado(8, "M02", {{"PATATAS", 1, 5.5}}, true, "g8");
    otra = Cliente();
    Entrar(otra, "ana", "ana1", "tab2");
  }

  // `d` (tablet `id`) takes parked ticket `numero`, handing in an empty ticket.
  ClienteDispositivo::Respuesta Tomar(ClienteDispositivo& d, const std::string& id, int numero) {
    return Llamar(d, "ana", id, "AparcarYRecuperarTicketJSON",
                  R"({"D":[]},1,)" + std::to_string(numero) + R"(,1,1,"",0,0,0,"")");
  }
  std::string ErrorAlTomar(ClienteDispositivo& d, const std::string& id, int numero) {
    auto r = Tomar(d, id, numero);
    return r.json.IsObject() ? r.error() : r.body;
  }
  // A device's copy of ticket 7 with `lineas`, naming its parked row.
  static std::string Copia7(const std::vector<Linea>& lineas, const std::string& extra = "") {
    return Documento("M01", lineas, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")" + (extra.empty() ? "" : "," + extra));
  }
  // What is stored of the open tables and the sales.
  std::string Guardado() {
    return Filas("SELECT TICKET_, LOCALIZADOR, VALIDADO FROM TICKET_APARCADO ORDER BY TICKET_") + " / " +
           Filas("SELECT TICKET_, ARTICULO_, CANTIDAD, COMANDAIMPRESA FROM LINEAVENTA_APARCADO ORDER BY TICKET_, "
                 "NUM_LIN") +
           " / " + Filas("SELECT TICKET_APARCADO, LOCALIZADOR FROM COMANDA ORDER BY 1") + " / " +
           Filas("SELECT COUNT(*) FROM LINEACOMANDA") + " / " + Filas("SELECT COUNT(*) FROM TICKET");
  }

  ClienteDispositivo otra{0};
};

TEST_F(Bloqueos, ATableHeldByOneDeviceIsWrittenByNoOther) {
  ASSERT_EQ(ErrorAlTomar(tablet, "tab1", 7), "");
  const std::string antes = Guardado();
  const struct {
    const char* regla;
    const char* metodo;
    std::string argumentos;  // after the login object, the error included
    size_t error;            // where the error text is in the reply
  } casos[] = {
      {"a park of its copy", "AparcarTicketJSON", Copia7({{"CANA", 5, 2.2}}) + ",\"\"", 0},
      {"a park of a copy that only knows its GUID", "AparcarTicketJSON",
       Documento("M01", {{"CANA", 5, 2.2}}, R"("ID":"g7")") + ",\"\"", 0},
      {"a synchronisation that parks", "SincronizarTicketJSON", Copia7({{"CANA", 5, 2.2}}) + ",1,\"\"", 1},
      {"a synchronisation that makes the bill final", "SincronizarTicketJSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}) + ",9,\"\"", 1},
      {"a kitchen send that parks", "EnviarComandaV5JSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1}}, R"("ap":"S")") + ",\"\"", 1},
      {"a kitchen send that keeps it open", "EnviarComandaV5JSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1}}) + ",\"\"", 1},
      {"a move to another table", "CambiarLocalizadorTicketAparcado",
       Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")") + ",\"\"",
       1},
      {"a cancellation", "AnularTicketAparcado", Documento("M01", {}, R"("a":7)") + ",\"\"", 0},
      {"a merge into another table", "AgruparTickets",
       Documento("M01", {}, R"("a":7)") + "," + Documento("M02", {}, R"("a":8)") + ",\"\"", 0},
      {"a merge of another table into it", "AgruparTickets",
       Documento("M02", {}, R"("a":8)") + "," + Documento("M01", {}, R"("a":7)") + ",\"\"", 0},
      {"a collection", "CobrarTicketJSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("F":5.7)") + R"(,0,0,0,"M01","")", 1},
      {"a take-back", "AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    auto r = Llamar(otra, "ana", "tab2", c.metodo, c.argumentos);
    ASSERT_TRUE(r.json.IsObject()) << r.body;
    EXPECT_NE(r.error(c.error).find(kBloqueado), std::string::npos) << r.error(c.error);
    EXPECT_EQ(Guardado(), antes);
  }

  // Parked again by the device that holds it, it is anyone's.
  EXPECT_EQ(Llamar(tablet, "ana", "tab1", "AparcarTicketJSON", Copia7({{"CANA", 3, 2.2}}) + ",\"\"").error(0), "");
  EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), "N");
  EXPECT_EQ(Llamar(otra, "ana", "tab2", "AnularTicketAparcado", Documento("M01", {}, R"("a":7)") + ",\"\"").error(0),
            "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 0);
}

// Ana's tab1 keeps a copy of table 7 from before tab2 took the table, sent a flan and parked it
// again: parked, tab1's copy would drop a flan the kitchen made. A copy parked over a table its
// device holds is the table as the waiter left it: she may take a sent line off it.
TEST_F(Bloqueos, AnOlderCopyIsNotParkedOverWhatTheKitchenGotSince) {
  ASSERT_EQ(ErrorAlTomar(otra, "tab2", 7), "");
  ASSERT_EQ(Llamar(otra, "ana", "tab2", "EnviarComandaV5JSON",
                   Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"FLAN", 1, 3.5}}, R"("ap":"S")") + ",\"\"")
                .error(1),
            "");
  const std::string conFlan = Guardado();
  ASSERT_NE(conFlan.find("7|FLAN|1|S"), std::string::npos) << conFlan;
  const struct {
    const char* regla;
    const char* metodo;
    std::string argumentos;
    size_t error;
  } casos[] = {
      {"parked", "AparcarTicketJSON", Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}), 0},
      {"parked with a dish of its own", "AparcarTicketJSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.8}}), 0},
      {"synchronised and parked", "SincronizarTicketJSON", Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}) + ",1", 1},
      {"sent with a dish of its own", "EnviarComandaV5JSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.8}}, R"("ap":"S")"), 1},
      {"with the flan lowered to none", "AparcarTicketJSON",
       Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"FLAN", 0, 3.5}}), 0},
      {"kept over the table by its GUID", "SincronizarTicketJSON",
       Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("ID":"g7","fe":1)") + ",1", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    const auto impresos = Impresos();
    auto r = Llamar(tablet, "ana", "tab1", c.metodo, c.argumentos + ",\"\"");
    EXPECT_NE(r.error(c.error).find("la mesa ha cambiado: recupérela de nuevo"), std::string::npos) << r.body;
    EXPECT_EQ(Guardado(), conFlan);
    EXPECT_EQ(Impresos(), impresos);
  }
  // Taken back, the table is hers to change: the flan the customer sent back comes off.
  ASSERT_EQ(ErrorAlTomar(tablet, "tab1", 7), "");
  EXPECT_EQ(Llamar(tablet, "ana", "tab1", "AparcarTicketJSON", Copia7({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}) + ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 AND ARTICULO_ = 'FLAN'"), 0);
}

// The session table full of logged-in sessions (as a flood of logins with one waiter's password
// leaves it): a device that logs in still gets a session that is kept, the one idle for longest
// making way, so the table it takes is held against the others.
TEST_F(Bloqueos, ALoginAtAFullSessionTableKeepsItsSessionAndTheTableItTakes) {
  for (size_t n = sessions.Count(); n < rest::SessionManager::kDefaultMaxSessions; ++n)
    sessions.Create()->Put(TSesionDispositivo::ClaveUsuario(), "luis");
  // The two tablets in use since.
  for (ClienteDispositivo* d : {&tablet, &otra}) ASSERT_EQ(d->Post("OnLine", "[]").status, 200);
  ClienteDispositivo tercera = Cliente();
  Entrar(tercera, "ana", "ana1", "tab3");
  ASSERT_EQ(ErrorAlTomar(tercera, "tab3", 7), "");
  EXPECT_EQ(ErrorAlTomar(otra, "tab2", 7), kBloqueado);
  for (ClienteDispositivo* d : {&tablet, &otra, &tercera}) EXPECT_NE(sessions.Peek(d->session()), nullptr);
  EXPECT_EQ(sessions.Count(), rest::SessionManager::kDefaultMaxSessions);
}

// A device parks its copy of a table while another takes the table: whatever the order, the
// device that took it holds the ticket as it is stored, and nothing written after the take is
// lost to it.
TEST_F(Bloqueos, ATakeAndAParkAtOnceNeverLeaveTheTakerAStaleTicket) {
  for (int vuelta = 0; vuelta < 8; ++vuelta) {
    SCOPED_TRACE(vuelta);
    working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'N' WHERE TICKET_ = 7");
    const double canas = 3 + vuelta;
    ClienteDispositivo::Respuesta tomada, aparcada;
    std::thread aparcar([&] {
      aparcada = Llamar(otra, "ana", "tab2", "AparcarTicketJSON", Copia7({{"CANA", canas, 2.2}}) + ",\"\"");
    });
    tomada = Tomar(tablet, "tab1", 7);
    aparcar.join();
    ASSERT_EQ(tomada.error(), "");
    const std::string error = aparcada.error(0);
    // Refused as a copy the service has no note of, too: the hold mark this test clears behind
    // the service's back is a write no note settles.
    EXPECT_TRUE(error.empty() || error == kBloqueado || error == TTicket::kMesaCambiada) << error;
    // The taker's ticket is the stored one, and it stays held.
    const auto& lineas = tomada.result()[0]["D"];
    std::string recibido;
    for (const auto& l : lineas.GetArray()) {
      if (!recibido.empty()) recibido += ";";
      recibido += std::string(l["a"].GetString()) + "|" + FormatNumber(l["l"].GetDouble());
    }
    EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 ORDER BY NUM_LIN"),
              recibido);
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), "S");
  }
}

TEST_F(Bloqueos, TheHoldingDeviceTakesItsOwnTableBack) {
  ASSERT_EQ(ErrorAlTomar(tablet, "tab1", 7), "");
  // A retried take, and a take after the tablet logged in again (its application restarted).
  EXPECT_EQ(ErrorAlTomar(tablet, "tab1", 7), "");
  tablet.ForgetSession();
  Entrar(tablet, "ana", "ana1", "tab1");
  EXPECT_EQ(ErrorAlTomar(tablet, "tab1", 7), "");
  EXPECT_EQ(ErrorAlTomar(otra, "tab2", 7), kBloqueado);
  // Its own writes go through.
  EXPECT_EQ(Llamar(tablet, "ana", "tab1", "AparcarTicketJSON", Copia7({{"CANA", 4, 2.2}}) + ",\"\"").error(0), "");

  // A kitchen send that keeps the table open holds it for the device that sent it.
  const std::string copia8 = Documento("M02", {{"PATATAS", 1, 5.5}, {"CANA", 1, 2.2}},
                                       R"("v":"S","w":8,"x":1,"y":1,"ID":"g8")");
  ASSERT_EQ(Llamar(tablet, "ana", "tab1", "EnviarComandaV5JSON", copia8 + ",\"\"").error(), "");
  EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 8"), "S");
  EXPECT_EQ(Llamar(otra, "ana", "tab2", "AnularTicketAparcado", Documento("M02", {}, R"("a":8)") + ",\"\"").error(0),
            kBloqueado);
  EXPECT_EQ(ErrorAlTomar(tablet, "tab1", 8), "");
}

// A restart ends no hold: the holder's device keeps it (Reinicio).
TEST_F(Bloqueos, AHoldEndsWithItsSessionOrItsTime) {
  const struct {
    const char* regla;
    std::function<void()> terminar;
  } casos[] = {
      {"the holder's session ends", [&] { sessions.Close(tablet.session()); }},
      {"another user logs in on the holder's session", [&] { Entrar(tablet, "luis", "luis2", "tab1"); }},
      {"its time runs out",
       [&] {
         data->Bloqueos().SetDuracion(std::chrono::milliseconds(1));
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    working->Exec("UPDATE TICKET_APARCADO SET VALIDADO = 'N' WHERE TICKET_ = 7");
    tablet.ForgetSession();
    Entrar(tablet, "ana", "ana1", "tab1");
    ASSERT_EQ(ErrorAlTomar(tablet, "tab1", 7), "");
    EXPECT_EQ(ErrorAlTomar(otra, "tab2", 7), kBloqueado);
    c.terminar();
    EXPECT_EQ(ErrorAlTomar(otra, "tab2", 7), "");
    EXPECT_EQ(Filas("SELECT VALIDADO FROM TICKET_APARCADO WHERE TICKET_ = 7"), "S");
    data->Bloqueos().SetDuracion(TBloqueosAparcados::kDuracionDefecto);
  }
}

TEST_F(Bloqueos, HowLongAHoldLastsIsASettingOfTheService) {
  EXPECT_EQ(data->Bloqueos().Duracion(), std::chrono::minutes(30));
  std::ofstream(dataFolder() / "KSRV.ini")
      << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=0\nTicketLockTimeout=90000\n";
  data->LoadConfig();
  EXPECT_EQ(data->Bloqueos().Duracion(), std::chrono::seconds(90));
}

// Luis serves on tablet tab3: his profile grants no negative lines, no deleting of tickets, and
// the changing of parked tickets (value 3). Ticket 10 at M05 is his.
class Derechos : public Bloqueos {
 protected:
  void SetUp() override {
    Bloqueos::SetUp();
    luis = Cliente();
    Entrar(luis, "luis", "luis2", "tab3");
  }
  void Mesas() {
    working->Exec(
        "DELETE FROM LINEACOMANDA; DELETE FROM COMANDA; DELETE FROM LINEAVENTA_APARCADO; DELETE FROM "
        "TICKET_APARCADO;");
    Aparcado(7, "M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, true, "g7");
    Aparcado(8, "M02", {{"PATATAS", 1, 5.5}}, true, "g8");
    Aparcado(10, "M05", {{"CANA", 1, 2.2}}, false, "g10");
    working->Exec(
        "UPDATE TICKET_APARCADO SET VENDEDOR_ = '0002' WHERE TICKET_ = 10;"
        "UPDATE LINEAVENTA_APARCADO SET VENDEDOR_ = '0002' WHERE TICKET_ = 10;");
  }
  // Luis's profile as the demo has it, with `valor` for `permiso` when given.
  void Perfil(const std::string& permiso = "", int valor = 0) {
    working->Exec(
        "DELETE FROM PERF_PERM WHERE PERFIL_ = 'CAM' AND PERMISO_ = 'TICK_BORRA';"
        "UPDATE PERF_PERM SET VALOR = 0 WHERE PERFIL_ = 'CAM' AND PERMISO_ = 'LIN_NEGAT';"
        "UPDATE PERF_PERM SET VALOR = 3 WHERE PERFIL_ = 'CAM' AND PERMISO_ = 'LIN_APARC';");
    if (!permiso.empty())
      working->Exec("UPDATE OR INSERT INTO PERF_PERM (PERFIL_, PERMISO_, VALOR) VALUES ('CAM', '" + permiso + "', " +
                    std::to_string(valor) + ") MATCHING (PERFIL_, PERMISO_);");
  }
  static std::string Ticket(int numero, const std::string& mesa) {
    return Documento(mesa, {}, "\"a\":" + std::to_string(numero));
  }

  ClienteDispositivo luis{0};
};

TEST_F(Derechos, AnotherWaitersTableNeedsTheRightForWhatIsDoneToIt) {
  const std::string anular = "No tiene permisos para anular la mesa de otro camarero.";
  const std::string mover = "No tiene permisos para cambiar de mesa el ticket de otro camarero.";
  const std::string agrupar = "No tiene permisos para agrupar la mesa de otro camarero.";
  const std::string agruparEn = "No tiene permisos para agrupar en la mesa de otro camarero.";
  const std::string aparcar = "No tiene permisos para aparcar sobre la mesa de otro camarero.";
  const std::string mover7 = Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("w":7,"x":1)");
  // What a device sends to empty Ana's table and make it Luis's: one cheap line, his seller code.
  const auto suya = [](std::string d) { return d.replace(d.find(R"("f":"0001")"), 10, R"("f":"0002")"); };
  // Its line is one the table never held: numbered past the table's lines, which it leaves out.
  const auto nueva = [](std::string d) { return d.replace(d.find(R"("b":0)"), 5, R"("b":2)"); };
  const std::string sobre7 =
      nueva(suya(Documento("M01", {{"AGUA", 1, 0.1}}, R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")")));
  const std::string sobre7PorGUID = suya(Documento("M01", {{"AGUA", 1, 0.1}}, R"("ID":"g7")"));
  // The same copy asking to keep the device's ticket over another parked ticket with its GUID.
  const std::string sobre7PorGUIDFe1 = suya(Documento("M01", {{"AGUA", 1, 0.1}}, R"("ID":"g7","fe":1)"));
  const std::string mover7SinLineas = Documento("M04", {}, R"("w":7,"x":1)");
  const struct {
    const char* regla;
    const char* permiso;  // "" leaves Luis's profile as it is
    int valor;
    const char* metodo;
    std::string argumentos;
    size_t error;
    std::string esperado;
    const char* quedan;  // the parked tickets left
  } casos[] = {
      {"cancelling Ana's table", "", 0, "AnularTicketAparcado", Ticket(7, "M01"), 0, anular, "7;8;10"},
      {"cancelling it with the right to delete tickets", "TICK_BORRA", 2, "AnularTicketAparcado", Ticket(7, "M01"),
       0, "", "8;10"},
      {"a value without its bit grants nothing", "TICK_BORRA", 13, "AnularTicketAparcado", Ticket(7, "M01"), 0,
       anular, "7;8;10"},
      {"cancelling his own table", "", 0, "AnularTicketAparcado", Ticket(10, "M05"), 0, "", "7;8"},
      {"moving Ana's table", "", 0, "CambiarLocalizadorTicketAparcado", mover7, 1, mover, "7;8;10"},
      {"moving it with a copy without lines", "", 0, "CambiarLocalizadorTicketAparcado", mover7SinLineas, 1, mover,
       "7;8;10"},
      {"moving it with the right to delete tickets", "TICK_BORRA", 2, "CambiarLocalizadorTicketAparcado", mover7, 1,
       "", "7;8;10"},
      {"parking his copy over Ana's table", "", 0, "AparcarTicketJSON", sobre7, 0, aparcar, "7;8;10"},
      {"parking it over her table by its GUID", "", 0, "AparcarTicketJSON", sobre7PorGUID, 0, aparcar, "7;8;10"},
      // (Luis's tablet has no note of the table: his copy, which drops her lines, may only add)
      {"parking it with the right to delete tickets", "TICK_BORRA", 2, "AparcarTicketJSON", sobre7, 0,
       TTicket::kMesaCambiada, "7;8;10"},
      {"synchronising and parking his copy over it", "", 0, "SincronizarTicketJSON", sobre7 + ",1", 1,
       "Error sincronizando ticket : " + aparcar, "7;8;10"},
      {"sending his copy of it to the kitchen and parking it", "", 0, "EnviarComandaV5JSON",
       sobre7.substr(0, sobre7.size() - 1) + R"(,"ap":"S"})", 1, aparcar, "7;8;10"},
      {"synchronising his copy by its GUID, keeping his copy", "", 0, "SincronizarTicketJSON", sobre7PorGUIDFe1 + ",1",
       1, "Error sincronizando ticket : SINC::Error al aparcar comanda: " + aparcar, "7;8;10"},
      {"sending his copy by its GUID, keeping his copy", "", 0, "SincronizarTicketJSON", sobre7PorGUIDFe1 + ",2", 1,
       "Error sincronizando ticket : SINC::Error al enviar comanda: " + aparcar, "7;8;10"},
      {"sending and parking it by its GUID, keeping his copy", "", 0, "EnviarComandaV5JSON",
       sobre7PorGUIDFe1.substr(0, sobre7PorGUIDFe1.size() - 1) + R"(,"ap":"S"})", 1,
       "Error al enviar comanda: " + aparcar, "7;8;10"},
      // (nor of his own: raising its beer is more than adding)
      {"parking over his own table", "", 0, "AparcarTicketJSON",
       suya(Documento("M05", {{"CANA", 2, 2.2}}, R"("v":"S","w":10,"x":1,"y":1,"ID":"g10")")), 0,
       TTicket::kMesaCambiada, "7;8;10"},
      {"merging Ana's table into his", "", 0, "AgruparTickets", Ticket(7, "M01") + "," + Ticket(10, "M05"), 0,
       agrupar, "7;8;10"},
      {"merging it with the right to delete tickets", "TICK_BORRA", 2, "AgruparTickets",
       Ticket(7, "M01") + "," + Ticket(10, "M05"), 0, "", "8;10"},
      {"merging his table into Ana's", "", 0, "AgruparTickets", Ticket(10, "M05") + "," + Ticket(7, "M01"), 0,
       agruparEn, "7;8;10"},
      {"merging it into hers with the right to delete tickets", "TICK_BORRA", 2, "AgruparTickets",
       Ticket(10, "M05") + "," + Ticket(7, "M01"), 0, "", "7;8"},
      {"merging it without the right to change parked tickets", "LIN_APARC", 0, "AgruparTickets",
       Ticket(10, "M05") + "," + Ticket(7, "M01"), 0, agruparEn, "7;8;10"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    Mesas();
    Perfil(c.permiso, c.valor);
    auto r = Llamar(luis, "luis", "tab3", c.metodo, c.argumentos + ",\"\"");
    EXPECT_EQ(r.error(c.error), c.esperado);
    EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET_APARCADO ORDER BY TICKET_"), c.quedan);
    if (!c.esperado.empty()) {
      EXPECT_EQ(Filas("SELECT LOCALIZADOR, VENDEDOR_ FROM TICKET_APARCADO WHERE TICKET_ = 7"), "M01|0001");
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7"), 2);
      // Still Ana's: Luis cannot cancel it as his own (but with the right to).
      if (c.valor == 0) {
        EXPECT_NE(Llamar(luis, "luis", "tab3", "AnularTicketAparcado", Ticket(7, "M01") + ",\"\"").error(0), "");
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET_APARCADO WHERE TICKET_ = 7"), 1);
      }
    }
  }
  // Ana, in charge, does all of it.
  Mesas();
  Perfil();
  EXPECT_EQ(Llamar(tablet, "ana", "tab1", "AgruparTickets", Ticket(10, "M05") + "," + Ticket(8, "M02") + ",\"\"")
                .error(0),
            "");
  EXPECT_EQ(Llamar(tablet, "ana", "tab1", "AnularTicketAparcado", Ticket(8, "M02") + ",\"\"").error(0), "");
  EXPECT_EQ(Filas("SELECT TICKET_ FROM TICKET_APARCADO ORDER BY TICKET_"), "7");
}

// Luis, without the right to delete tickets, takes Ana's table 7 (sent to the kitchen) and holds
// it: he may add to it and move it with what he added, but what Ana stored he can neither drop nor
// lower, nor collect as less than it holds, nor cancel, whatever seller his copy names.
TEST_F(Derechos, HoldingAnotherWaitersTableLetsHimAddButNotTakeAway) {
  Mesas();
  Perfil();
  ASSERT_EQ(Llamar(luis, "luis", "tab3", "AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(),
            "");
  const std::string quitar = "No tiene permisos para quitar o rebajar las líneas de otro camarero.";
  const std::string mesa7 = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  // His copy, as his own: his seller code on the ticket.
  const auto suya = [](std::string d) { return d.replace(d.find(R"("f":"0001")"), 10, R"("f":"0002")"); };
  const std::string guardada = "SELECT T.LOCALIZADOR, T.VENDEDOR_, L.ARTICULO_, L.CANTIDAD FROM TICKET_APARCADO T "
                               "JOIN LINEAVENTA_APARCADO L ON L.TICKET_ = T.TICKET_ WHERE T.TICKET_ = 7 ORDER BY L.NUM_LIN";
  const struct {
    const char* regla;
    const char* metodo;
    std::string argumentos;
    size_t error;
    std::string esperado;
  } casos[] = {
      {"a one-line copy at 0.01 parked over it", "AparcarTicketJSON",
       suya(Documento("M01", {{"CANA", 1, 0.01}}, mesa7)), 0, quitar},
      {"a copy with one beer less", "AparcarTicketJSON", Documento("M01", {{"CANA", 1, 2.2}, {"CAFE", 1, 1.3}}, mesa7),
       0, quitar},
      {"sent again without the coffee, keeping it open", "EnviarComandaV5JSON",
       Documento("M01", {{"CANA", 2, 2.2}}, mesa7), 1, quitar},
      {"collected as one beer at 0.01", "CobrarTicketJSON",
       Documento("M01", {{"CANA", 1, 0.01}}, mesa7 + R"(,"F":0.01)") + R"(,0,0,0,"M01")", 1,
       "la mesa ha cambiado: recupérela de nuevo"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Llamar(luis, "luis", "tab3", c.metodo, c.argumentos + ",\"\"").error(c.error), c.esperado);
    EXPECT_EQ(Filas(guardada), "M01|0001|CANA|2;M01|0001|CAFE|1");
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), 0);

  // What he adds goes in with Ana's lines: the water, moved with the table, then parked with his
  // seller code on the copy.
  const std::string conAgua = Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}, {"AGUA", 1, 1.8}}, mesa7);
  EXPECT_EQ(Llamar(luis, "luis", "tab3", "CambiarLocalizadorTicketAparcado", conAgua + ",\"\"").error(), "");
  EXPECT_EQ(Llamar(luis, "luis", "tab3", "AparcarTicketJSON", suya(conAgua) + ",\"\"").error(0), "");
  EXPECT_EQ(Filas(guardada), "M04|0001|CANA|2;M04|0001|CAFE|1;M04|0001|AGUA|1");
  // Ana's table and lines are still hers: his copy naming him makes nothing his to cancel.
  EXPECT_EQ(Llamar(luis, "luis", "tab3", "AnularTicketAparcado", Ticket(7, "M04") + ",\"\"").error(0),
            "No tiene permisos para anular la mesa de otro camarero.");
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7"), 3);
  // With the right to delete tickets he may.
  Perfil("TICK_BORRA", 2);
  EXPECT_EQ(Llamar(luis, "luis", "tab3", "AnularTicketAparcado", Ticket(7, "M04") + ",\"\"").error(0), "");
}

// Luis, without the right to delete tickets, takes Ana's table 7 back and hands it in unchanged
// but naming himself as its seller and its lines' (parked, sent or moved): the table stays Ana's,
// so he cannot then cancel it. With the right, what his copy names holds.
TEST_F(Derechos, AnotherWaitersTableStaysHersWhateverTheCopyNames) {
  const auto suya = [](std::string d) {
    for (size_t p = d.find("0001"); p != std::string::npos; p = d.find("0001", p)) d.replace(p, 4, "0002");
    return d;
  };
  const std::string mesa7 = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  const std::string igual = suya(Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, mesa7));
  const struct {
    const char* regla;
    const char* metodo;
    std::string argumentos;
    size_t error;
  } casos[] = {
      {"parked", "AparcarTicketJSON", igual, 0},
      {"synchronised and parked", "SincronizarTicketJSON", igual + ",1", 1},
      {"sent to the kitchen and parked", "EnviarComandaV5JSON", igual.substr(0, igual.size() - 1) + R"(,"ap":"S"})", 1},
      {"sent to the kitchen and kept open", "EnviarComandaV5JSON", igual, 1},
      {"moved to another table", "CambiarLocalizadorTicketAparcado",
       suya(Documento("M04", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, mesa7)), 1},
      // His copy without its parked number replaces the parked ticket of its GUID with a new one.
      {"kept over the parked ticket of its GUID", "SincronizarTicketJSON",
       suya(Documento("M01", {{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, R"("ID":"g7","fe":1)")) + ",1", 1},
  };
  const std::string vendedores =
      "SELECT T.VENDEDOR_, L.VENDEDOR_ FROM TICKET_APARCADO T JOIN LINEAVENTA_APARCADO L ON L.TICKET_ = T.TICKET_ "
      "WHERE T.ID = 'g7' ORDER BY L.NUM_LIN";
  for (const bool conDerecho : {false, true}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.regla) + (conDerecho ? ", with the right" : ""));
      Mesas();
      Perfil(conDerecho ? "TICK_BORRA" : "", conDerecho ? 2 : 0);
      ASSERT_EQ(Llamar(luis, "luis", "tab3", "AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(),
                "");
      EXPECT_EQ(Llamar(luis, "luis", "tab3", c.metodo, c.argumentos + ",\"\"").error(c.error), "");
      if (conDerecho) {
        EXPECT_EQ(Filas(vendedores), "0002|0002;0002|0002");
        continue;
      }
      EXPECT_EQ(Filas(vendedores), "0001|0001;0001|0001");
      const int numero = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g7'");
      EXPECT_EQ(Llamar(luis, "luis", "tab3", "AnularTicketAparcado", Ticket(numero, "M01") + ",\"\"").error(0),
                "No tiene permisos para anular la mesa de otro camarero.");
      EXPECT_EQ(Contar("SELECT COUNT(*) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " + std::to_string(numero)), 2);
      // Its kitchen orders stay with it (a ticket a copy replaces by its GUID goes with its own).
      if (numero == 7) {
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM COMANDA WHERE TICKET_APARCADO = 7"), 1);
      }
    }
  }
}

// Any waiter collects any table, but Luis charges less for Ana's lines than she stored only with
// the right to delete tickets, as he lowers their quantity only with it; nor does he park her table
// cheaper first and collect it as stored then.
TEST_F(Derechos, AnotherWaitersLinesAreNotCollectedCheaperWithoutTheRight) {
  const std::string rebajar = "No tiene permisos para rebajar el precio de las líneas de otro camarero.";
  const std::string mesa7 = R"("v":"S","w":7,"x":1,"y":1,"ID":"g7")";
  const auto cobro = [&](const std::vector<Linea>& lineas, double pagado, int dividido = 0) {
    return Documento("M01", lineas, mesa7 + R"(,"F":)" + FormatNumber(pagado)) + ",0," + std::to_string(dividido) +
           R"(,0,"M01")";
  };
  const struct {
    const char* regla;
    const char* permiso;
    bool tomarla;  // Luis takes the table back first
    const char* metodo;
    std::string argumentos;
    size_t error;
    std::string esperado;
    int vendidos;
  } casos[] = {
      {"collected at 0.01 a unit", "", false, "CobrarTicketJSON", cobro({{"CANA", 2, 0.01}, {"CAFE", 1, 0.01}}, 0.03),
       1, rebajar, 0},
      {"a split part of it at 0.01", "", false, "CobrarTicketJSON",
       cobro({{"CANA", 1, 0.01}, {"CAFE", 0, 1.3}}, 0.01, 1), 1, rebajar, 0},
      {"collected at its price", "", false, "CobrarTicketJSON", cobro({{"CANA", 2, 2.2}, {"CAFE", 1, 1.3}}, 5.7), 1,
       "", 1},
      {"collected dearer", "", false, "CobrarTicketJSON", cobro({{"CANA", 2, 2.5}, {"CAFE", 1, 1.3}}, 6.3), 1, "", 1},
      {"collected at 0.01 with the right", "TICK_BORRA", false, "CobrarTicketJSON",
       cobro({{"CANA", 2, 0.01}, {"CAFE", 1, 0.01}}, 0.03), 1, "", 1},
      {"parked at 0.01 while he holds it", "", true, "AparcarTicketJSON",
       Documento("M01", {{"CANA", 2, 0.01}, {"CAFE", 1, 0.01}}, mesa7), 0, rebajar, 0},
      {"moved at 0.01 while he holds it", "", true, "CambiarLocalizadorTicketAparcado",
       Documento("M04", {{"CANA", 2, 0.01}, {"CAFE", 1, 0.01}}, mesa7), 1, rebajar, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    working->Exec("DELETE FROM LINEAVENTA; DELETE FROM TICKET_FP; DELETE FROM TICKET;");
    Mesas();
    Perfil(std::string(c.permiso) == "TICK_BORRA" ? "TICK_BORRA" : "", 2);
    if (c.tomarla) {
      ASSERT_EQ(Llamar(luis, "luis", "tab3", "AparcarYRecuperarTicketJSON", R"({"D":[]},1,7,1,1,"",0,0,0,"")").error(),
                "");
    }
    EXPECT_EQ(Llamar(luis, "luis", "tab3", c.metodo, c.argumentos + ",\"\"").error(c.error), c.esperado);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), c.vendidos);
    if (!c.esperado.empty()) {
      EXPECT_EQ(Filas("SELECT ARTICULO_, CANTIDAD, PRECIO FROM LINEAVENTA_APARCADO WHERE TICKET_ = 7 ORDER BY NUM_LIN"),
                "CANA|2|2.2;CAFE|1|1.3");
    }
  }
}

TEST_F(Derechos, ANegativeLineIsCollectedOnlyWithTheRightToIt) {
  const std::string negativa =
      Documento("M05", {{"CANA", 2, 2.2}, {"CANA", -1, 2.2}}, R"("F":2.2)") + R"(,0,0,0,"M05","")";
  const std::string positiva = Documento("M05", {{"CANA", 1, 2.2}}, R"("F":2.2)") + R"(,0,0,0,"M05","")";
  const struct {
    const char* regla;
    ClienteDispositivo* quien;
    const char *login, *id;
    int lineasNegativas;  // Luis's LIN_NEGAT
    std::string documento;
    std::string error;
  } casos[] = {
      {"a waiter without the right", &luis, "luis", "tab3", 0, negativa,
       "No tiene permisos para cobrar líneas negativas."},
      {"a value without its bit", &luis, "luis", "tab3", 14, negativa,
       "No tiene permisos para cobrar líneas negativas."},
      {"a waiter with it", &luis, "luis", "tab3", 1, negativa, ""},
      {"no negative line needs no right", &luis, "luis", "tab3", 0, positiva, ""},
      {"the manager", &tablet, "ana", "tab1", 0, negativa, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.regla);
    Mesas();
    Perfil("LIN_NEGAT", c.lineasNegativas);
    const int vendidos = Contar("SELECT COUNT(*) FROM TICKET");
    auto r = Llamar(*c.quien, c.login, c.id, "CobrarTicketJSON", c.documento);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), vendidos + (c.error.empty() ? 1 : 0));
  }
}

}  // namespace
