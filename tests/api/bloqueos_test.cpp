// Over a real socket, two tablets at one restaurant: a table one device holds open is written by
// no other until the hold ends (the holder parks it, its session ends, another user logs in on
// it, the service starts again, or its time runs out); and the holder takes its own table back.
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "service/bloqueos_aparcados.h"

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
    EXPECT_TRUE(error.empty() || error == kBloqueado) << error;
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

TEST_F(Bloqueos, AHoldEndsWithItsSessionTheServiceOrItsTime) {
  const struct {
    const char* regla;
    std::function<void()> terminar;
  } casos[] = {
      {"the holder's session ends", [&] { sessions.Close(tablet.session()); }},
      {"another user logs in on the holder's session", [&] { Entrar(tablet, "luis", "luis2", "tab1"); }},
      {"the service starts again",
       [&] {
         data.reset();
         data = std::make_unique<TMesavantServerData>(DataOptions());
       }},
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

}  // namespace
