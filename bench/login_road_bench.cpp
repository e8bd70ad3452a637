// The road a handheld device takes into service, under load: connection data, login, the tills
// and the shifts of the day, each device on its own keep-alive connection, against the server on
// an ephemeral port with a fresh copy of the demo restaurant. Prints p50 and p99 of each call and
// the roads per second: with one device; with many devices back to back (what the service can
// take at most); and with as many devices offering R roads a second in all (each device mostly
// idle between roads, as a restaurant's are).
// Targets: with 200 devices offering 300 roads per second, p99 of every call under 50 ms; back to
// back, at least 300 roads per second. (Back to back, 200 devices at 300 roads a second make each
// call wait 200 / 1200 s on average whatever the server does, so the p99 target is the paced one.)
//
//   login_road_bench [--seconds S (30)] [--devices N (200)] [--threads T (the server's default)]
//                    [--warmup W (10)] [--forced-writes on|off (on)] [--rate R (300)]
// "off" turns forced writes off on the bench's own scratch copies only, to show what the disk
// waits of forced writes (every transaction start writes the header page) cost the road; an
// installed restaurant keeps them on.
// The many devices first run W seconds unmeasured: every device's first calls open the
// attachments the pool then keeps, which a service that has been up for a while has already.
// Failed calls are counted by their reason; SIGTERM or Ctrl-C ends the measuring with the
// results so far.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <firebird/Interface.h>

#include "api/mesavant_server_methods.h"
#include "conexion_bench.h"
#include "instalacion_bench.h"
#include "platform/db/pool.h"
#include "platform/rest/method_table.h"
#include "platform/rest/server.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::TestDatabase;

const char* const kCalls[] = {"GetDatosConexion", "LoginJSON", "GetCajasJSON", "GetTurnosJSON"};
constexpr int kNumCalls = 4;
const char* const kUsers[][2] = {{"ana", "ana1"}, {"luis", "luis2"}, {"marta", "marta3"}};

// One device: a keep-alive connection and its HTTP session.
class Device {
 public:
  Device(uint16_t port, int n) : conexion_(port, bench_support::Origen(n)), id_("dev" + std::to_string(n)), user_(kUsers[n % 3]) {}

  // Runs the road once, adding each call's time in microseconds to `r`; false, with the reason
  // counted, when a call failed.
  bool Road(const std::string& today, bench_support::Result& r) {
    std::vector<std::vector<double>>& times = r.times;
    const std::string login = R"({"FIELD_BD":1,"FIELD_LOGIN":")" + std::string(user_[0]) + R"(","FIELD_PASS":")" +
                              user_[1] + R"(","id":")" + id_ + R"("})";
    const std::string args[kNumCalls] = {
        R"([{"id":")" + id_ + R"(","marca":"Bench","mod":"B1","alias":")" + id_ + R"("},""])",
        "[" + login + ",\"\"]",
        "[" + login + ",\"" + today + "\",\"\"]",
        "[" + login + ",\"" + today + "\",\"\"]",
    };
    bool ok = true;
    for (int c = 0; c < kNumCalls; ++c) {
      const auto start = Clock::now();
      const std::string body = conexion_.Post(kCalls[c], args[c]);
      times[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      // Every call of the road answers with an empty error text, the login with true.
      if (body.find(c == 1 ? R"({"result":[true,""]})" : R"(,""]})") != std::string::npos) continue;
      const std::string motivo = bench_support::MotivoFallo(kCalls[c], body);
      r.fallos.Contar(motivo.empty() ? std::string(kCalls[c]) + ": refused" : motivo);
      ok = false;
    }
    return ok;
  }

 private:
  bench_support::ConexionBench conexion_;
  std::string id_;
  const char* const* user_;
};

using bench_support::Result;

Result Run(uint16_t port, int devices, double seconds, const std::string& today, double rate = 0) {
  return bench_support::Run(kNumCalls, devices, seconds, [&](int d, Result& r, std::atomic<bool>& stop) {
    Device device(port, d);
    bench_support::Ritmo ritmo(rate, devices, d);
    while (ritmo.Esperar(stop)) {
      if (device.Road(today, r))
        ++r.roads;
      else
        ++r.failed;
    }
  });
}

void Print(const char* title, Result& r) {
  std::printf("%s: %ld roads in %.1f s = %.1f roads/s (%ld failed)\n", title, r.roads, r.seconds,
              static_cast<double>(r.roads) / r.seconds, r.failed);
  r.fallos.Imprimir();
  for (int c = 0; c < kNumCalls; ++c)
    std::printf("  %-18s n=%-7zu p50 %8.2f ms   p99 %8.2f ms\n", kCalls[c], r.times[c].size(),
                bench_support::Percentil(r.times[c], 0.50), bench_support::Percentil(r.times[c], 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  bench_support::OpcionesCarga o(30, 10, 300);
  o.Leer(argc, argv,
         "login_road_bench: the road a device takes into service (connection data, login, tills, shifts)\n"
         "with one device, and with many back to back and paced.");
  const auto& [seconds, devices, warmup, forcedWrites, settings, rate] = o;

  // An installation of the service in a temporary folder, as the tests make it.
  bench_support::InstalacionBench instalacion;
  instalacion.working->Exec("INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA) "
                            "VALUES (1, 1, CURRENT_DATE, '001', 1, '0001');");
  for (const TestDatabase* d : {instalacion.system.get(), instalacion.working.get()})
    bench_support::SetForcedWrites(d->path(), forcedWrites);
  instalacion.Arrancar();
  rest::Server& server = instalacion.Servir(settings);

  const std::string today = TDateTime::Now().FormatDate();
  std::printf("login road: %d devices, %.0f s after %.0f s of warm-up, %d server threads, forced writes %s\n", devices,
              seconds, warmup, settings.max_threads, forcedWrites ? "on" : "off");
  Result one = Run(server.port(), 1, std::max(1.0, seconds / 3), today);
  Print("1 device", one);
  if (warmup > 0 && !bench_support::Parado()) Run(server.port(), devices, warmup, today);
  db::ConnectionPool& pool = db::ConnectionPool::Shared();
  double peorP99 = -1;  // the paced run's worst p99 of a call, in ms
  for (const double offered : {0.0, rate}) {
    if (bench_support::Parado()) break;
    const uint64_t attached = pool.attached(), dropped = pool.dropped();
    Result many = Run(server.port(), devices, seconds, today, offered);
    const std::string title = std::to_string(devices) + " devices " +
                              (offered > 0 ? "offering " + FormatNumber(offered) + " roads/s" : std::string("back to back"));
    Print(title.c_str(), many);
    if (offered > 0)
      for (auto& t : many.times) peorP99 = std::max(peorP99, bench_support::Percentil(t, 0.99));
    std::printf("  attachments made while measured: %llu, dropped: %llu\n",
                static_cast<unsigned long long>(pool.attached() - attached),
                static_cast<unsigned long long>(pool.dropped() - dropped));
    if (rate <= 0) break;
  }

  server.Stop();
  std::printf("target: paced at %s roads/s, p99 of every call <= 50 ms (worst %.1f ms): %s\n",
              FormatNumber(rate).c_str(), peorP99, peorP99 >= 0 && peorP99 <= 50 ? "met" : "not met");
  return bench_support::Salida();
}
