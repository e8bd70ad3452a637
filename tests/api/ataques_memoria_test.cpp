// What requests can do to the service's memory, against a service whose memory watch runs with
// the default limit counted from what the service held before them: anonymous logins with bodies
// of a mebibyte, a hundred and twenty-eight at once, and tickets of ten thousand lines from
// logged-in devices, four at once. The watch never asks for a restart.
//
// Under a sanitizer the process holds shadow memory and keeps freed blocks aside, several times
// what the service itself holds: there the watch is not run, and the rest (every patient device
// gets its whole document, the budget is all given back) is checked all the same.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/servidor_tickets.h"
#include "platform/memory_budget.h"
#include "service/service_health.h"
#include "support/conexion_desde.h"
#include "support/hasta.h"
#include "support/sanitizer.h"

namespace {

class AtaquesMemoria : public testing_support::ServidorTickets {
 protected:
  // The memory watch as the service runs it, with the default limit counted from what the
  // service holds now (some 30 MB of its 500), checking every 50 ms.
  void VigilarMemoria() {
    if (testing_support::kBajoSanitizer) return;  // what it measures does not hold there
    ServiceHealth& health = data->Health();
    ServiceHealth::Settings s = health.settings();
    s.memoryLimitKB = static_cast<uint32_t>(ProcMemoryReader().ReadProcess().value_or(0) + 470'000);
    s.freeMemoryMinKB = 0;  // what other work leaves free on the machine is not what is tested here
    health.SetSettings(s);
    health.StartTimers(std::chrono::milliseconds(50), std::chrono::hours(1));
  }
  static constexpr int kLineas = 9000;
  // A collected ticket, 1/1, of kLineas lines.
  void GuardarTicketDeNueveMilLineas() {
    working->Exec(
        "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE, "
        "IMPORTETOTAL, CLIENTE_) VALUES (1, 1, 1, 1, '0001', 'M01', '2026-05-12', '2026-05-12 23:00:00', 19800, 1);"
        "SET TERM ^ ;"
        "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN WHILE (N < " + std::to_string(kLineas) + ") DO BEGIN "
        "  INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, VENDEDOR_, ARTICULO_, IVA_, CONCEPTO,"
        "    CANTIDAD, PRECIO, BASE, IVA, CUANTIAIVA, HORA, COMENTARIO)"
        "  SELECT 1, 1, 1, :N, :N, '0001', ARTICULO_, IVA_, NOMBRE, 1, 2.2, 2, 10, 0.2, '2026-05-12 22:00:00',"
        "    'sin hielo, con limón'"
        "  FROM ARTICULO WHERE ARTICULO_ = IIF(MOD(:N, 2) = 0, 'CANA', 'CAFE');"
        "  N = N + 1; END END^"
        "SET TERM ; ^");
  }
  // A few more checks, then the watch stops: it never asked for a restart.
  void SinReinicio() {
    if (!testing_support::kBajoSanitizer) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      data->Health().StopTimers();
      EXPECT_TRUE(control.actions().empty());
      EXPECT_FALSE(LogHas("se reiniciará para liberar memoria"));
    }
    // The service still answers.
    EXPECT_EQ(Llamar(tablet, "GetTicketsAparcadosJSON", R"("S",1,"")").status, 200);
  }
};

TEST_F(AtaquesMemoria, RequestsCannotMakeTheMemoryWatchRestartTheService) {
  VigilarMemoria();

  std::atomic<int> contestadas{0}, rechazadas{0};
  const std::string grande = R"([{"FIELD_BD":1,"FIELD_LOGIN":"x","FIELD_PASS":")" +
                             std::string(1024 * 1024 - 200, 'a') + R"("},""])";
  std::vector<std::thread> hilos;
  for (int i = 0; i < 128; ++i)
    hilos.emplace_back([&] {
      try {
        testing_support::ClienteDispositivo c = Cliente();
        const int status = c.Post("LoginJSON", grande).status;
        (status == 200 || status == 503 ? contestadas : rechazadas)++;
      } catch (const std::exception&) {
        ++rechazadas;  // closed at once: past the connections an address may keep
      }
    });
  for (auto& h : hilos) h.join();
  hilos.clear();
  EXPECT_GT(contestadas.load(), 0);

  std::string lineas;
  for (int n = 0; n < 10000; ++n) lineas += (n ? "," : "") + Linea("CANA", 1, 2);
  std::atomic<int> tickets{0};
  for (int i = 0; i < 4; ++i)
    hilos.emplace_back([&, i] {
      // A client that gives up throws here, on its own thread: it counts as a ticket not stored.
      try {
        testing_support::ClienteDispositivo d = Cliente();
        d.Esperar(std::chrono::minutes(10));
        const std::string id = "grande" + std::to_string(i);
        d.Post("LoginJSON", "[" + Login("ana", "ana1", id) + ",\"\"]");
        const auto r = d.Post("AddLineaTicket_v2", "[" + Login("ana", "", id) + "," +
                                                       Ticket("M0" + std::to_string(i + 1), lineas) +
                                                       R"(,{"art":"CANA","uds":"1"},[],""])");
        if (r.status == 200) ++tickets;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(tickets.load(), 4);
  SinReinicio();
}

// A collected ticket of nine thousand lines read back whole by one logged-in device on six
// connections at once: the calls take turns for the memory such documents need, every one gets
// the whole document, and the watch never asks for a restart. One such read alone takes some
// 130 MB (kMemoriaPorLinea): six at once would take about 780 MB without their turns, well past
// the 470 MB the watch allows; more reads only make the test longer (each waits for the others).
TEST_F(AtaquesMemoria, SixReadsOfANineThousandLineTicketCannotMakeTheWatchRestartTheService) {
  constexpr int kLecturas = 6;
  GuardarTicketDeNueveMilLineas();
  VigilarMemoria();
  std::atomic<int> enteros{0};
  std::vector<std::thread> hilos;
  for (int i = 0; i < kLecturas; ++i)
    hilos.emplace_back([&] {
      try {
        testing_support::ClienteDispositivo d = tablet;  // the same device, on a connection of its own
        // The last read waits for all the others' memory, however slow the machine: the client
        // gives up only on a read that never comes.
        d.Esperar(std::chrono::hours(1));
        const auto r = d.Post("GetDocumento", "[" + Login("ana", "", "tab1") + R"(,{"SERIE":1,"NUMERO":1},""])");
        if (r.status == 200 && r.json.IsObject() && r.result()[0].IsObject() && r.result()[0].HasMember("D") &&
            r.result()[0]["D"].Size() == kLineas)
          ++enteros;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();  // a client that gave up: a read not answered in time
      }
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(enteros.load(), kLecturas);
  SinReinicio();
}

// The same reads on sixteen connections while the whole budget is held, so that every one waits
// for its memory; then half of them are given up by their client: the calls whose device has gone
// stop instead of reading the document for no one, and once the budget is free the patient ones
// get it whole, the budget is all given back, and the watch never asks for a restart.
TEST_F(AtaquesMemoria, ReadsGivenUpByTheirDevicesStopAndHoldNoMemory) {
  GuardarTicketDeNueveMilLineas();
  VigilarMemoria();
  MemoryBudget& budget = MemoryBudget::Process();
  ASSERT_GT(budget.limit(), 0u);
  std::atomic<bool> llena{false}, soltar{false};
  std::thread otra([&] {
    const MemoryBudget::Call call;
    budget.Reserve(budget.limit());
    llena = true;
    while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(testing_support::Hasta([&] { return llena.load(); }));

  const std::string lectura = "[" + Login("ana", "", "tab1") + R"(,{"SERIE":1,"NUMERO":1},""])";
  // The impatient devices: the same call sent on connections the test closes itself.
  std::vector<int> impacientes;
  for (int i = 0; i < 8; ++i) {
    const int fd = testing_support::ConnectFrom(server->port(), "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string peticion = "POST /datasnap/rest/TMesavantServerMethods/GetDocumento HTTP/1.1\r\n"
                                 "Host: 127.0.0.1\r\nPragma: dssession=" + tablet.session() +
                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(lectura.size()) + "\r\n\r\n" + lectura;
    ASSERT_EQ(::send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL), static_cast<ssize_t>(peticion.size()));
    impacientes.push_back(fd);
  }
  std::atomic<int> enteros{0};
  std::vector<std::thread> pacientes;
  for (int i = 0; i < 8; ++i)
    pacientes.emplace_back([&] {
      try {
        testing_support::ClienteDispositivo d = tablet;
        d.Esperar(std::chrono::hours(1));  // gives up only on a read that never comes
        const auto r = d.Post("GetDocumento", lectura);
        if (r.status == 200 && r.json.IsObject() && r.result()[0].IsObject() && r.result()[0].HasMember("D") &&
            r.result()[0]["D"].Size() == kLineas)
          ++enteros;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  EXPECT_TRUE(testing_support::Hasta([&] { return budget.waiting() == 16; })) << budget.waiting();
  for (const int fd : impacientes) ::close(fd);
  // The calls whose device has gone leave their wait, each saying so, while the budget is full.
  EXPECT_TRUE(testing_support::Hasta([&] {
    return budget.waiting() == 8 && LogCount("El dispositivo ha cerrado la conexión") >= 8;
  })) << budget.waiting() << " waiting";
  soltar = true;
  otra.join();
  for (auto& h : pacientes) h.join();
  EXPECT_EQ(enteros.load(), 8);
  EXPECT_TRUE(testing_support::Hasta([&] { return budget.reserved() == 0 && budget.waiting() == 0; }));
  EXPECT_EQ(budget.reserved(), 0u);
  EXPECT_EQ(budget.waiting(), 0);
  SinReinicio();
}

}  // namespace
