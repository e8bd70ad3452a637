// The road of a table's ticket under load: each device, on its own keep-alive connection, adds
// five lines to a new ticket, parks it with a kitchen send, finds it among the parked tickets,
// takes it back and collects it, against the server on an ephemeral port with a fresh copy of the
// demo restaurant; against it, the same rows written through the business objects alone (no HTTP,
// JSON or engine), with as many threads as devices and with as many as the service lets work on
// the database at once, the faster of the two being the floor. The floor and the road with the
// devices back to back (what the service can take at most) are measured in turns, round after
// round, and the median of the rounds' ratios of the floor's rate to the road's is the figure
// judged. Then the devices offer R tickets a second in all (each device mostly idle between
// tickets, as a restaurant's are). Prints p50 and p99 of each call and the tickets per second of
// every run, summed over the rounds, and, back to back, the whole tickets ended (opened, sent and
// parked, collected) beside the work: a road whose collections starve still does work.
// Each run goes on from its warm-up without a pause, its devices starting one after another over
// the warm-up, and counts what ends in the measured seconds: the tickets ended, and the work done
// (each call of the road, or step of the bare writes, as its share of a ticket), on which the
// ratio is taken. Back to back, the devices fall in step again within a few seconds of a round's
// start: whole waves of them wait for the same kind of call (some 150 collections waiting for a
// database place while take-backs hold every one, the series row idle meanwhile), and over
// rounds of 8 s or more (--rounds 2 --seconds 16) the road does about a fifth less work a second
// than in the default rounds of about 3 s, the floor unchanged. The default rounds measure the
// devices out of step, as a restaurant's are.
// Targets: the road within 1.5x of the bare writes, and in the paced run p99 of every call
// <= 140 ms once the kitchen sends held back about a second behind another print (as they are
// meant to be) are set aside; the p99 with them is printed too. The default R, 10 tickets a
// second, is a whole ticket every 20 s from each of 200 devices: more than a full restaurant's
// waiters make.
//
//   ticket_road_bench [--seconds S (20)] [--devices N (200)] [--threads T (the server's default)]
//                     [--warmup W (2)] [--forced-writes on|off (on)] [--rate R (10)] [--rounds N (7)]
// S is split over the rounds, and is the paced run's length; W comes before each measured run.
// "off" turns forced writes off on the bench's own scratch copy only, to show how much of the
// road is the disk waits of its commits; an installed restaurant keeps them on. Failed calls are
// counted by their reason; SIGTERM or Ctrl-C ends the measuring with the results so far.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "api/mesavant_server_methods.h"
#include "catalogue/articulo.h"
#include "camino_ticket_bench.h"
#include "conexion_bench.h"
#include "instalacion_bench.h"
#include "platform/db/database.h"
#include "platform/db/lock_retry.h"
#include "platform/db/pool.h"
#include "platform/db/query.h"
#include "platform/rest/json_text.h"
#include "platform/rest/method_table.h"
#include "platform/rest/server.h"
#include "rondas.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_support::Device;
using bench_support::kArticulos;
using bench_support::kCalls;
using bench_support::kMesas;
using bench_support::kNumCalls;

using bench_support::Result;

// The rows of one road written through the business objects: the parked ticket with its five
// lines (stored before its kitchen order is printed), the print copy of the kitchen order
// numbered in the till's series, the kitchen-order rows and the lines marked as sent, the print
// copy removed, the lock of the take-back, and the final ticket numbered in the series (the
// parked one removed, the stock moved), and the operation log's row of the send, the take-back
// and the collection (the demo restaurant records them), each step in a transaction of its own
// as the road's calls store them.
class Escritor {
 public:
  Escritor(const db::ConnectionSettings& settings) : db_(db::Database::Attach(settings)) {}

