// A kitchen send with the service's notes' store at its bound: devices run the road of a table's
// ticket (five lines, park with a kitchen send, parked list, take-back, collection), paced, while
// the service keeps its notes in a store whose every list holds TRecuerdoMesas::kMaximo entries
// (each new note then deletes the oldest of its list), against the same road with an empty store.
// The two are measured in turns, round after round, the store switched between them as a start
// opens it; the figure judged is the median of the rounds' ratios of the send's p99 with the full
// store to its p99 with the empty one, the sends held back about a second behind another print
// (as they are meant to be) set aside. Also printed: how long the full store takes to open (what
// it adds to the service's start), each round and its median.
// Target: the send's p99 with the full store within 1.2x of its p99 with an empty one, no road
// failed.
//
//   recuerdo_lleno_bench [--seconds S (60)] [--devices N (200)] [--threads T (the server's default)]
//                        [--warmup W (2)] [--forced-writes on|off (on)] [--rate R (10)] [--rounds N (5)]
// S is split over the rounds, each store measured for S / N seconds a round after W of warm-up;
// R is the roads a second all the devices offer (0: back to back). Failed calls are counted by
// their reason; SIGTERM or Ctrl-C ends the measuring with the results so far.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camino_ticket_bench.h"
#include "conexion_bench.h"
#include "instalacion_bench.h"
#include "platform/folder_lock.h"
#include "platform/rest/server.h"
#include "platform/sqlite_store.h"
#include "rondas.h"
#include "service/mesavant_server_data.h"
#include "service/recuerdo_mesas.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the store reports goes to the standard error.
void AvisoAlmacen(const std::string& texto) { std::fprintf(stderr, "store: %s\n", texto.c_str()); }

// Fills every list of the store in `carpeta` (made by a store opened there first) up to `entradas`
// rows, in one transaction: each column of a list's table takes a value of its kind made from a
// number of its own past the list's notes (text of about the length the service's own keys and
// values have), the rows dated over the last ten hours, the newest now, so that every one stays
// on record while the benchmark runs. The tables are read from the store itself. REQUIRES: no
// store of the service has the file open.
void Llenar(const std::string& carpeta, int64_t entradas) {
  { TRecuerdoMesas(nullptr).Abrir(carpeta, AvisoAlmacen); }
  std::unique_ptr<sqlite::Database> db = sqlite::Database::Open(carpeta + "/" + TRecuerdoMesas::kAlmacen);
  std::vector<std::string> tablas;
  for (sqlite::Statement& s = db->Prepared("SELECT name FROM sqlite_master WHERE type = 'table'"); s.Step();)
    tablas.push_back(s.Text(0));
  const int64_t ahora =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const int64_t paso = 10 * 3600 * 1000 / entradas;
  sqlite::Database::Transaction tr(*db);
  for (const std::string& tabla : tablas) {
    sqlite::Statement& cuenta = db->Prepared("SELECT count(*), coalesce(max(nota), 0) FROM " + tabla);
    cuenta.Step();
    const int64_t faltan = entradas - cuenta.Integer(0), desde = cuenta.Integer(1);
    cuenta.Reset();
    if (faltan <= 0) continue;
    // Row k of the `faltan` made (1 ..) is number ?4 + k, dated ?2 - (?1 - k) * ?3.
    std::string columnas, valores;
    for (sqlite::Statement& c = db->Prepared("SELECT name, type FROM pragma_table_info(?1)").Bind(1, tabla); c.Step();) {
      const std::string nombre = c.Text(0);
      columnas += (columnas.empty() ? "" : ", ") + nombre;
      valores += valores.empty() ? "" : ", ";
      if (nombre == "t")
        valores += "?2 - (?1 - k) * ?3";
      else if (nombre == "nota" || c.Text(1) != "TEXT")
        valores += "?4 + k";
      else
        valores += "printf('%s-%08d-%s', '" + nombre + "', ?4 + k, hex(randomblob(6)))";
    }
    db->Prepared("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?1) INSERT INTO " + tabla +
                 " (" + columnas + ") SELECT " + valores + " FROM n")
        .Bind(1, faltan)
        .Bind(2, ahora)
        .Bind(3, paso)
        .Bind(4, desde)
        .Run();
  }
  tr.Commit();
}

