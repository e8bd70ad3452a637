// Over a real socket, the service stopped and started again between a call and its repeat: what
// decided the first reply decides the repeat's. A table a device held is still that device's; a
// merge or cancel asked again is answered as done; a kitchen send asked again for a table that left
// prints nothing and parks nothing; a send that failed before the restart is still named when the
// table is collected, and printed when it is sent again. The service may also be killed right
// after a commit, or asked again while the first call still runs.
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "api/corte_tras_confirmar.h"
#include "api/hotel_habitacion.h"
#include "api/mesa_prueba.h"
#include "engine/cartova_methods.h"
#include "engine/cobro_pendiente.h"
#include "platform/db/error.h"
#include "platform/db/pool.h"
#include "platform/db/query.h"
#include "platform/db/transaction_number.h"
#include "platform/rest/session.h"
#include "platform/sqlite_store.h"
#include "service/mesavant_server_data.h"
#include "support/hasta.h"
#include "support/leer_fichero.h"
#include "support/test_database.h"

using testing_support::ClienteDispositivo;
using testing_support::CorteTrasConfirmar;
using testing_support::MesaPrueba;

namespace {

constexpr const char* kBloqueado = "Ticket bloqueado recuperado en otra sesión.";

// Ana serves on tab1; Luis on tab3, with a profile that does not let him delete tickets (so he
// writes Ana's tables only while he holds them).
class Reinicio : public MesaPrueba {
 protected:
  void SetUp() override {
    MesaPrueba::SetUp();
    working->Exec("DELETE FROM PERF_PERM WHERE PERFIL_ = 'CAM' AND PERMISO_ = 'TICK_BORRA';");
    EntrarLuis();
  }
  void EntrarLuis() {
    luis = Cliente();
    Entrar(luis, "luis", "luis2", "tab3");
  }
  void Reiniciar(const std::function<void()>& parado = {}) {
    MesaPrueba::Reiniciar(parado);
    EntrarLuis();
  }

  // Ana's kitchen send that parks table `mesa` with `lineas` under GUID `guid`; its parked number.
  int EnviarYAparcar(const std::string& mesa, const std::vector<Linea>& lineas, const std::string& guid) {
    const auto r = Llamar("EnviarComandaV5JSON", Enviada(mesa, lineas, guid) + ",\"\"");
    EXPECT_EQ(r.error(1), "") << mesa;
    return Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
  }
  static std::string Enviada(const std::string& mesa, const std::vector<Linea>& lineas, const std::string& guid) {
    return ConHora(Documento(mesa, lineas, R"("ID":")" + guid + R"(","ap":"S")"));
  }
  // A device's copy of parked ticket `numero` at `mesa`, taken back.
  static std::string Copia(int numero, const std::string& mesa, const std::vector<Linea>& lineas,
                           const std::string& guid, const std::string& extra = "") {
    return ConHora(Documento(mesa, lineas,
                             R"("v":"S","w":)" + std::to_string(numero) + R"(,"x":1,"y":1,"ID":")" + guid + "\"" +
                                 (extra.empty() ? "" : "," + extra)));
  }
  std::string Tomar(ClienteDispositivo& d, const std::string& login, const std::string& id, int numero) {
    const auto r = Llamar(d, login, id, "AparcarYRecuperarTicketJSON",
                          R"({"D":[]},1,)" + std::to_string(numero) + R"(,1,1,"",0,0,0,"")");
    return r.json.IsObject() ? r.error() : r.body;
  }
  void Cocina(const char* formato) {
    working->Exec("UPDATE IMPRESORA SET FMTCOMANDA = '" + std::string(formato) + "' WHERE CODIMPRE_ = 'COC'");
  }
  std::string Aparcados() {
    return Filas("SELECT T.LOCALIZADOR, L.ARTICULO_, L.CANTIDAD, L.COMANDAIMPRESA FROM TICKET_APARCADO T JOIN "
                 "LINEAVENTA_APARCADO L ON L.TICKET_ = T.TICKET_ ORDER BY T.LOCALIZADOR, L.NUM_LIN");
  }

  ClienteDispositivo luis{0};
};

