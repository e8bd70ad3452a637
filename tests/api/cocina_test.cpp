// Over a real socket: how far the kitchen has got with a parked ticket's lines, or with every
// parked ticket of a table, as the kitchen monitors record it on the kitchen-order rows.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "api/cliente_dispositivo.h"
#include "platform/memory_budget.h"
#include "platform/rest/json_text.h"
#include "support/hasta.h"

using testing_support::ClienteDispositivo;
using testing_support::ServidorPrueba;

namespace {

// Table M01 holds parked tickets 7 (coffee by Ana, toast by Luis sent to the bar and the kitchen,
// an extra of cheese on the toast) and 8 (soup by Ana in the second course); table M02 holds
// ticket 9. Coffee goes in the second course, the rest in the first. The kitchen has finished the coffee and reported that the toast has no bread left.
class Cocina : public ServidorPrueba {
 protected:
  void SetUp() override {
    ServidorPrueba::SetUp();
    working->Exec(R"(
      INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('BAR', 'Barra');
      INSERT INTO MONITORCOCINA (CODMON_, DESCMON) VALUES ('COC', 'Cocina');
      INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO, ORDENVIADO)
        VALUES (7, 1, 1, 0, '0001', 'Café', 0);
      INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO, ORDENVIADO)
        VALUES (7, 1, 1, 1, '0002', 'Tostada', 1);
      INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO, ORDENVIADO)
        VALUES (8, 1, 1, 0, '0001', 'Sopa', 2);
      INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO)
        VALUES (9, 2, 1, 0, '0003', 'Agua');
      INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, LOCALIZADOR)
        VALUES (70, 7, 1, 1, 'M01');
      INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, LOCALIZADOR)
        VALUES (80, 8, 1, 1, 'M01');
      INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, LOCALIZADOR)
        VALUES (90, 9, 1, 2, 'M02');
      INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                                CONCEPTO, CANTIDAD, LORDART, CODMON_, ESTADO_PREP, FINALIZADO)
        VALUES (70, 1, 7, 1, 1, 0, 'Café', 2, 2, 'BAR', 3, 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                                CONCEPTO, CANTIDAD, LORDART, CODMON_, COMENTARIO, DESC_INCIDENCIA)
        VALUES (70, 2, 7, 1, 1, 1, 'Tostada', 1.5, 1, 'BAR', 'poco hecha', 'Sin pan');
      INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                                CONCEPTO, CANTIDAD, LORDART, CODMON_, ESTADO_PREP, FINALIZADO)
        VALUES (70, 3, 7, 1, 1, 1, 'Tostada', 1.5, 1, 'COC', NULL, NULL);
      INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                                CONCEPTO, CANTIDAD, LORDART, CODMON_, ESEXTRA)
        VALUES (70, 4, 7, 1, 1, 1, '+ Queso', 1, 1, 'COC', 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                                CONCEPTO, CANTIDAD, LORDART, CODMON_, PARTEDEMENU, LIN_ANULADA)
        VALUES (80, 5, 8, 1, 1, 0, 'Sopa', 1, 1, 'COC', 'S', 1);
      INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                                CONCEPTO, CANTIDAD, LORDART, CODMON_)
        VALUES (90, 6, 9, 1, 2, 0, 'Agua', 1, 1, 'BAR');
    )");
    tablet = Cliente();
    ASSERT_TRUE(tablet.Post("LoginJSON", "[" + Login("ana", "ana1", "tab1") + ",\"\"]").result()[0].GetBool());
  }

  // The reply of a method as "<array>|<error>".
  std::string Consultar(const std::string& metodo, const std::string& argumentos) {
    auto r = tablet.Post(metodo, "[" + Login("ana", "", "tab1") + "," + argumentos + ",\"\"]");
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status != 200) return r.body;
    return rest::ToJsonText(r.result()[0]) + "|" + r.error();
  }

  ClienteDispositivo tablet{0};
};

// The kitchen-order rows as the device gets them (without "z": the ticket's own query).
constexpr const char* kCafe =
    R"({"c":"Café","e":"3","f":"S","x":"N","d":0,"p":"N","a":"N","v":"0001","n":"Ana","u":2,"o":0,"l":2,)"
    R"("m":"","i":"",)";
constexpr const char* kTostadaBar =
    R"({"c":"Tostada","e":"0","f":"N","x":"N","d":1,"p":"N","a":"N","v":"0002","n":"Luis","u":1.5,"o":1,)"
    R"("l":1,"m":"poco hecha","i":"Sin pan",)";
constexpr const char* kTostadaCocina =
    R"({"c":"Tostada","e":"","f":"N","x":"N","d":1,"p":"N","a":"N","v":"0002","n":"Luis","u":1.5,"o":1,)"
    R"("l":1,"m":"","i":"",)";
