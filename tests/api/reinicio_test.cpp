// Over a real socket, the service stopped and started again between a call and its repeat: what
// decided the first reply decides the repeat's. A table a device held is still that device's; a
// merge or cancel asked again is answered as done; a kitchen send asked again for a table that left
// prints nothing and parks nothing; a send that failed before the restart is still named when the
// table is collected, and printed when it is sent again.
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "api/mesa_prueba.h"
#include "service/mesavant_server_data.h"

using testing_support::ClienteDispositivo;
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
  void Reiniciar() {
    MesaPrueba::Reiniciar();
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
       "El ticket aparcado no se encuentra. No se puede anular.", tras},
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

// The file is the service's own: a file that is not one it wrote is reported and replaced by the
// next change, and the service answers from what it knows.
TEST_F(Reinicio, AnUnreadableFileIsReportedAndReplaced) {
  const std::string fichero = (dataFolder() / TMesavantServerData::kRecuerdoMesas).string();
  std::ofstream(fichero) << "{\"salidas\":[{\"bd\":1}]";
  Reiniciar();
  EXPECT_TRUE(LogHas("no se ha podido leer entero")) << "no record";
  const int m03 = EnviarYAparcar("M03", {{"CANA", 3, 2.2}}, "g3");
  const std::string anular = Documento("M03", {}, "\"a\":" + std::to_string(m03)) + ",\"\"";
  ASSERT_EQ(Llamar("AnularTicketAparcado", anular).error(0), "");
  Reiniciar();
  EXPECT_EQ(Llamar("AnularTicketAparcado", anular).error(0), "");
}

}  // namespace