// Luis takes back Ana's tables M01, M02 and M03 (beers, sent) and sends each with bravas added
// while the kitchen's printer fails: the bravas are stored, not sent, and he holds the tables. The
// service restarts. His collection of M02 is told the kitchen never got its bravas; his send of
// M01 again prints them, once; Ana cannot take M03 from him.
TEST_F(Reinicio, ATableHeldAndASendThatFailedAreRememberedAcrossARestart) {
  std::map<std::string, std::pair<int, std::string>> mesas;  // table -> parked number, Luis's send
  for (const char* mesa : {"M01", "M02", "M03"}) {
    const std::string guid = std::string("g") + mesa;
    const int numero = EnviarYAparcar(mesa, {{"CANA", 2, 2.2}}, guid);
    mesas[mesa] = {numero, Copia(numero, mesa, {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, guid)};
  }
  Cocina("no_existe.rpt");
  for (const auto& [mesa, m] : mesas) {
    ASSERT_EQ(Tomar(luis, "luis", "tab3", m.first), "") << mesa;
    EXPECT_EQ(Llamar(luis, "luis", "tab3", "EnviarComandaV5JSON", m.second + ",\"\"").error(1),
              "No se encuentra el fichero de formato no_existe.rpt");
  }
  ASSERT_EQ(Aparcados(), "M01|CANA|2|S;M01|PATATAS|1|N;M02|CANA|2|S;M02|PATATAS|1|N;M03|CANA|2|S;M03|PATATAS|1|N");
  Cocina("comanda.rpt");
  auto impresos = Impresos();

  Reiniciar();
  const std::string cobro =
      Copia(mesas["M02"].first, "M02", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, "gM02", R"("F":9.9)");
  EXPECT_EQ(Llamar(luis, "luis", "tab3", "CobrarTicketJSON", cobro + R"(,0,0,0,"M02","")").error(1),
            "Cobrado 1/1, pero: El envío a cocina de esta mesa falló; no consta enviado: 1 PATATAS.");
  EXPECT_EQ(Impresos(), impresos) << "a collection prints no kitchen order";

  EXPECT_EQ(Llamar(luis, "luis", "tab3", "EnviarComandaV5JSON", mesas["M01"].second + ",\"\"").error(1), "");
  ++impresos["cocina"];
  EXPECT_EQ(Impresos(), impresos);
  EXPECT_EQ(Filas("SELECT ARTICULO_, COMANDAIMPRESA FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                  std::to_string(mesas["M01"].first) + " ORDER BY NUM_LIN"),
            "CANA|S;PATATAS|S");

  EXPECT_EQ(Tomar(tablet, "ana", "tab1", mesas["M03"].first), kBloqueado);
}

// Each step may come after a restart: what the service did before it still answers its repeat.
TEST_F(Reinicio, AMergeACancelAndASendAskedAgainAfterARestartAreAnsweredAsBefore) {
  const std::string envio01 = Enviada("M01", {{"CANA", 1, 2.2}, {"PATATAS", 1, 5.5}}, "g1");
  ASSERT_EQ(Llamar("EnviarComandaV5JSON", envio01 + ",\"\"").error(1), "");
  const int m01 = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g1'");
  const int m02 = EnviarYAparcar("M02", {{"CAFE", 1, 1.3}}, "g2");
  const int m03 = EnviarYAparcar("M03", {{"CANA", 3, 2.2}}, "g3");
  const std::string agrupar = Documento("M01", {}, "\"a\":" + std::to_string(m01)) + "," +
                              Documento("M02", {}, "\"a\":" + std::to_string(m02)) + ",\"\"";
  const std::string anular = Documento("M03", {}, "\"a\":" + std::to_string(m03)) + ",\"\"";
  const std::string agrupada = "agrupado en la mesa M02 (ticket aparcado 1/" + std::to_string(m02) + ")";
  const std::string tras = "M02|CAFE|1|S;M02|CANA|1|S;M02|PATATAS|1|S";
  const struct {
    const char* regla;
    bool reiniciar;  // the service restarts before the step
    const char* metodo;
    std::string argumentos;
    size_t error;
    std::string esperado;
    std::string quedan;
  } pasos[] = {
      {"the merge", false, "AgruparTickets", agrupar, 0, "", tras + ";M03|CANA|3|S"},
      {"the same merge again", true, "AgruparTickets", agrupar, 0, "", tras + ";M03|CANA|3|S"},
      {"the merged table's send again", true, "EnviarComandaV5JSON", envio01 + ",\"\"", 1,
       "La mesa de este ticket ya se ha " + agrupada + ": no se envía otra vez a cocina.", tras + ";M03|CANA|3|S"},
      {"the merged table's park again", false, "AparcarTicketJSON", envio01 + ",\"\"", 0,
       "La mesa de este ticket ya se ha " + agrupada + ": no se aparca otra vez.", tras + ";M03|CANA|3|S"},
      {"the cancel", false, "AnularTicketAparcado", anular, 0, "", tras},
      {"the same cancel again", true, "AnularTicketAparcado", anular, 0, "", tras},
      {"the merged table cancelled", true, "AnularTicketAparcado",
       Documento("M01", {}, "\"a\":" + std::to_string(m01)) + ",\"\"", 0,
       "El ticket aparcado 1/" + std::to_string(m01) + " ya no está en la mesa: la mesa se ha " + agrupada + ".", tras},
  };
  const auto impresos = Impresos();
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.regla);
    if (p.reiniciar) Reiniciar();
    const auto r = Llamar(p.metodo, p.argumentos);
    ASSERT_TRUE(r.json.IsObject()) << r.body;
    EXPECT_EQ(r.error(p.error), p.esperado);
    EXPECT_EQ(Aparcados(), p.quedan);
    EXPECT_EQ(Impresos(), impresos);
  }
}