  // Writes one ticket's rows; each step that ends inside the window of `r` counts there.
  void Ticket(int n, Result& r) {
    r_ = &r;
    TTicket t;
    t.Caja().CAJA_ = 1;
    t.Caja().Serie.SERIE_ = 1;
    t.Caja().Almacen.ALMACEN_ = "001";
    t.Turno.TURNO = 1;
    t.Turno.FECHA_APERTURA = TDateTime::Today();
    t.Vendedor.SetVendedor("0001");
    t.Localizador.LOCALIZADOR_ = kMesas[n % 12];
    t.FechaApertura = TDateTime::Now();
    t.SetGUID(bench_support::NuevoGuid("bare" + std::to_string(n)));
    for (const char* articulo : kArticulos) {
      auto l = std::make_unique<TLineaVenta>();
      l->Articulo->SetCodigo(articulo);
      l->SetConcepto(articulo);
      l->SetCantidad(1);
      l->SetPrecio(2);
      l->Vendedor.SetVendedor("0001");
      l->Documento = &t;
      t.GetListaLineas().push_back(std::move(l));
    }
    t.CalcImportesLineas(true, false, false, q_);
    Paso([&] { t.Aparcar(s_, q_); });
    Paso([&] {
      t.GetSiguienteNumeroTemp(q_, s_);
      t.InsertTemp(s_);
    });
    Paso([&] {
      t.EnviarComanda(s_, q_);
      t.MarcarComandaImpresa(s_);
    });
    Paso([&] {
      for (const char* tabla : {"VAL_PROP_LINEAVENTA_TEMP", "LINEAVENTA_TEMP", "TICKET_TEMP"}) {
        s_.SetSql(std::string("DELETE FROM ") + tabla + " WHERE TICKET_ = :T AND CAJA_ = 1 AND SERIE_ = 1");
        s_.ParamByName("T").SetInteger(t.GetNumeroTemp());
        db::RetryIfLocked(tr_, [&] { s_.ExecQuery(); });
      }
    });
    Paso([&] { Registro("UPDTICKET", "Enviar comanda"); });
    Paso([&] { t.ValidarAparcado(s_, true); });
    Paso([&] { Registro("UPDTICKET", "Recuperar ticket aparcado: " + std::to_string(t.NumeroAparcado)); });
    Paso([&] {
      t.SetNumero(t.Caja().Serie.TomarNumero(TSerie::Contador::Ticket, s_, q_));
      t.SetContado(t.ImporteTotal);
      t.InsertTicket(s_, true);
      t.ActualizarStock(s_);
    });
    Paso([&] { Registro("INSTICKET", "Alta nuevo ticket: " + std::to_string(t.GetNumero())); });
  }

 private:
  template <class F>
  void Paso(F f) {
    tr_.EnsureStarted();
    f();
    tr_.Commit();
    if (r_->Dentro()) ++r_->llamadas;
  }

  // One row of the operation log, as the service writes it for an operation of a device.
  void Registro(const char* operacion, const std::string& descripcion) {
    s_.SetSql(
        "INSERT INTO LOG (LOGIN, CODOPER, DESCOPER, ID_TERMINAL, APP, VISIBLE) VALUES "
        "(:LOGIN,:CODOPER,:DESCOPER,:ID_TERMINAL,:APP,:VISIBLE)");
    s_.ParamByName("LOGIN").SetString("0001");
    s_.ParamByName("CODOPER").SetString(operacion);
    s_.ParamByName("DESCOPER").SetString(descripcion);
    s_.ParamByName("ID_TERMINAL").SetString("bench");
    s_.ParamByName("APP").SetString("KSRV");
    s_.ParamByName("VISIBLE").SetInteger(1);
    s_.ExecQuery();
  }

  Result* r_ = nullptr;

  std::unique_ptr<db::Database> db_;
  db::Transaction tr_{*db_, {.wait = true}};  // as the till transactions of a call wait for a row
  db::Query q_{tr_};
  db::Statement s_{tr_};
};

// The steps of one bare ticket (Escritor::Ticket), as the road's calls are its nine calls.
constexpr int kPasosPorTicket = 9;

Result RunBare(const db::ConnectionSettings& settings, int devices, double warmup, double seconds) {
  return bench_support::RunVentana(kNumCalls, devices, warmup, seconds, [&settings](int d, Result& r, std::atomic<bool>& stop) {
    Escritor escritor(settings);
    while (!stop.load(std::memory_order_relaxed)) {
      try {
        escritor.Ticket(d, r);
        if (r.Dentro()) ++r.roads;
      } catch (const std::exception& e) {
        ++r.failed;
        r.fallos.Contar(std::string("bare writes: ") + e.what());
      }
    }
  });
}