// The sizes of the store in `carpeta` and of its journal ("-wal"), in MB.
std::pair<double, double> Megabytes(const std::string& carpeta) {
  const auto tamano = [&](const char* junto) {
    struct stat st;
    const std::string f = carpeta + "/" + TRecuerdoMesas::kAlmacen + junto;
    return ::stat(f.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0.0;
  };
  return {tamano(""), tamano("-wal")};
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  bench_support::OpcionesCarga o(60, 2, 10);
  o.rounds = 5;
  o.Leer(argc, argv,
         "recuerdo_lleno_bench: a kitchen send's p99 on the road of a table's ticket with the service's notes' store\n"
         "at its bound (every list full) against an empty store, in turns; and the full store's opening time.");
  const auto& [seconds, devices, warmup, forcedWrites, settings, rate, rounds] = o;

  // The stores' folders, each held as the service holds its data folder; they outlive the
  // installation, whose service keeps its notes in one of them to its end.
  testing_support::TempFolder notas;
  std::vector<std::unique_ptr<files::FolderLock>> bloqueos;
  const auto carpeta = [&](const std::string& nombre) {
    const fs::path p = notas.path() / nombre;
    fs::create_directories(p);
    bloqueos.push_back(std::make_unique<files::FolderLock>(p.string(), TMesavantServerData::kBloqueoCarpeta));
    return p.string();
  };
  const std::string lleno = carpeta("lleno");
  const auto antesDeLlenar = Clock::now();
  Llenar(lleno, static_cast<int64_t>(TRecuerdoMesas::kMaximo));
  std::printf("store at its bound: %zu entries in each of its %d lists, %.1f MB, filled in %.1f s\n",
              TRecuerdoMesas::kMaximo, static_cast<int>(TRecuerdoMesas::kListas), Megabytes(lleno).first,
              std::chrono::duration<double>(Clock::now() - antesDeLlenar).count());

  bench_support::InstalacionBench instalacion;
  instalacion.ArrancarRestaurante(forcedWrites);
  rest::Server& server = instalacion.Servir(settings);
  TRecuerdoMesas& recuerdo = instalacion.module->Recuerdo();
  std::atomic<long>& retardadas = instalacion.module->PrintsDelayed;

  const double porRonda = seconds / rounds;
  std::printf("kitchen send, store full against empty: %d devices offering %.0f roads/s, %d rounds of %.1f s each "
              "after %.0f s of warm-up, forced writes %s\n",
              devices, rate, rounds, porRonda, warmup, forcedWrites ? "on" : "off");
  std::fflush(stdout);
  const char* const objetivo = "target: kitchen send p99 with the store at its bound <= 1.2x of its p99 with it empty";

  // One measured run on the store the service has open: the send's p99 in ms, the sends held back
  // behind another print set aside; -1 when no send was measured.
  bench_support::Result vacio(bench_support::kNumCalls), completo(bench_support::kNumCalls);
  const auto medir = [&](bench_support::Result& suma) {
    const long antes = retardadas.load();
    bench_support::Result r = bench_support::RunDevices(server.port(), devices, warmup, porRonda, rate);
    const bench_support::EnviosSinEsperas envios =
        bench_support::SinEsperasDeImpresion(r.times[1], retardadas.load() - antes);
    r.times[1] = envios.resto;
    suma.Sumar(r);
    return envios.resto.empty() ? -1.0 : bench_support::Percentil(r.times[1], 0.99);
  };
  // Every round's empty store is a new one; the full one is filled to its bound again before each
  // of its rounds (each note it takes then deletes the oldest of its list).
  std::vector<double> aperturas;  // ms
  bench_support::Rondas rondas;
  // The journal each store's round left, while the store is still open (the last connection to
  // close empties it): a store that lets its journal pass into the file keeps it within a few MB
  // whatever it wrote.
  std::vector<double> diarios[2];  // the empty store's and the full one's, in MB, round by round
  for (int i = 0; i < rounds; ++i) {
    const bool hecha = rondas.Ronda(
        [&] {
          const std::string vacia = carpeta("vacio-" + std::to_string(i + 1));
          recuerdo.Abrir(vacia, AvisoAlmacen);
          const double p99 = medir(vacio);
          diarios[0].push_back(Megabytes(vacia).second);
          return p99;
        },
        [&] {
          // Back at its bound: the notes taken back or cleared last round left room.
          Llenar(lleno, static_cast<int64_t>(TRecuerdoMesas::kMaximo));
          const auto inicio = Clock::now();
          recuerdo.Abrir(lleno, AvisoAlmacen);
          aperturas.push_back(std::chrono::duration<double, std::milli>(Clock::now() - inicio).count());
          const auto cuentas = recuerdo.Cuentas();
          if (*std::min_element(cuentas.begin(), cuentas.end()) < TRecuerdoMesas::kMaximo) {
            std::printf("the full store opened with fewer entries than its bound\n");
            return -1.0;
          }
          return medir(completo);
        });
    if (!hecha) break;
    diarios[1].push_back(Megabytes(lleno).second);
    std::printf("round %d of %d: send p99 empty %.2f ms, full %.2f ms: %.2fx; full store opened in %.0f ms; "
                "journals after the round: empty store's %.1f MB, full store's %.1f MB\n",
                i + 1, rounds, rondas.Suelos().back(), rondas.Caminos().back(), rondas.Ratios().back(),
                aperturas.back(), diarios[0].back(), diarios[1].back());
    std::fflush(stdout);
  }
  for (const auto& [que, r] : {std::pair{"empty store", &vacio}, std::pair{"full store", &completo}}) {
    std::printf("%s: %ld roads ended, %ld failed\n", que, r->roads, r->failed);
    r->fallos.Imprimir();
    for (int c = 0; c < bench_support::kNumCalls; ++c)
      std::printf("  %-28s n=%-7zu p50 %8.2f ms   p99 %8.2f ms%s\n", bench_support::kCalls[c], r->times[c].size(),
                  bench_support::Percentil(r->times[c], 0.50), bench_support::Percentil(r->times[c], 0.99),
                  c == 1 ? " (held back sends set aside)" : "");
  }
  const auto mayor = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  std::printf("full store (%.1f MB) opened in %.0f ms (median of %zu starts), at most %.0f ms\n",
              Megabytes(lleno).first, bench_support::Mediana(aperturas), aperturas.size(), mayor(aperturas));
  std::printf("largest journal a round left: empty store's %.1f MB, full store's %.1f MB\n", mayor(diarios[0]),
              mayor(diarios[1]));
  if (bench_support::Parado()) {
    std::printf("%s: not measured (stopped)\n", objetivo);
    instalacion.TerminarYa();
  }
  server.Stop();
  const double ratio = rondas.Ratio();
  if (rondas.Hechas() > 0) rondas.Imprimir("send p99 full / empty");
  const bool cumplido = ratio <= 1.2 && vacio.failed == 0 && completo.failed == 0;
  return rondas.Veredicto(objetivo, bench_support::Texto("%.2fx", ratio), cumplido);
}