// The service killed just after it committed a change, before anything more of it reached the
// disk: its memory file is as it was at the commit. After the restart, a cancel, a merge and a
// part of a split bill asked again are answered as made, and a table whose kitchen send was cut
// off is collected with the dishes the kitchen never got named. Each row: the change, what the
// database holds once it is committed, and what comes after the restart with its answer.
TEST_F(Reinicio, AChangeCommittedJustBeforeAKillIsAnsweredAsMadeAfterTheRestart) {
  const int m01 = EnviarYAparcar("M01", {{"CANA", 2, 2.2}}, "g1");
  const int m02 = EnviarYAparcar("M02", {{"CAFE", 1, 1.3}}, "g2");
  const int m03 = EnviarYAparcar("M03", {{"CANA", 3, 2.2}}, "g3");
  const int m04 = EnviarYAparcar("M04", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, "g4");
  const std::string n01 = std::to_string(m01), n02 = std::to_string(m02);
  const std::string anular = Documento("M01", {}, "\"a\":" + n01) + ",\"\"";
  const std::string agrupar =
      Documento("M02", {}, "\"a\":" + n02) + "," + Documento("M03", {}, "\"a\":" + std::to_string(m03)) + ",\"\"";
  // Ana's part of M04: the potatoes.
  const std::string parte =
      Copia(m04, "M04", {{"CANA", 0, 2.2}, {"PATATAS", 1, 5.5}}, "g4", R"("F":5.5)") + R"(,0,1,0,"M04","")";
  // A new table sent while the kitchen's printer fails: its lines stay unsent, as a send cut off
  // after it stored the table leaves them.
  const std::string envio = Enviada("M05", {{"CANA", 1, 2.2}, {"PATATAS", 1, 5.5}}, "g5") + ",\"\"";
  const auto respuesta = [](const ClienteDispositivo::Respuesta& r, size_t error) {
    if (!r.json.IsObject()) return r.body;
    const auto& v = r.result()[0];
    return (v.IsObject() && v.HasMember("O") ? std::string(v["O"].GetString()) + "|" : "") + r.error(error);
  };
  const struct {
    const char* cambio;
    const char* metodo;
    std::string argumentos;
    std::string hecho;      // counts 1 once the change is committed
    size_t error;           // where its reply holds the error text
    std::string respuesta;  // its own answer
    std::function<std::string()> despues;
    std::string esperado;
  } casos[] = {
      {"a cancel, asked again", "AnularTicketAparcado", anular,
       "SELECT COUNT(*) FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM TICKET_APARCADO WHERE TICKET_ = " + n01 + ")",
       0, "", [&] { return respuesta(Llamar("AnularTicketAparcado", anular), 0); }, ""},
      {"a merge, asked again", "AgruparTickets", agrupar,
       "SELECT COUNT(*) FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM TICKET_APARCADO WHERE TICKET_ = " + n02 + ")",
       0, "", [&] { return respuesta(Llamar("AgruparTickets", agrupar), 0); }, ""},
      {"a part of a split bill, asked again", "CobrarTicketJSON", parte,
       "SELECT COUNT(*) FROM TICKET WHERE ID = 'g4'", 1, "1/1|",
       [&] { return respuesta(Llamar("CobrarTicketJSON", parte), 1); }, "1/1|"},
      {"a kitchen send, then the table collected", "EnviarComandaV5JSON", envio,
       "SELECT COUNT(*) FROM TICKET_APARCADO WHERE ID = 'g5'", 1, "No se encuentra el fichero de formato no_existe.rpt",
       [&] {
         const int m05 = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = 'g5'");
         return respuesta(Llamar("CobrarTicketJSON", Copia(m05, "M05", {{"CANA", 1, 2.2}, {"PATATAS", 1, 5.5}}, "g5",
                                                           R"("F":7.7)") + R"(,0,0,0,"M05","")"),
                          1);
       },
       "1/2|Cobrado 1/2, pero: El envío a cocina de esta mesa falló; no consta enviado: 1 CANA, 1 PATATAS."},
  };
  const std::filesystem::path fichero = dataFolder() / TMesavantServerData::kRecuerdoMesas;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cambio);
    const bool envio = std::string_view(c.metodo) == "EnviarComandaV5JSON";
    if (envio) Cocina("no_existe.rpt");
    CorteTrasConfirmar::Almacen alConfirmar;
    {
      CorteTrasConfirmar corte(fichero, [&] { return Contar(c.hecho) > 0; });
      EXPECT_EQ(respuesta(Llamar(c.metodo, c.argumentos), c.error), c.respuesta);
      alConfirmar = corte.Copia();
    }
    ASSERT_GT(Contar(c.hecho), 0) << "the change is committed";
    if (envio) Cocina("comanda.rpt");
    Reiniciar([&] { CorteTrasConfirmar::Dejar(fichero, alConfirmar); });
    // The send cut off before it said how it ended left its note without the table it parked:
    // the start ties it to that table, with which it lives from then on.
    if (envio) {
      EXPECT_TRUE(TMesavantServerData::Instance()->Recuerdo().NotasPorAtar().empty());
    }
    EXPECT_EQ(c.despues(), c.esperado);
  }
}

// A merge asked again while the first still runs (its reply lost, the device asking at once): the
// first stops just before its commit, the origin's lines moved to the destination but not
// committed, and the repeat comes then. The repeat waits for the first and is answered as done;
// the destination keeps every line of both tables.
TEST_F(Reinicio, AMergeAskedAgainWhileTheFirstStillRunsKeepsEveryLine) {
  const int m01 = EnviarYAparcar("M01", {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, "g1");
  const int m02 = EnviarYAparcar("M02", {{"CAFE", 1, 1.3}}, "g2");
  const std::string agrupar = Documento("M01", {}, "\"a\":" + std::to_string(m01)) + "," +
                              Documento("M02", {}, "\"a\":" + std::to_string(m02)) + ",\"\"";
  ClienteDispositivo otra = Cliente();
  Entrar(otra, "ana", "ana1", "tab1");
  std::string repetida = "sin respuesta";
  std::thread repeticion;
  bool espero = false;
  // The first merge notes where the origin went before it commits: the repeat starts there.
  testing_support::VigilarDiario([&](const std::string&) {
      if (repeticion.joinable()) return;
      repeticion = std::thread([&] { repetida = Llamar(otra, "ana", "tab1", "AgruparTickets", agrupar).error(0); });
      espero = testing_support::Hasta([] { return TCartovaMethods::TurnoTicket::Esperando() > 0; });
  });
  const auto r = Llamar("AgruparTickets", agrupar);
  testing_support::VigilarDiario(nullptr);
  if (repeticion.joinable()) repeticion.join();
  EXPECT_EQ(r.error(0), "");
  EXPECT_TRUE(espero) << "the repeat did not wait for the first merge";
  EXPECT_EQ(repetida, "");
  EXPECT_EQ(Aparcados(), "M02|CAFE|1|S;M02|CANA|2|S;M02|PATATAS|1|S");
}

// The store is the service's own: a file at its name that is no store is put aside for a look
// and a new store made, reported in the log; the service answers from what it knows.
TEST_F(Reinicio, ADamagedStoreIsKeptAsideAndReplaced) {
  const std::filesystem::path almacen = dataFolder() / TMesavantServerData::kRecuerdoMesas;
  Reiniciar([&] { std::ofstream(almacen, std::ios::trunc) << std::string(8192, 'x'); });
  EXPECT_TRUE(LogHas("se ha apartado como")) << "no record";
  EXPECT_EQ(testing_support::LeerFichero(almacen.string() + ".dañado-1"), std::string(8192, 'x'));
  const int m03 = EnviarYAparcar("M03", {{"CANA", 3, 2.2}}, "g3");
  const std::string anular = Documento("M03", {}, "\"a\":" + std::to_string(m03)) + ",\"\"";
  ASSERT_EQ(Llamar("AnularTicketAparcado", anular).error(0), "");
  Reiniciar();
  EXPECT_EQ(Llamar("AnularTicketAparcado", anular).error(0), "");
}

// How a collection answers: "<series/number>|<error text>".
std::string Cobrado(const ClienteDispositivo::Respuesta& r) {
  if (!r.json.IsObject()) return r.body;
  return std::string(r.result()[0]["O"].GetString()) + "|" + r.error(1);
}

// Ana's part of three beers, one of them, asked again by her tablet with the very copy it
// collected from (its reply lost): as it is, after a restart, and after a kill just after the
// part's commit. However it comes, it is answered with that part, even while the table still owes
// beers, and says so, as the same request may be another diner's beer: one document, and two beers
// still on the table.
TEST_F(Reinicio, APartAskedAgainByItsOwnDeviceIsThatPartAfterARestartOrAKill) {
  enum class Entre { Nada, Reinicio, Corte };
  const struct {
    const char* caso;
    Entre entre;
  } casos[] = {{"asked again at once", Entre::Nada},
               {"asked again after a restart", Entre::Reinicio},
               {"asked again after a kill just after the commit", Entre::Corte}};
  const std::filesystem::path fichero = dataFolder() / TMesavantServerData::kRecuerdoMesas;
  int numero = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string guid = "gp" + std::to_string(++numero), mesa = "M0" + std::to_string(numero);
    const int aparcado = EnviarYAparcar(mesa, {{"CANA", 3, 2.2}}, guid);
    const std::string parte =
        Copia(aparcado, mesa, {{"CANA", 1, 2.2}}, guid, R"("F":2.2)") + R"(,0,1,0,")" + mesa + R"(","")";
    const std::string esperado = "1/" + std::to_string(numero) + "|";
    CorteTrasConfirmar::Almacen alConfirmar;
    {
      CorteTrasConfirmar corte(fichero, [&] { return Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + guid + "'") > 0; });
      ASSERT_EQ(Cobrado(Llamar("CobrarTicketJSON", parte)), esperado);
      alConfirmar = corte.Copia();
    }
    if (c.entre == Entre::Reinicio) Reiniciar();
    if (c.entre == Entre::Corte) Reiniciar([&] { CorteTrasConfirmar::Dejar(fichero, alConfirmar); });
    const std::string documento = "1/" + std::to_string(numero);
    for (int vez = 0; vez < 2; ++vez)
      EXPECT_EQ(Cobrado(Llamar("CobrarTicketJSON", parte)),
                esperado + "Cobrado " + documento + ", pero: " + testing_support::ParteYaCobrada(documento))
          << vez;
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + guid + "'"), 1);
    EXPECT_EQ(Contar("SELECT CAST(SUM(CANTIDAD) AS INTEGER) FROM LINEAVENTA_APARCADO WHERE TICKET_ = " +
                     std::to_string(aparcado)),
              2);
  }
}

