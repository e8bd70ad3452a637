// A device's light read while the kitchen is busy: 64 devices run the road of a table's ticket back
// to back (five lines, park with a kitchen send, parked list, take-back, collection), every send
// numbering in the till's one series row, while one more logged-in device reads the room's
// locators (GetLocalizadoresJSON) one read after another. The reads touch no row the senders queue
// for, so they should never wait behind that queue for a database place. The floor is the same
// reads with no sender; floor and path are measured in turns over the rounds, and the target is
// judged on the median of the rounds' p99 of the reads beside the senders.
// Target: p99 of the read beside 64 senders under 100 ms.
//
//   lectura_bajo_envios_bench [--seconds S (9)] [--devices N (64)] [--threads T (the server's default)]
//                             [--warmup W (2)] [--forced-writes on|off (on)] [--rounds N (3)]
// S is split over the rounds. Failed calls are counted by their reason; SIGTERM or Ctrl-C ends the
// measuring with the results so far.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "camino_ticket_bench.h"
#include "conexion_bench.h"
#include "instalacion_bench.h"
#include "platform/rest/server.h"
#include "rondas.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads of one logged-in device, back to back, from `desde` for `segundos`: their times in
// microseconds; failed reads are counted in `fallos`.
std::vector<double> Lecturas(uint16_t port, int n, Clock::time_point desde, double segundos,
                             bench_support::Fallos& fallos) {
  std::vector<double> tiempos;
  bench_support::Device lector(port, n);
  if (!lector.Login(fallos)) return tiempos;
  while (Clock::now() < desde && !bench_support::Parado()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto hasta = desde + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(segundos));
  // Bounded in count as well as in time.
  for (int i = 0; i < 200'000 && Clock::now() < hasta && !bench_support::Parado(); ++i) {
    const auto inicio = Clock::now();
    const std::string body = lector.conexion().Post("GetLocalizadoresJSON", "[" + lector.login() + ",\"\"]");
    tiempos.push_back(std::chrono::duration<double, std::micro>(Clock::now() - inicio).count());
    const std::string motivo = bench_support::MotivoFallo("GetLocalizadoresJSON", body);
    if (!motivo.empty()) fallos.Contar(motivo);
  }
  return tiempos;
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  bench_support::OpcionesCarga o(9, 2, 0);
  o.devices = 64;
  o.rounds = 3;
  o.Leer(argc, argv,
         "lectura_bajo_envios_bench: a logged-in device's light read (GetLocalizadoresJSON) while many devices\n"
         "send kitchen orders back to back, against the same reads alone.");
  const auto& [seconds, devices, warmup, forcedWrites, settings, rate, rounds] = o;
  (void)rate;

  bench_support::InstalacionBench instalacion;
  instalacion.ArrancarRestaurante(forcedWrites);
  rest::Server& server = instalacion.Servir(settings);
  const uint16_t port = server.port();

  const double porRonda = seconds / rounds;
  std::printf("read beside kitchen sends: %d senders, %d rounds of %.1f s each after %.0f s of warm-up\n", devices,
              rounds, porRonda, warmup);
  const char* const objetivo = "target: p99 of the read beside the senders < 100 ms";
  bench_support::Fallos fallosLectura;
  bench_support::Result envios(bench_support::kNumCalls);
  std::vector<double> solas, conEnvios;  // every read's time, summed over the rounds
  bench_support::Rondas rondas;
  for (int i = 0; i < rounds; ++i) {
    const bool hecha = rondas.Ronda(
        [&] {
          std::vector<double> t = Lecturas(port, devices, Clock::now(), porRonda, fallosLectura);
          solas.insert(solas.end(), t.begin(), t.end());
          return t.empty() ? -1.0 : bench_support::Percentil(t, 0.99);
        },
        [&] {
          std::vector<double> t;
          const auto desde = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
          std::thread lector([&] { t = Lecturas(port, devices, desde, porRonda, fallosLectura); });
          envios.Sumar(bench_support::RunDevices(port, devices, warmup, porRonda, 0));
          lector.join();
          conEnvios.insert(conEnvios.end(), t.begin(), t.end());
          return t.empty() ? -1.0 : bench_support::Percentil(t, 0.99);
        });
    if (!hecha) break;
    std::printf("round %d of %d: read p99 alone %.2f ms, beside the senders %.2f ms\n", i + 1, rounds,
                rondas.Suelos().back(), rondas.Caminos().back());
    std::fflush(stdout);
  }
  std::printf("reads alone: %zu, p50 %.2f ms, p99 %.2f ms\n", solas.size(), bench_support::Percentil(solas, 0.5),
              bench_support::Percentil(solas, 0.99));
  std::printf("reads beside the senders: %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", conEnvios.size(),
              bench_support::Percentil(conEnvios, 0.5), bench_support::Percentil(conEnvios, 0.99),
              bench_support::Percentil(conEnvios, 1.0));
  std::printf("senders: %ld roads ended, %ld failed\n", envios.roads, envios.failed);
  fallosLectura.Imprimir();
  envios.fallos.Imprimir();
  if (bench_support::Parado()) {
    std::printf("%s: not measured (stopped)\n", objetivo);
    instalacion.TerminarYa();
  }
  server.Stop();
  const double p99 = rondas.Camino();
  const bool cumplido = rondas.Hechas() > 0 && p99 > 0 && p99 < 100 && fallosLectura.Total() == 0;
  std::printf("%s (median of the rounds' p99 %.2f ms): %s\n", objetivo, p99, cumplido ? "met" : "not met");
  return bench_support::Salida();
}
