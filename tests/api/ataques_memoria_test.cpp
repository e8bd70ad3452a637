// What requests can do to the service's memory, against a service whose memory watch runs with
// the default limit counted from what the service held before them: anonymous logins with bodies
// of a mebibyte, a hundred and twenty-eight at once, and tickets of ten thousand lines from
// logged-in devices, four at once. The watch never asks for a restart.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/servidor_tickets.h"
#include "service/service_health.h"

namespace {

class AtaquesMemoria : public testing_support::ServidorTickets {};

TEST_F(AtaquesMemoria, RequestsCannotMakeTheMemoryWatchRestartTheService) {
  ProcMemoryReader lector;
  ServiceHealth& health = data->Health();
  ServiceHealth::Settings s = health.settings();
  // The service starts with some 30 MB of its 500 MB limit taken.
  s.memoryLimitKB = static_cast<uint32_t>(lector.ReadProcess().value_or(0) + 470'000);
  s.freeMemoryMinKB = 0;  // what other work leaves free on the machine is not what is tested here
  health.SetSettings(s);
  health.StartTimers(std::chrono::milliseconds(50), std::chrono::hours(1));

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
      testing_support::ClienteDispositivo d = Cliente();
      const std::string id = "grande" + std::to_string(i);
      d.Post("LoginJSON", "[" + Login("ana", "ana1", id) + ",\"\"]");
      const auto r = d.Post("AddLineaTicket_v2", "[" + Login("ana", "", id) + "," +
                                                     Ticket("M0" + std::to_string(i + 1), lineas) +
                                                     R"(,{"art":"CANA","uds":"1"},[],""])");
      if (r.status == 200) ++tickets;
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(tickets.load(), 4);

  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few more checks of the watch
  health.StopTimers();
  EXPECT_TRUE(control.actions().empty());
  EXPECT_FALSE(LogHas("se reiniciará para liberar memoria"));
  // The service still answers.
  EXPECT_EQ(Llamar(tablet, "GetTicketsAparcadosJSON", R"("S",1,"")").status, 200);
}

}  // namespace