// A kitchen send that failed, then the table collected in two parts, each asked again (at once,
// or after a restart): every repeat answers its first reply, the warning of the dishes of its own
// document that the kitchen never got included, whatever is left on the table by then.
TEST_F(Reinicio, ACollectionAskedAgainWarnsOfItsOwnUnsentDishesAsItsFirstReplyDid) {
  int numero = 0;
  for (const bool reiniciar : {false, true}) {
    SCOPED_TRACE(reiniciar ? "each repeat after a restart" : "each repeat at once");
    const std::string mesa = reiniciar ? "M08" : "M07", guid = "g" + mesa;
    Cocina("no_existe.rpt");
    ASSERT_EQ(Llamar("EnviarComandaV5JSON", Enviada(mesa, {{"CANA", 2, 2.2}, {"PATATAS", 1, 5.5}}, guid) + ",\"\"")
                  .error(1),
              "No se encuentra el fichero de formato no_existe.rpt");
    Cocina("comanda.rpt");
    const int aparcado = Contar("SELECT TICKET_ FROM TICKET_APARCADO WHERE ID = '" + guid + "'");
    const auto cobro = [&](std::vector<Linea> lineas, const char* pago, int dividido) {
      return Copia(aparcado, mesa, lineas, guid, pago) + ",0," + std::to_string(dividido) + R"(,0,")" + mesa + R"(","")";
    };
    const struct {
      std::string llamada, respuesta;
    } cobros[] = {
        {cobro({{"CANA", 0, 2.2}, {"PATATAS", 1, 5.5}}, R"("F":5.5)", 1),
         "Cobrado 1/" + std::to_string(numero + 1) + ", pero: El envío a cocina de esta mesa falló; no consta enviado: 1 PATATAS."},
        {cobro({{"CANA", 2, 2.2}, {"PATATAS", 0, 5.5}}, R"("F":4.4)", 0),
         "Cobrado 1/" + std::to_string(numero + 2) + ", pero: El envío a cocina de esta mesa falló; no consta enviado: 2 CANA."},
    };
    for (const auto& c : cobros) {
      ++numero;
      const std::string esperado = "1/" + std::to_string(numero) + "|" + c.respuesta;
      EXPECT_EQ(Cobrado(Llamar("CobrarTicketJSON", c.llamada)), esperado);
      if (reiniciar) Reiniciar();
      EXPECT_EQ(Cobrado(Llamar("CobrarTicketJSON", c.llamada)), esperado) << "asked again";
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + guid + "'"), 2);
  }
}

}  // namespace

