// A device's light read while the kitchen is busy: 64 devices run the road of a table's ticket back
// to back (five lines, park with a kitchen send, parked list, take-back, collection), every send
// numbering in the till's one series row and its print waiting about a second behind another one,
// while one more logged-in device reads the room's locators (GetLocalizadoresJSON) one read after
// another. The road keeps every sender calling for the whole measure: a road takes some seconds
// under this load, so few of them end in a round, but each sender is always inside one, queued at
// the series row, coming back from its print hold-back or adding its lines, and the calls waiting
// for a database place stay a crowd from the measure's first second to its last (each round prints
// the senders with calls in the measure and the calls waiting for a place, sampled). Devices that
// only add one line and send it, again and again, kept fewer calls waiting and the read's p99 near
// 10 ms, so that load does not test what the target is for. The reads touch no row the senders
// queue for and hold no turn: they take their place through the light reads' lane and should
// never wait behind that crowd. The floor is the same reads with no sender; floor and path are
// measured in turns over the rounds, and the target is judged on the median of the rounds' p99 of
// the reads beside the senders.
// Target: p99 of the read beside 64 senders under 100 ms.
//
//   lectura_bajo_envios_bench [--seconds S (9)] [--devices N (64)] [--threads T (the server's default)]
//                             [--warmup W (2)] [--forced-writes on|off (on)] [--rounds N (3)]
// S is split over the rounds; the senders start one after another over each round's warm-up. Failed
// calls are counted by their reason; SIGTERM or Ctrl-C ends the measuring with the results so far.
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
#include "service/mesavant_server_data.h"
#include "service/plazas_bd.h"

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

// The calls waiting for a database place, sampled every few milliseconds from `desde` for
// `segundos`: their mean over the whole measure and over its last second, and the most seen.
struct Multitud {
  double media = 0, ultimoSegundo = 0;
  int maximo = 0;
};

Multitud MedirMultitud(const TPlazasBD& plazas, Clock::time_point desde, double segundos) {
  while (Clock::now() < desde && !bench_support::Parado()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto hasta = desde + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(segundos));
  const auto ultimo = hasta - std::chrono::seconds(1);
  Multitud m;
  long muestras = 0, muestrasUltimo = 0;
  double suma = 0, sumaUltimo = 0;
  for (auto t = Clock::now(); t < hasta && !bench_support::Parado(); t = Clock::now()) {
    const int esperando = plazas.esperando();
    m.maximo = std::max(m.maximo, esperando);
    suma += esperando;
    ++muestras;
    if (t >= ultimo) {
      sumaUltimo += esperando;
      ++muestrasUltimo;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  m.media = muestras ? suma / static_cast<double>(muestras) : 0;
  m.ultimoSegundo = muestrasUltimo ? sumaUltimo / static_cast<double>(muestrasUltimo) : 0;
  return m;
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
  const TPlazasBD& plazas = instalacion.module->PlazasBD();
  Multitud multitud;
  int enviando = 0, conLlamadas = 0;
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
          std::thread muestreo([&] { multitud = MedirMultitud(plazas, desde, porRonda); });
          // Each sender's calls ended in the measure, and whether it was still sending at its end.
          std::vector<long> llamadas(static_cast<size_t>(devices), 0);
          std::vector<char> hastaElFin(static_cast<size_t>(devices), 0);
          const auto hasta = desde + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(porRonda));
          const auto conductor = bench_support::Conductor(port, devices, 0);
          envios.Sumar(bench_support::RunVentana(bench_support::kNumCalls, devices, warmup, porRonda,
                                                 [&](int d, bench_support::Result& r, std::atomic<bool>& stop) {
                                                   conductor(d, r, stop);
                                                   llamadas[static_cast<size_t>(d)] = r.llamadas;
                                                   hastaElFin[static_cast<size_t>(d)] = Clock::now() >= hasta;
                                                 }));
          lector.join();
          muestreo.join();
          enviando = static_cast<int>(std::count(hastaElFin.begin(), hastaElFin.end(), 1));
          conLlamadas = static_cast<int>(std::count_if(llamadas.begin(), llamadas.end(), [](long n) { return n > 0; }));
          conEnvios.insert(conEnvios.end(), t.begin(), t.end());
          return t.empty() ? -1.0 : bench_support::Percentil(t, 0.99);
        });
    if (!hecha) break;
    std::printf("round %d of %d: read p99 alone %.2f ms, beside the senders %.2f ms\n", i + 1, rounds,
                rondas.Suelos().back(), rondas.Caminos().back());
    std::printf("  senders sending until the measure's end: %d of %d, %d with calls ended in it; calls waiting for a "
                "database place: mean %.1f, in the measure's last second %.1f, most %d\n",
                enviando, devices, conLlamadas, multitud.media, multitud.ultimoSegundo, multitud.maximo);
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
  const bool cumplido = p99 < 100 && fallosLectura.Total() == 0;
  return rondas.Veredicto(objetivo, bench_support::Texto("median of the rounds' p99 %.2f ms", p99), cumplido);
}