// Tickets a second: the whole tickets that ended in the window, and the work done in it (the calls
// or steps that ended there, each the share of a ticket it is). Both are the same in a steady run;
// the second does not count a ticket half done at either end of the window as none or as whole.
double Enteros(const Result& r) { return r.seconds > 0 ? static_cast<double>(r.roads) / r.seconds : 0; }
double Trabajo(const Result& r, int porTicket) {
  return r.seconds > 0 ? static_cast<double>(r.llamadas) / porTicket / r.seconds : 0;
}

void Print(const char* title, Result& r, bool calls, int porTicket) {
  std::printf("%s: %ld tickets ended in %.1f s = %.1f tickets/s; %ld %s = %.1f tickets/s of work (%ld failed)\n",
              title, r.roads, r.seconds, Enteros(r), r.llamadas, calls ? "calls" : "steps", Trabajo(r, porTicket),
              r.failed);
  r.fallos.Imprimir();
  if (!calls) return;
  for (int c = 0; c < kNumCalls; ++c)
    std::printf("  %-28s n=%-7zu p50 %8.2f ms   p99 %8.2f ms\n", kCalls[c], r.times[c].size(),
                bench_support::Percentil(r.times[c], 0.50), bench_support::Percentil(r.times[c], 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  bench_support::OpcionesCarga o(20, 2, 10);
  o.Leer(argc, argv,
         "ticket_road_bench: the road of a table's ticket (five lines, kitchen send, parked list, take-back,\n"
         "collection) by many devices at once, back to back and paced, against the bare writes of the same rows.");
  const auto& [seconds, devices, warmup, forcedWrites, settings, rate, rounds] = o;

  bench_support::InstalacionBench instalacion;
  instalacion.ArrancarRestaurante(forcedWrites);
  rest::Server& server = instalacion.Servir(settings);

  const double porRonda = seconds / rounds;
  std::printf("ticket road: %d devices, %d rounds of %.1f s each after %.0f s of warm-up, %d server threads, "
              "forced writes %s\n",
              devices, rounds, porRonda, warmup, settings.max_threads, forcedWrites ? "on" : "off");
  const char* const objetivo = "target: bare writes / road <= 1.5x, and paced p99 of every call <= 140 ms";
  // A stop prints what was measured and ends at once, without waiting for the calls the server
  // still runs.
  auto parar = [&] {
    std::printf("%s: not measured (stopped)\n", objetivo);
    instalacion.TerminarYa();
  };
  std::atomic<long>& retardadas = instalacion.module->PrintsDelayed;

  // Rounds of the floor and the road back to back, in turns. The floor is the bare writes at their
  // best: with as many threads as devices, and with as many as the service lets calls work on the
  // database at once (fewer writers queue less for the series row and the disk, and go faster).
  // A run's cost is its seconds per ticket of work; none done is a failed measure.
  const int plazas = instalacion.module->PlazasBD().plazas();
  auto coste = [](const Result& r, int porTicket) {
    const double t = Trabajo(r, porTicket);
    return t > 0 ? 1 / t : -1.0;
  };
  Result road(kNumCalls), bare(kNumCalls), pocas(kNumCalls);  // each summed over the rounds
  long esperaronSeguidos = 0;
  long enterosRonda = 0;  // the whole tickets the road ended in the round just measured
  bench_support::Rondas rondas;
  for (int i = 0; i < rounds; ++i) {
    const bool hecha = rondas.Ronda(
        [&] {
          Result todas = RunBare(instalacion.working->settings(), devices, warmup, porRonda);
          bare.Sumar(todas);
          double c = coste(todas, kPasosPorTicket);
          if (plazas < devices && !bench_support::Parado()) {
            Result menos = RunBare(instalacion.working->settings(), plazas, warmup, porRonda);
            pocas.Sumar(menos);
            const double cm = coste(menos, kPasosPorTicket);
            if (cm > 0 && (c <= 0 || cm < c)) c = cm;
          }
          return c;
        },
        [&] {
          const long antes = retardadas.load();
          Result r = bench_support::RunDevices(server.port(), devices, warmup, porRonda, 0);
          esperaronSeguidos += retardadas.load() - antes;
          enterosRonda = r.roads;
          road.Sumar(r);
          return coste(r, bench_support::kLlamadasPorRoad);
        });
    if (!hecha) break;
    std::printf("round %d of %d: bare writes %.1f, road %.1f tickets/s of work (%ld whole tickets ended): %.2fx\n",
                i + 1, rounds, 1 / rondas.Suelos().back(), 1 / rondas.Caminos().back(), enterosRonda,
                rondas.Ratios().back());
    std::fflush(stdout);
  }
  Print((std::to_string(devices) + " devices back to back").c_str(), road, true, bench_support::kLlamadasPorRoad);
  // Work is counted call by call, so a road whose calls all run but whose collections starve
  // still looks busy; the tickets that went the whole road (opened, sent and parked, collected)
  // say whether the tables were served.
  std::printf("whole tickets ended back to back: %ld (%.1f/s) beside %.1f tickets/s of work, %.0f%% of the work\n",
              road.roads, Enteros(road), Trabajo(road, bench_support::kLlamadasPorRoad),
              Trabajo(road, bench_support::kLlamadasPorRoad) > 0
                  ? 100 * Enteros(road) / Trabajo(road, bench_support::kLlamadasPorRoad)
                  : 0.0);
  // Back to back many sends overlap another print and wait about a second by design (giving their
  // database place to other calls meanwhile).
  std::printf("  %ld kitchen sends waited about a second behind another print (service's count, warm-ups included)\n",
              esperaronSeguidos);
  double p99 = -1;  // the paced run's worst p99, in ms, the kitchen sends held back by another print set aside
  if (rate > 0 && !bench_support::Parado()) {
    const long antes = retardadas.load();
    Result paced = bench_support::RunDevices(server.port(), devices, 0, seconds, rate);
    const long esperaron = retardadas.load() - antes;
    Print((std::to_string(devices) + " devices offering " + FormatNumber(rate) + " tickets/s").c_str(), paced, true,
          bench_support::kLlamadasPorRoad);
    for (auto& t : paced.times) p99 = std::max(p99, bench_support::Percentil(t, 0.99));
    std::printf("  p99 of every call: %.2f ms\n", p99);
    // The sends held back about a second behind another print, by design, are set aside.
    const bench_support::EnviosSinEsperas envios = bench_support::SinEsperasDeImpresion(paced.times[1], esperaron);
    std::vector<double> resto = envios.resto;
    std::printf("  %s: %ld sends waited behind another print (service's count); %ld sends in the window took "
                ">= 990 ms, %zu of them set aside; the other %zu: p50 %.2f ms   p99 %.2f ms\n",
                kCalls[1], esperaron, envios.largos, envios.apartados, resto.size(),
                bench_support::Percentil(resto, 0.50), bench_support::Percentil(resto, 0.99));
    p99 = -1;
    for (int c = 0; c < kNumCalls; ++c)
      p99 = std::max(p99, bench_support::Percentil(c == 1 ? resto : paced.times[c], 0.99));
    std::printf("  p99 of every call, the sends held back by another print set aside: %.2f ms\n", p99);
  }
  Print(("bare writes, " + std::to_string(devices) + " threads").c_str(), bare, false, kPasosPorTicket);
  if (plazas < devices)
    Print(("bare writes, " + std::to_string(plazas) + " threads").c_str(), pocas, false, kPasosPorTicket);
  if (bench_support::Parado()) parar();
  server.Stop();
  const Result& mejor = Trabajo(pocas, kPasosPorTicket) > Trabajo(bare, kPasosPorTicket) ? pocas : bare;
  const double ratio = rondas.Ratio();
  if (rondas.Hechas() > 0) {
    rondas.Imprimir("bare writes / road");
    std::printf("bare writes / road: %.2fx of the work done (%.2fx of the whole tickets ended, all rounds)\n", ratio,
                Enteros(road) > 0 ? Enteros(mejor) / Enteros(road) : 0);
  }
  const bool cumplido = ratio <= 1.5 && road.failed == 0 && (rate <= 0 || (p99 >= 0 && p99 <= 140));
  return rondas.Veredicto(objetivo, bench_support::Texto("%.2fx, paced p99 %.0f ms", ratio, p99), cumplido);
}