namespace {

// Who finishes a collection's duties left after a kill or a failed print, when it comes first.
enum class QuienTermina { Repeticion, Arranque, Reloj };
constexpr std::pair<QuienTermina, const char*> kQuienesTerminan[] = {
    {QuienTermina::Repeticion, "the device asks again"},
    {QuienTermina::Arranque, "the start"},
    {QuienTermina::Reloj, "the timer"}};

// The bar's collections charged to room 2 of reservation 2026/1 of the hotel next door, with
// their receipts on the till's printer "caja".
class CobroPorTerminar : public Reinicio {
 protected:
  void SetUp() override {
    Reinicio::SetUp();
    // The terminal's settings, which a collection charged to a room reads again: tickets on "caja".
    std::ofstream(dataFolder() / ("0" + product + ".ini")) << "[Impresoras]\nCodigoImpTickets=CAJA\n";
    hotel = testing_support::HotelConHabitacion102(dbFolder());
    ConHotel();
  }
  // Ana's session knows the hotel and writes the ticket into each charge's text.
  void ConHotel() {
    auto s = sessions.Find(tablet.session());
    ASSERT_TRUE(s);
    s->Put("POSARIN_IP", "0.0.0.0");
    s->Put("POSARIN_PORT", "3050");
    s->Put("POSARIN_RUTA_BD", hotel->path());
    s->Put("POSARIN_MASK", "Restaurante T <SERIE>/<TICKET>");
  }
  // A collection's reply as "<number>|<error>".
  std::string Cobrar(const std::string& llamada) {
    const auto r = Llamar("CobrarTicketJSON", llamada);
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error(1);
  }
  // The call of a beer at M02 of GUID `guid` collected in cash, its receipt printed.
  static std::string EnEfectivo(const std::string& guid) {
    return Documento("M02", {{"CANA", 1, 2.2}}, R"("ID":")" + guid + R"(","F":2.2)") + R"(,0,0,1,"M02","")";
  }
  // The hotel's expenses naming ticket 1/`numero`.
  int Cargos(int numero) {
    auto d = hotel->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql("SELECT COUNT(*) FROM DETALLERESERVA_GASTO WHERE TIPOGASTO = 'Restaurante T 1/" + std::to_string(numero) +
             "'");
    q.Open();
    return q.Fields(0).AsInteger();
  }
  // The receipts printed on `impresora` (the till's printer "caja" unless named) since the spool
  // held `antes`.
  int Recibos(const std::set<std::filesystem::path>& antes, const std::string& impresora = "caja") {
    int n = 0;
    for (const auto& f : Spool())
      if (!antes.count(f) && f.stem().string().find("_" + impresora + "_") != std::string::npos) ++n;
    return n;
  }
  std::set<std::filesystem::path> Spool() {
    std::set<std::filesystem::path> hay;
    if (std::filesystem::exists(spool()))
      for (const auto& f : std::filesystem::directory_iterator(spool())) hay.insert(f.path());
    return hay;
  }