constexpr const char* kQueso =
    R"({"c":"+ Queso","e":"0","f":"N","x":"S","d":1,"p":"N","a":"N","v":"0002","n":"Luis","u":1,"o":1,"l":1,)"
    R"("m":"","i":"",)";
constexpr const char* kSopa =
    R"({"c":"Sopa","e":"0","f":"N","x":"N","d":0,"p":"S","a":"S","v":"0001","n":"Ana","u":1,"o":2,"l":1,)"
    R"("m":"","i":"",)";
const std::string kBar = R"("cmon":"BAR","dmon":"Barra"})";
const std::string kCoc = R"("cmon":"COC","dmon":"Cocina"})";
std::string M01() { return R"("z":"M01",)"; }

TEST_F(Cocina, KitchenStateOfOneParkedTicket) {
  struct Caso {
    const char* regla;
    int serie, numero;
    std::string respuesta;
  };
  const Caso casos[] = {
      {"a line on two monitors gives one object per monitor, its extra after it; nulls give '' and 'N'", 1, 7,
       std::string("[") + kTostadaBar + kBar + "," + kTostadaCocina + kCoc + "," + kQueso + kCoc + "," + kCafe +
           kBar + "]|"},
      {"a menu dish that was cancelled", 1, 8, std::string("[") + kSopa + kCoc + "]|"},
      {"the number is the parked one of that series only", 2, 7, "[]|"},
      {"an unknown ticket", 1, 99, "[]|"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Consultar("ConsultaEstadoCocina", std::to_string(c.serie) + "," + std::to_string(c.numero)),
              c.respuesta);
  }
}

TEST_F(Cocina, KitchenStateOfATable) {
  struct Caso {
    const char* regla;
    const char* localizador;
    std::string respuesta;
  };
  const Caso casos[] = {
      {"the tickets of the table interleaved, by course and then line", "M01",
       std::string("[") + kSopa + M01() + kCoc + "," + kTostadaBar + M01() + kBar + "," + kTostadaCocina + M01() +
           kCoc + "," + kQueso + M01() + kCoc + "," + kCafe + M01() + kBar + "]|"},
      {"a table without kitchen orders", "M09", "[]|"},
      {"a quote in the locator is a value, never part of the statement", "'--", "[]|"},
      {"a locator longer than any locator code names no table", "M01' OR '1'='1", "[]|"},
      {"nor does one a character too long", "M011", "[]|"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.regla);
    EXPECT_EQ(Consultar("ConsultaEstadoCocinaLoc", std::string("\"") + c.localizador + "\""), c.respuesta);
  }
}

// The table's question answers its own kitchen-order rows only, among the orders of three hundred
// other tables.
TEST_F(Cocina, KitchenStateOfATableAmongTheOrdersOfManyTables) {
  // Three hundred other tables with a parked ticket each of twenty lines sent to the kitchen.
  working->Exec(
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE N INTEGER = 1000; DECLARE K INTEGER; BEGIN WHILE (N < 1300) DO BEGIN"
      "  INSERT INTO COMANDA (IDCOMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, LOCALIZADOR)"
      "    VALUES (:N, :N, 1, 1, 'T' || MOD(:N, 100));"
      "  K = 0; WHILE (K < 20) DO BEGIN"
      "    INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO)"
      "      VALUES (:N, 1, 1, :K, '0001', 'Caña');"
      "    INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO,"
      "      NUM_LIN, CONCEPTO, CANTIDAD, LORDART, CODMON_) VALUES (:N, :N * 20 + :K, :N, 1, 1, :K, 'Caña', 1, 1, 'BAR');"
      "    K = K + 1; END"
      "  N = N + 1; END END^"
      "SET TERM ; ^");
  EXPECT_EQ(Consultar("ConsultaEstadoCocinaLoc", "\"M01\""),
            std::string("[") + kSopa + M01() + kCoc + "," + kTostadaBar + M01() + kBar + "," + kTostadaCocina +
                M01() + kCoc + "," + kQueso + M01() + kCoc + "," + kCafe + M01() + kBar + "]|");
}

// A failed statement, or a session container that cannot be made, reaches the device as the fixed database text and the log in the caller's
// name with the engine's own text.
TEST_F(Cocina, AFailedStatementSetsTheErrorAndLogsIt) {
  working->Exec("ALTER TABLE MONITORCOCINA ALTER COLUMN DESCMON TO DESCRIPCION_MONITOR;");
  EXPECT_EQ(Consultar("ConsultaEstadoCocinaLoc", R"("M01")"),
            "[]|Se ha producido un error en la base de datos. Vuelva a intentarlo.")
      << "a column the statement names is gone";
  EXPECT_TRUE(LogHas("Error cargando estado de comanda del ticket: ")) << "the engine's text, after its prefix";

  // A login object naming another user than the session's gets no session container.
  auto r = tablet.Post("ConsultaEstadoCocina", "[" + Login("luis", "", "tab1") + ",1,7,\"\"]");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(rest::ToJsonText(r.result()[0]), "[]");
  EXPECT_NE(r.error(), "");
  EXPECT_TRUE(LogHas("Error creando sesion: " + r.error())) << r.error();
}