  std::unique_ptr<testing_support::TestDatabase> hotel;
};

// A collection that prints its receipt and charges a room (a beer, or a free one: a charge of 0),
// the service killed during the till's commit (the note of its duties stored, the collection not),
// after the till's commit (the hotel's transaction lost and nothing printed), after the hotel's
// commit (nothing printed), or not at all; then the service starts again and one finisher comes
// first: the device asking again (the hotel out of reach at the start, so the start neither posts
// the charge nor prints the receipt that follows it), the start itself, or the service's timer
// (the hotel out of reach at the start). Whatever the row, the room is charged once for the ticket
// it names, the receipt printed once, by the first finisher that could, and a collection never
// stored is charged never.
TEST_F(CobroPorTerminar, EachDutyOfACollectionIsDoneOnceWhicheverFinisherComesFirst) {
  enum class Corte { DuranteLaCaja, TrasLaCaja, TrasElHotel, Ninguno };
  using Quien = QuienTermina;
  const std::pair<Corte, const char*> cortes[] = {{Corte::DuranteLaCaja, "killed during the till's commit"},
                                                  {Corte::TrasLaCaja, "killed after the till's commit"},
                                                  {Corte::TrasElHotel, "killed after the hotel's commit"},
                                                  {Corte::Ninguno, "not killed"}};
  const std::filesystem::path fichero = dataFolder() / TMesavantServerData::kRecuerdoMesas;
  const std::filesystem::path fuera = hotel->path() + ".fuera";
  int guids = 0, tickets = 0;
  for (const auto& [corte, comoCorte] : cortes)
    for (const auto& [quien, comoQuien] : kQuienesTerminan)
      for (const double precio : {2.2, 0.0}) {
        SCOPED_TRACE(std::string(comoCorte) + ", " + comoQuien + (precio == 0 ? ", a charge of 0" : ""));
        const std::string guid = "gh" + std::to_string(++guids);
        const std::string cobro =
            Documento("M01", {{"CANA", 1, precio}},
                      R"("ID":")" + guid + R"(","hot_res":1,"hot_hab":"102","hot_ser":2026,"hot_det":2)") +
            R"(,0,0,1,"M01","")";
        const auto cobrar = [&] {
          const auto r = Llamar("CobrarTicketJSON", cobro);
          return std::string(r.result()[0]["O"].GetString()) + "|" + r.error(1);
        };
        int numero = ++tickets;
        const std::set<std::filesystem::path> antes = Spool();
        CorteTrasConfirmar::Almacen alConfirmar;
        {
          CorteTrasConfirmar c(fichero, [&] { return Contar("SELECT COUNT(*) FROM TICKET WHERE ID = '" + guid + "'") > 0; });
          ASSERT_EQ(cobrar(), "1/" + std::to_string(numero) + "|");
          alConfirmar = c.Copia();
        }
        EXPECT_EQ(Cargos(numero), 1);
        EXPECT_EQ(Recibos(antes), 1);
        if (corte != Corte::Ninguno) {
          // What the kill left: nothing printed, the hotel's transaction lost after the till's
          // commit, and neither committed when the kill came during the till's own commit.
          for (const auto& f : Spool())
            if (!antes.count(f)) std::filesystem::remove(f);
          if (corte == Corte::TrasLaCaja || corte == Corte::DuranteLaCaja)
            hotel->Exec("DELETE FROM DETALLERESERVA_GASTO WHERE TIPOGASTO = 'Restaurante T 1/" + std::to_string(numero) +
                        "';");
          if (corte == Corte::DuranteLaCaja) {
            working->Exec("DELETE FROM LINEAVENTA WHERE TICKET_ = " + std::to_string(numero) +
                          "; DELETE FROM TICKET WHERE TICKET_ = " + std::to_string(numero) + ";");
          }
        }
        Reiniciar([&] {
          if (corte != Corte::Ninguno) CorteTrasConfirmar::Dejar(fichero, alConfirmar);
          if (quien != Quien::Arranque) std::filesystem::rename(hotel->path(), fuera);
        });
        if (quien != Quien::Arranque) std::filesystem::rename(fuera, hotel->path());
        ConHotel();
        if (quien == Quien::Reloj) TerminarDebidos(*data);
        const bool hecho = corte == Corte::TrasElHotel || corte == Corte::Ninguno;
        const bool guardado = corte == Corte::TrasLaCaja || corte == Corte::TrasElHotel;
        const bool terminado = corte == Corte::TrasLaCaja && quien != Quien::Repeticion;
        const bool porElServicio = guardado && quien != Quien::Repeticion;
        EXPECT_EQ(Cargos(numero), hecho || terminado ? 1 : 0);
        EXPECT_EQ(Recibos(antes), corte == Corte::Ninguno || porElServicio ? 1 : 0);
        if (terminado) {
          EXPECT_TRUE(LogHas("Cargo a la habitación del ticket 1/" + std::to_string(numero)));
        }
        if (porElServicio) {
          EXPECT_TRUE(LogHas("Recibo del ticket 1/" + std::to_string(numero) + " impreso por el servicio"));
        }
        // A collection never stored is stored by the device's repeat, under the next number.
        if (corte == Corte::DuranteLaCaja) numero = ++tickets;
        // The device asks again, twice: its number, the room charged once, the receipt printed once.
        for (int vez = 0; vez < 2; ++vez) {
          EXPECT_EQ(cobrar(), "1/" + std::to_string(numero) + "|") << vez;
          EXPECT_EQ(Cargos(numero), 1) << vez;
          EXPECT_EQ(Recibos(antes), 1) << vez;
        }
        if (corte == Corte::DuranteLaCaja) {
          EXPECT_EQ(Cargos(numero - 1), 0) << "the collection never stored";
        }
        // Nothing is left to do: a later tick does nothing more.
        TerminarDebidos(*data);
        EXPECT_EQ(Cargos(numero), 1);
        EXPECT_EQ(Recibos(antes), 1);
      }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM TICKET"), guids);
}

// A collection charged to the room posts its charge, and its receipt cannot print (the printers'
// folder away): only the receipt is left to do. The service starts again with the hotel out of
// reach and the printers back: the start prints the receipt, and says nothing of the charge, which
// the hotel holds; the device asking again is answered with its number and prints nothing more.
TEST_F(CobroPorTerminar, AReceiptLeftAfterItsChargeWasPostedIsPrintedWithTheHotelOutOfReach) {
  const std::string cobro =
      Documento("M01", {{"CANA", 1, 2.2}}, R"("ID":"gq","hot_res":1,"hot_hab":"102","hot_ser":2026,"hot_det":2)") +
      R"(,0,0,1,"M01","")";
  const auto cobrar = [&] {
    const auto r = Llamar("CobrarTicketJSON", cobro);
    return std::string(r.result()[0]["O"].GetString()) + "|" + r.error(1);
  };
  const std::set<std::filesystem::path> antes = Spool();
  SinImpresora();
  ASSERT_EQ(cobrar(), "1/1|Cobrado 1/1, pero: Error enviando el documento a la impresora");
  ASSERT_EQ(Cargos(1), 1);
  ConImpresora();
  const std::filesystem::path fuera = hotel->path() + ".fuera";
  Reiniciar([&] { std::filesystem::rename(hotel->path(), fuera); });
  std::filesystem::rename(fuera, hotel->path());
  ConHotel();
  EXPECT_EQ(Recibos(antes), 1) << "the start printed the receipt";
  EXPECT_FALSE(LogHas("el cargo a la habitación no se ha podido guardar")) << "the charge was posted";
  EXPECT_EQ(cobrar(), "1/1|");
  TerminarDebidos(*data);
  EXPECT_EQ(Recibos(antes), 1);
  EXPECT_EQ(Cargos(1), 1);
  EXPECT_TRUE(data->Recuerdo().CobrosPendientes().empty());
}

// While set, the commit that finds it true loses its reply: the engine committed, and the caller
// is told the connection failed (a remote server's connection lost in the commit).
std::function<bool()> perderRespuesta;
void PerderRespuesta(bool confirmado) {
  if (!confirmado || !perderRespuesta || !perderRespuesta()) return;
  perderRespuesta = nullptr;
  throw db::Error("Error writing data to the connection.");
}

// A collection charged to a room whose till's commit loses its reply: the sale is stored, the
// device is told the collection failed and the hotel's transaction is rolled back. The room charge
// stays due by what the till's rows say, never by the commit's reply: the service's timer posts it
// once, and the device asking again is answered with the stored ticket and charges nothing more.
TEST_F(CobroPorTerminar, ATillCommitWhoseReplyIsLostLeavesItsRoomChargeDue) {
  const std::string guid = "gperdida";
  const std::string cobro =
      Documento("M01", {{"CANA", 1, 2.2}}, R"("ID":")" + guid + R"(","hot_res":1,"hot_hab":"102","hot_ser":2026,"hot_det":2)") +
      R"(,0,0,0,"M01","")";
  const std::string guardada = "SELECT COUNT(*) FROM TICKET WHERE ID = '" + guid + "'";
  perderRespuesta = [&] { return Contar(guardada) > 0; };
  db::SetCommitProbe(&PerderRespuesta);
  const auto r = Llamar("CobrarTicketJSON", cobro);
  db::SetCommitProbe(nullptr);
  perderRespuesta = nullptr;
  EXPECT_NE(r.error(1), "") << "the device is told the collection failed";
  ASSERT_EQ(Contar(guardada), 1) << "the till holds the sale";
  EXPECT_EQ(Cargos(1), 0) << "the hotel's transaction went with the lost reply";
  TerminarDebidos(*data);
  EXPECT_EQ(Cargos(1), 1) << "the timer posts the charge the stored sale still owes";
  for (int vez = 0; vez < 2; ++vez) {
    const auto otra = Llamar("CobrarTicketJSON", cobro);
    EXPECT_EQ(std::string(otra.result()[0]["O"].GetString()), "1/1") << vez;
    EXPECT_EQ(Cargos(1), 1) << vez;
  }
  EXPECT_EQ(Contar(guardada), 1);
}

// A collection in cash that prints its receipt while the printers' folder is away: the till stores
// it, the device is told the receipt failed, and the receipt stays due. The folder comes back and
// one finisher comes first: the service's timer (which tried at two ticks while the folder was
// away, each failure logged), the start, or the device asking again. The receipt prints once, on
// the printer of the database entry the device logged in with (entry 2, on the same database and
// till, names a printer of its own, "caja2"), and the device asking again after the service
// printed it prints nothing more. A note naming an entry no longer on file cannot be printed by the
// service: each try is logged and the receipt stays due for the device's repeat. A note written
// before notes named their entry (nothing beside the receipt) waits for the device's repeat, as it
// always did: the timer leaves it alone, the start logs it.
TEST_F(CobroPorTerminar, AReceiptStillDueIsPrintedOnceByWhicheverFinisherComesFirst) {
  enum class Nota { DelCobro, OtraEntrada, SinEntrada, Anterior };
  using Quien = QuienTermina;
  systemDB->Exec("INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) VALUES (2, "
                 "'Casa Demo, terraza', ' 0.0.0.0 ', 3050, '" + working->path() + "', 2, 2);");
  working->Exec("INSERT INTO IMPRESORA (CODIMPRE_, DESCICOM, IMPSISTEMA, FMTTICKET, COPIASTICKET) VALUES "
                "('CAJA2', 'Caja terraza', 'caja2', 'C:\\Cartova\\Formatos\\ticket.rpt', 1);");
  std::ofstream(dataFolder() / ("2" + product + ".ini")) << "[Impresoras]\nCodigoImpTickets=CAJA2\n";
  const std::pair<Nota, const char*> notas[] = {{Nota::DelCobro, "the note names the device's entry"},
                                                {Nota::OtraEntrada, "the note names entry 2"},
                                                {Nota::SinEntrada, "the note names an entry no longer on file"},
                                                {Nota::Anterior, "a note of the earlier kind"}};
  int numero = 0;
  for (const auto& [nota, comoNota] : notas)
    for (const auto& [quien, comoQuien] : kQuienesTerminan) {
      SCOPED_TRACE(std::string(comoNota) + ", " + comoQuien);
      const std::string n = std::to_string(++numero);
      const auto cobrar = [&] { return Cobrar(EnEfectivo("gr" + n)); };
      const std::set<std::filesystem::path> antes = Spool();
      const auto impresos = [&] { return Recibos(antes, "caja") + Recibos(antes, "caja2"); };
      SinImpresora();
      ASSERT_EQ(cobrar(), "1/" + n + "|Cobrado 1/" + n + ", pero: Error enviando el documento a la impresora");
      const std::string detalle = nota == Nota::OtraEntrada ? R"({"entrada":2})"
                                  : nota == Nota::SinEntrada ? R"({"entrada":9})"
                                                             : "";
      if (nota != Nota::DelCobro)
        for (const auto& [documento, pendiente] : data->Recuerdo().CobrosPendientes())
          if (documento.numero == numero)
            (void)data->Recuerdo().CobroPendientePrevio(documento, {true, false, detalle}, {});
      const std::string sinImprimir = "El recibo del ticket 1/" + n + " sigue sin imprimirse";
      const std::string aLaEspera = "El recibo del ticket 1/" + n + " no consta impreso";
      if (quien == Quien::Reloj)
        for (int tic = 1; tic <= 2; ++tic) {
          TerminarDebidos(*data);
          EXPECT_EQ(LogCount(sinImprimir), nota == Nota::Anterior ? 0 : tic) << tic;
        }
      ConImpresora();
      if (quien == Quien::Reloj) TerminarDebidos(*data);
      if (quien == Quien::Arranque) Reiniciar();
      const bool porElServicio = (nota == Nota::DelCobro || nota == Nota::OtraEntrada) && quien != Quien::Repeticion;
      EXPECT_EQ(LogCount(sinImprimir),
                nota == Nota::SinEntrada ? (quien == Quien::Reloj ? 3 : quien == Quien::Arranque ? 1 : 0)
                : nota == Nota::Anterior ? 0
                : quien == Quien::Reloj  ? 2
                                         : 0);
      EXPECT_EQ(Recibos(antes, nota == Nota::OtraEntrada ? "caja2" : "caja"), porElServicio ? 1 : 0);
      EXPECT_EQ(impresos(), porElServicio ? 1 : 0);
      EXPECT_EQ(LogHas("Recibo del ticket 1/" + n + " impreso por el servicio"), porElServicio);
      EXPECT_EQ(LogHas(aLaEspera), nota == Nota::Anterior && quien == Quien::Arranque);
      // The device asks again, twice: its number, the receipt printed once, by whoever came first.
      for (int vez = 0; vez < 2; ++vez) {
        EXPECT_EQ(cobrar(), "1/" + n + "|") << vez;
        EXPECT_EQ(impresos(), 1) << vez;
        EXPECT_EQ(Recibos(antes, porElServicio && nota == Nota::OtraEntrada ? "caja2" : "caja"), 1) << vez;
      }
      // Nothing is left to do: a later tick prints nothing more and logs nothing more.
      const int veces = LogCount(sinImprimir);
      TerminarDebidos(*data);
      EXPECT_EQ(impresos(), 1);
      EXPECT_EQ(LogCount(sinImprimir), veces);
      EXPECT_TRUE(data->Recuerdo().CobrosPendientes().empty());
    }
}

// The hotel takes a collection's room charge no more (a commit trigger of the test's hotel stands
// in for its refusal): the device is told, in the till's words, that the ticket is collected and
// its charge left due, the engine's own text going to the log alone. The operator's mask names no
// ticket ("Cafetería <FECHA>"), so the room already holds an earlier ticket's expense under the
// very text of the charge left due: the hotel takes charges again, and the timer posts it, once,
// known by its own row; a later tick and the device asking again post nothing more.
TEST_F(CobroPorTerminar, AChargeLeftDueIsKnownByItsOwnRowWhateverTheMaskWrites) {
  sessions.Find(tablet.session())->Put("POSARIN_MASK", "Cafetería <FECHA>");
  const auto cobrar = [&](const std::string& guid) {
    return Cobrar(Documento("M01", {{"CANA", 1, 2.2}},
                            R"("ID":")" + guid + R"(","hot_res":1,"hot_hab":"102","hot_ser":2026,"hot_det":2)") +
                  R"(,0,0,0,"M01","")");
  };
  const auto gastos = [&] {
    auto d = hotel->AttachAgain();
    db::Transaction tr(*d);
    db::Query q(tr);
    q.SetSql("SELECT COUNT(*) FROM DETALLERESERVA_GASTO WHERE TIPOGASTO STARTING WITH 'Cafetería '");
    q.Open();
    return q.Fields(0).AsInteger();
  };
  ASSERT_EQ(cobrar("gm1"), "1/1|");
  hotel->Exec(R"(
    CREATE EXCEPTION E_HOTEL_CERRADO 'el hotel no admite cargos';
    SET TERM ^ ;
    CREATE TRIGGER GASTO_ESCRITO FOR DETALLERESERVA_GASTO AFTER INSERT AS
    BEGIN
      RDB$SET_CONTEXT('USER_TRANSACTION', 'GASTO_ESCRITO', '1');
    END^
    CREATE TRIGGER HOTEL_CERRADO ON TRANSACTION COMMIT AS
    BEGIN
      IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'GASTO_ESCRITO') = '1') THEN EXCEPTION E_HOTEL_CERRADO;
    END^
    SET TERM ; ^
  )");
  // Database triggers are read when a connection attaches.
  db::ConnectionPool::Shared().Clear();
  EXPECT_EQ(cobrar("gm2"),
            "1/2|Cobrado 1/2, pero: El ticket 1/2 se ha cobrado pero el cargo a la habitación no se ha podido guardar: la base de datos "
            "del hotel no lo ha admitido. Queda pendiente y se guardará más tarde.");
  EXPECT_TRUE(LogHas("E_HOTEL_CERRADO"));
  EXPECT_EQ(gastos(), 1);
  hotel->Exec("DROP TRIGGER HOTEL_CERRADO;");
  db::ConnectionPool::Shared().Clear();
  TerminarDebidos(*data);
  EXPECT_EQ(gastos(), 2);
  EXPECT_TRUE(LogHas("Cargo a la habitación del ticket 1/2 guardado en el hotel después del cobro"));
  EXPECT_FALSE(LogHas("ya constaba en el hotel"));
  TerminarDebidos(*data);
  EXPECT_EQ(cobrar("gm2"), "1/2|");
  EXPECT_EQ(gastos(), 2);
  EXPECT_TRUE(data->Recuerdo().CobrosPendientes().empty());
}

// The service's store can no longer clear a collection's note (a data folder full: a trigger of
// the test makes every delete of the store's collections fail) once its receipt printed, whoever
// printed it: the collection itself, or the service's timer after a print that failed. The
// receipt prints once: later ticks and the device asking again print nothing more, the note that
// could not be cleared is logged once, and nothing is left to do while the service runs.
TEST_F(CobroPorTerminar, AReceiptPrintedIsNotPrintedAgainWhenItsNoteCannotBeCleared) {
  const std::filesystem::path almacen = dataFolder() / TMesavantServerData::kRecuerdoMesas;
  const std::pair<bool, const char*> casos[] = {{true, "the collection printed it"},
                                                {false, "the timer printed it"}};
  int numero = 0;
  for (const auto& [alCobrar, como] : casos) {
    SCOPED_TRACE(como);
    const std::string n = std::to_string(++numero);
    const auto cobrar = [&] { return Cobrar(EnEfectivo("gl" + n)); };
    const std::set<std::filesystem::path> antes = Spool();
    const auto lleno = sqlite::Database::Open(almacen.string());
    if (alCobrar) {
      lleno->Exec("CREATE TRIGGER lleno BEFORE DELETE ON cobros BEGIN SELECT RAISE(FAIL, 'disco lleno'); END");
      EXPECT_EQ(cobrar(), "1/" + n + "|");
    } else {
      SinImpresora();
      EXPECT_EQ(cobrar(), "1/" + n + "|Cobrado 1/" + n + ", pero: Error enviando el documento a la impresora");
      lleno->Exec("CREATE TRIGGER lleno BEFORE DELETE ON cobros BEGIN SELECT RAISE(FAIL, 'disco lleno'); END");
      ConImpresora();
    }
    TerminarDebidos(*data);
    EXPECT_EQ(Recibos(antes), 1);
    const int veces = LogCount("No se ha podido anotar");
    EXPECT_GT(veces, 0);
    for (int tic = 0; tic < 2; ++tic) {
      TerminarDebidos(*data);
      EXPECT_EQ(Recibos(antes), 1) << tic;
    }
    EXPECT_EQ(cobrar(), "1/" + n + "|");
    EXPECT_EQ(Recibos(antes), 1);
    EXPECT_EQ(LogCount("No se ha podido anotar"), veces);
    EXPECT_TRUE(data->Recuerdo().CobrosPendientes().empty());
    lleno->Exec("DROP TRIGGER lleno");
    // Cleared as the next one's note is written (or at the next start).
    lleno->Exec("DELETE FROM cobros");
  }
}

// The service's own calls are no anonymous device's: with this minute's anonymous failures used up
// by a device that never logged in, the receipt the timer prints is logged all the same.
TEST_F(CobroPorTerminar, WhatTheServiceFinishesItselfIsLoggedWhateverAnonymousCallersWrote) {
  SinImpresora();
  EXPECT_EQ(Cobrar(EnEfectivo("ga1")), "1/1|Cobrado 1/1, pero: Error enviando el documento a la impresora");
  ConImpresora();
  {
    rest::Session anonima("anonima");
    const rest::ScopedCurrentSession actual(&anonima);
    for (int i = 0; i < 60; ++i) data->WriteLog(kLogWarning, "Sistema", "Llamada sin usuario " + std::to_string(i));
  }
  const std::set<std::filesystem::path> antes = Spool();
  TerminarDebidos(*data);
  EXPECT_EQ(Recibos(antes), 1);
  EXPECT_TRUE(LogHas("Recibo del ticket 1/1 impreso por el servicio"));
}

}  // namespace