// A second send adds the bread the kitchen lacked; meanwhile the kitchen finishes the toast and
// starts the new line. The device sees both through the same question.
TEST_F(Cocina, KitchenStateOfATableOverTwoSends) {
  working->Exec(R"(
    DELETE FROM LINEACOMANDA WHERE IDCOMANDA <> 70 OR NUM_LIN <> 0;
  )");
  const std::string primero = std::string("[") + kCafe + M01() + kBar + "]|";
  EXPECT_EQ(Consultar("ConsultaEstadoCocinaLoc", "\"M01\""), primero);

  working->Exec(R"(
    INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO, ORDENVIADO)
      VALUES (7, 1, 1, 2, '0003', 'Pan', 1);
    INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO, NUM_LIN,
                              CONCEPTO, CANTIDAD, LORDART, CODMON_)
      VALUES (70, 7, 7, 1, 1, 2, 'Pan', 4, 1, 'COC');
    UPDATE LINEACOMANDA SET ESTADO_PREP = 1 WHERE NUM_LIN = 2;
    UPDATE LINEACOMANDA SET ESTADO_PREP = 4, DESC_INCIDENCIA = 'Se acabó' WHERE NUM_LIN = 0;
  )");
  const std::string segundo =
      std::string("[") +
      R"({"c":"Pan","e":"1","f":"N","x":"N","d":2,"p":"N","a":"N","v":"0003","n":"Marta","u":4,"o":1,"l":1,)"
      R"("m":"","i":"",)" + M01() + kCoc + "," +
      R"({"c":"Café","e":"4","f":"S","x":"N","d":0,"p":"N","a":"N","v":"0001","n":"Ana","u":2,"o":0,"l":2,)"
      R"("m":"","i":"Se acabó",)" + M01() + kBar + "]|";
  EXPECT_EQ(Consultar("ConsultaEstadoCocinaLoc", "\"M01\""), segundo);
}

// A table of two hundred kitchen-order lines, asked for while other calls hold the whole memory
// budget, waits for the memory of its lines before it reads them, then answers every one: a
// table may hold thousands, and devices ask for them all at once.
TEST_F(Cocina, ATablesManyLinesWaitForTheirMemoryAndThenComeWhole) {
  working->Exec(
      "SET TERM ^ ;"
      "EXECUTE BLOCK AS DECLARE K INTEGER = 10; BEGIN WHILE (K < 210) DO BEGIN"
      "  INSERT INTO LINEAVENTA_APARCADO (TICKET_, CAJA_, SERIE_, NUM_LIN, VENDEDOR_, CONCEPTO)"
      "    VALUES (8, 1, 1, :K, '0001', 'Caña');"
      "  INSERT INTO LINEACOMANDA (IDCOMANDA, IDLIN_COMANDA, TICKET_APARCADO, SERIE_APARCADO, CAJA_APARCADO,"
      "    NUM_LIN, CONCEPTO, CANTIDAD, LORDART, CODMON_) VALUES (80, 100 + :K, 8, 1, 1, :K, 'Caña', 1, 1, 'BAR');"
      "  K = K + 1; END END^"
      "SET TERM ; ^");
  MemoryBudget& budget = MemoryBudget::Process();
  ASSERT_GT(budget.limit(), 0u);
  std::atomic<bool> llena{false}, salir{false};
  std::thread otra([&] {
    const MemoryBudget::Call call;
    budget.Reserve(budget.limit());
    llena = true;
    while (!salir) std::this_thread::yield();
  });
  while (!llena) std::this_thread::yield();
  std::string respuesta;
  std::atomic<bool> respondida{false};
  std::thread lectura([&] {
    respuesta = Consultar("ConsultaEstadoCocinaLoc", "\"M01\"");
    respondida = true;
  });
  testing_support::Hasta([&] { return budget.waiting() == 1 || respondida.load(); });
  const bool espero = budget.waiting() == 1;
  EXPECT_TRUE(espero) << "the read went ahead of the memory its lines take";
  EXPECT_FALSE(respondida);
  salir = true;
  otra.join();
  lectura.join();
  rapidjson::Document d;
  d.Parse(respuesta.substr(0, respuesta.rfind('|')).c_str());
  ASSERT_TRUE(d.IsArray()) << respuesta;
  EXPECT_EQ(d.Size(), 205u);
  EXPECT_EQ(respuesta.substr(respuesta.rfind('|')), "|");
  // The call's share goes back once its reply has been sent, which may be after the client has it.
  EXPECT_TRUE(testing_support::Hasta([&] { return budget.reserved() == 0; })) << budget.reserved();
}

}  // namespace
