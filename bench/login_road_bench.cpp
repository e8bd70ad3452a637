// The road a handheld device takes into service, under load: connection data, login, the tills
// and the shifts of the day, each device on its own keep-alive connection, against the server on
// an ephemeral port with a fresh copy of the demo restaurant. Prints p50 and p99 of each call and
// the roads per second: with one device; with many devices back to back (what the service can
// take at most); and with as many devices offering R roads a second in all (each device mostly
// idle between roads, as a restaurant's are).
// Against the back-to-back road, the same reads done bare on the client library by as many
// threads, back to back: the two are measured in turns, round after round, and the median of the
// rounds' ratios of the road's time per road to the bare reads' is the figure judged. Each of
// these runs starts its devices one after another over W seconds unmeasured (the first road's
// calls open the attachments the pool then keeps, which a service that has been up for a while
// has already), and counts what ends in the measured seconds: the roads ended, and the work done
// (each call, as its share of a road), on which the ratio is taken.
// Targets: a road within 1.5 times the bare reads' time per road (back to back), and with 200
// devices offering 300 roads per second, p99 of every call under 50 ms. (Back to back, 200 devices
// make each call wait for the whole queue whatever the server does, so the p99 target is the
// paced one.)
//
//   login_road_bench [--seconds S (30)] [--devices N (200)] [--threads T (the server's default)]
//                    [--warmup W (3)] [--forced-writes on|off (on)] [--rate R (300)] [--rounds N (7)]
// S is split over the rounds, and is the paced run's length.
// "off" turns forced writes off on the bench's own scratch copies only, to show what the disk
// waits of forced writes (every transaction start writes the header page) cost the road; an
// installed restaurant keeps them on.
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
#include <map>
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
#include "rondas.h"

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

  // Runs the road once, adding each call's time in microseconds to `r` and counting the calls
  // that succeeded, where they end inside its window; false, with the reason counted, when a call
  // failed.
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
      const auto end = Clock::now();
      const bool dentro = r.Dentro(end);
      if (dentro) times[c].push_back(std::chrono::duration<double, std::micro>(end - start).count());
      // Every call of the road answers with an empty error text, the login with true.
      if (body.find(c == 1 ? R"({"result":[true,""]})" : R"(,""]})") != std::string::npos) {
        if (dentro) ++r.llamadas;
        continue;
      }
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

// `devices` devices running the road for `seconds`: back to back, or offering `rate` roads a second
// in all. After a warm-up (`warmup` above 0), over which the devices start one after another, only
// what ends in the measured seconds counts.
Result Run(uint16_t port, int devices, double seconds, const std::string& today, double rate = 0, double warmup = 0) {
  auto road = [&](int d, Result& r, std::atomic<bool>& stop) {
    Device device(port, d);
    bench_support::Ritmo ritmo(rate, devices, d);
    while (ritmo.Esperar(stop)) {
      if (!device.Road(today, r))
        ++r.failed;
      else if (r.Dentro())
        ++r.roads;
    }
  };
  return warmup > 0 ? bench_support::RunVentana(kNumCalls, devices, warmup, seconds, road)
                    : bench_support::Run(kNumCalls, devices, seconds, road);
}

// Roads a second: the whole roads that ended in the run, and the work done in it (the calls that
// ended there, each the share of a road it is), on which the ratio is taken.
double PorSegundo(const Result& r) { return r.seconds > 0 ? static_cast<double>(r.roads) / r.seconds : 0; }
double Trabajo(const Result& r) {
  return r.seconds > 0 ? static_cast<double>(r.llamadas) / kNumCalls / r.seconds : 0;
}

void Print(const char* title, Result& r) {
  std::printf("%s: %ld roads in %.1f s = %.1f roads/s (%ld failed)\n", title, r.roads, r.seconds, PorSegundo(r),
              r.failed);
  r.fallos.Imprimir();
  for (int c = 0; c < kNumCalls; ++c)
    std::printf("  %-18s n=%-7zu p50 %8.2f ms   p99 %8.2f ms\n", kCalls[c], r.times[c].size(),
                bench_support::Percentil(r.times[c], 0.50), bench_support::Percentil(r.times[c], 0.99));
}

// The reads of one road done bare on the client library: what the four calls read of the system
// and working databases (the list of databases; the database's entry, version, settings, printers
// and the user check at login; the database's entry, settings and printers again for each of the
// two later calls with its tills or shifts), each statement prepared once per attachment as the
// layer keeps its statements, each run in a reading transaction of its own call, every row fetched.
class LecturasDirectas {
 public:
  LecturasDirectas(const std::string& sistema, const std::string& trabajo, const char* const* usuario,
                   const std::string& hoy)
      : st_(master_->getStatus()) {
    sis_ = Adjuntar(sistema);
    tra_ = Adjuntar(trabajo);
    const std::string login = usuario[0], pass = usuario[1];
    const char* conexion = "SELECT * FROM CONEXIONBD WHERE ID = ?";
    const char* config = "SELECT SECTION, OPTIONNAME, OPTIONVALUE FROM CONFIG";
    const char* impresora = "SELECT * FROM IMPRESORA WHERE CODIMPRE_ = ?";
    llamadas_ = {
        {{sis_, "SELECT * FROM CONEXIONBD ORDER BY ORDEN ASC", {}}},
        {{sis_, conexion, {"1"}},
         {tra_, "SELECT V_MAYOR, V_MENOR, V_RELEASE, V_COMPILACION FROM APP_VERSION", {}},
         {tra_, config, {}},
         {tra_, config, {}},
         {tra_, impresora, {""}},
         {tra_, impresora, {""}},
         {tra_, "SELECT * FROM USR WHERE login = ? AND pass = ?", {login, pass}},
         {tra_, "SELECT * FROM VENDEDOR WHERE login = ? AND pass = ?", {login, pass}},
         {tra_, "SELECT DV.SERIE_, DV.ALMACEN_ FROM VEND_DEFVAL DV JOIN VENDEDOR V ON V.VENDEDOR_=DV.VENDEDOR_ "
                "WHERE V.LOGIN = ?", {login}}},
        {{sis_, conexion, {"1"}},
         {tra_, config, {}},
         {tra_, config, {}},
         {tra_, impresora, {""}},
         {tra_, impresora, {""}},
         {tra_, "SELECT DISTINCT(C.NOMBRE), C.CAJA_, C.ALMACEN_, C.SERIE_ FROM CAJA C LEFT JOIN CAJATURNO CT ON "
                "C.CAJA_=CT.CAJA_ WHERE CT.FECHA_APERTURA = ? AND (CT.FECHA_CIERRE IS NULL OR CT.SALDO_CIERRE IS NULL "
                "OR CT.VENDEDOR_CIERRE IS NULL) ORDER BY C.CAJA_ ASC", {hoy}}},
        {{sis_, conexion, {"1"}},
         {tra_, config, {}},
         {tra_, config, {}},
         {tra_, impresora, {""}},
         {tra_, impresora, {""}},
         {tra_, "SELECT ALMACEN_, TURNO, CAJA_, SERIE_, FECHA_APERTURA, VENDEDOR_APERTURA FROM CAJATURNO WHERE "
                "FECHA_APERTURA = ? AND (FECHA_CIERRE IS NULL OR SALDO_CIERRE IS NULL OR VENDEDOR_CIERRE IS NULL)",
          {hoy}}},
    };
  }
  ~LecturasDirectas() {
    for (auto& [clave, p] : preparadas_) {
      p.in->release();
      p.out->release();
      p.stmt->free(&st_);
    }
    for (Firebird::IAttachment* a : {sis_, tra_}) a->detach(&st_);
    st_.dispose();
  }

  // One road, each call's reads that end inside the window of `r` counted there; the rows fetched.
  long Camino(Result& r) {
    long filas = 0;
    for (const auto& llamada : llamadas_) {
      Firebird::ITransaction* ts = Iniciar(sis_);
      Firebird::ITransaction* tt = Iniciar(tra_);
      for (const Lectura& l : llamada) filas += Leer(l, l.base == sis_ ? ts : tt);
      ts->commit(&st_);
      tt->commit(&st_);
      if (r.Dentro()) ++r.llamadas;
    }
    return filas;
  }

 private:
  struct Lectura {
    Firebird::IAttachment* base;
    std::string sql;
    std::vector<std::string> valores;
  };
  struct Preparada {
    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* in = nullptr;
    Firebird::IMessageMetadata* out = nullptr;
    std::vector<unsigned char> salida;
  };

  Firebird::IAttachment* Adjuntar(const std::string& path) {
    Firebird::IXpbBuilder* dpb =
        master_->getUtilInterface()->getXpbBuilder(&st_, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st_, isc_dpb_lc_ctype, "UTF8");
    Firebird::IProvider* prov = master_->getDispatcher();
    Firebird::IAttachment* a = prov->attachDatabase(&st_, path.c_str(), dpb->getBufferLength(&st_), dpb->getBuffer(&st_));
    prov->release();
    dpb->dispose();
    return a;
  }

  Firebird::ITransaction* Iniciar(Firebird::IAttachment* a) {
    Firebird::IXpbBuilder* tpb =
        master_->getUtilInterface()->getXpbBuilder(&st_, Firebird::IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&st_, isc_tpb_read);
    tpb->insertTag(&st_, isc_tpb_read_committed);
    tpb->insertTag(&st_, isc_tpb_rec_version);
    tpb->insertTag(&st_, isc_tpb_nowait);
    Firebird::ITransaction* t = a->startTransaction(&st_, tpb->getBufferLength(&st_), tpb->getBuffer(&st_));
    tpb->dispose();
    return t;
  }

  long Leer(const Lectura& l, Firebird::ITransaction* t) {
    const std::string clave = (l.base == sis_ ? "s:" : "t:") + l.sql;
    auto it = preparadas_.find(clave);
    if (it == preparadas_.end()) {
      Preparada p;
      p.stmt = l.base->prepare(&st_, t, 0, l.sql.c_str(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
      // Every value as text, as the layer binds a text; the engine converts it.
      Firebird::IMessageMetadata* descrito = p.stmt->getInputMetadata(&st_);
      Firebird::IMetadataBuilder* b = descrito->getBuilder(&st_);
      for (unsigned i = 0; i < descrito->getCount(&st_); ++i) {
        b->setType(&st_, i, SQL_VARYING + 1);
        b->setLength(&st_, i, 64);
        b->setCharSet(&st_, i, 4);
      }
      p.in = b->getMetadata(&st_);
      b->release();
      descrito->release();
      p.out = p.stmt->getOutputMetadata(&st_);
      p.salida.resize(p.out->getMessageLength(&st_));
      it = preparadas_.emplace(clave, std::move(p)).first;
    }
    Preparada& p = it->second;
    std::vector<unsigned char> entrada(p.in->getMessageLength(&st_), 0);
    for (unsigned i = 0; i < l.valores.size(); ++i) {
      const unsigned short n = static_cast<unsigned short>(l.valores[i].size());
      unsigned char* dato = entrada.data() + p.in->getOffset(&st_, i);
      std::memcpy(dato, &n, 2);
      std::memcpy(dato + 2, l.valores[i].data(), n);
    }
    Firebird::IResultSet* rs = p.stmt->openCursor(&st_, t, p.in, entrada.data(), p.out, 0);
    long filas = 0;
    while (rs->fetchNext(&st_, p.salida.data()) == Firebird::IStatus::RESULT_OK) ++filas;
    rs->close(&st_);
    return filas;
  }

  Firebird::IMaster* master_ = Firebird::fb_get_master_interface();
  Firebird::ThrowStatusWrapper st_;
  Firebird::IAttachment* sis_ = nullptr;
  Firebird::IAttachment* tra_ = nullptr;
  std::vector<std::vector<Lectura>> llamadas_;
  std::map<std::string, Preparada> preparadas_;
};

// `devices` threads running the bare reads of a road back to back for `seconds` after `warmup`,
// starting one after another over it, as Run does with a warm-up.
Result RunBare(const std::string& sistema, const std::string& trabajo, int devices, double warmup, double seconds,
               const std::string& hoy) {
  return bench_support::RunVentana(kNumCalls, devices, warmup, seconds, [&](int d, Result& r, std::atomic<bool>& stop) {
    try {
      LecturasDirectas lecturas(sistema, trabajo, kUsers[d % 3], hoy);
      while (!stop.load(std::memory_order_relaxed)) {
        if (lecturas.Camino(r) > 0 && r.Dentro()) ++r.roads;
      }
    } catch (const std::exception& e) {
      ++r.failed;
      r.fallos.Contar(std::string("bare reads: ") + e.what());
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  bench_support::AtenderParada();
  bench_support::OpcionesCarga o(30, 3, 300);
  o.Leer(argc, argv,
         "login_road_bench: the road a device takes into service (connection data, login, tills, shifts)\n"
         "with one device, and with many back to back and paced.");
  const auto& [seconds, devices, warmup, forcedWrites, settings, rate, rounds] = o;

  // An installation of the service in a temporary folder, as the tests make it.
  bench_support::InstalacionBench instalacion;
  instalacion.working->Exec("INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, VENDEDOR_APERTURA) "
                            "VALUES (1, 1, CURRENT_DATE, '001', 1, '0001');");
  for (const TestDatabase* d : {instalacion.system.get(), instalacion.working.get()})
    bench_support::SetForcedWrites(d->path(), forcedWrites);
  instalacion.Arrancar();
  rest::Server& server = instalacion.Servir(settings);

  const std::string today = TDateTime::Now().FormatDate();
  // ISO date: the engine reads it as the DATE the calls bind.
  const std::string iso = today.substr(6, 4) + "-" + today.substr(3, 2) + "-" + today.substr(0, 2);
  const double porRonda = seconds / rounds;
  std::printf("login road: %d devices, %d rounds of %.1f s each after %.0f s of warm-up, %d server threads, "
              "forced writes %s\n",
              devices, rounds, porRonda, warmup, settings.max_threads, forcedWrites ? "on" : "off");
  Result one = Run(server.port(), 1, std::max(1.0, seconds / 3), today);
  Print("1 device", one);
  db::ConnectionPool& pool = db::ConnectionPool::Shared();
  auto attachments = [&pool](uint64_t attached, uint64_t dropped, const char* nota) {
    std::printf("  attachments made while measured%s: %llu, dropped: %llu\n", nota,
                static_cast<unsigned long long>(pool.attached() - attached),
                static_cast<unsigned long long>(pool.dropped() - dropped));
  };

  // Rounds of the bare reads and the road back to back, in turns; a run's cost is its seconds per
  // road of work, none done a failed measure.
  auto coste = [](const Result& r) { return Trabajo(r) > 0 ? 1 / Trabajo(r) : -1.0; };
  Result bare(kNumCalls), many(kNumCalls);  // each summed over the rounds
  const uint64_t attached = pool.attached(), dropped = pool.dropped();
  bench_support::Rondas rondas;
  for (int i = 0; i < rounds; ++i) {
    const bool hecha = rondas.Ronda(
        [&] {
          Result r = RunBare(instalacion.system->path(), instalacion.working->path(), devices, warmup, porRonda, iso);
          bare.Sumar(r);
          return r.failed == 0 ? coste(r) : -1.0;
        },
        [&] {
          Result r = Run(server.port(), devices, porRonda, today, 0, warmup);
          many.Sumar(r);
          return coste(r);
        });
    if (!hecha) break;
    std::printf("round %d of %d: bare reads %.1f, road %.1f roads/s of work: %.2fx\n", i + 1, rounds,
                1 / rondas.Suelos().back(), 1 / rondas.Caminos().back(), rondas.Ratios().back());
    std::fflush(stdout);
  }
  Print((std::to_string(devices) + " devices back to back").c_str(), many);
  attachments(attached, dropped, " (warm-ups included)");
  double peorP99 = -1;  // the paced run's worst p99 of a call, in ms
  if (rate > 0 && !bench_support::Parado()) {
    const uint64_t attached = pool.attached(), dropped = pool.dropped();
    Result paced = Run(server.port(), devices, seconds, today, rate);
    Print((std::to_string(devices) + " devices offering " + FormatNumber(rate) + " roads/s").c_str(), paced);
    for (auto& t : paced.times) peorP99 = std::max(peorP99, bench_support::Percentil(t, 0.99));
    attachments(attached, dropped, "");
  }
  server.Stop();

  std::printf("bare reads of the road, %d threads back to back: %ld roads in %.1f s = %.1f roads/s (%ld failed)\n",
              devices, bare.roads, bare.seconds, PorSegundo(bare), bare.failed);
  bare.fallos.Imprimir();
  const double ratio = rondas.Ratio();
  if (rondas.Hechas() > 0) rondas.Imprimir("time per road / bare time per road");
  std::printf("time per road / bare time per road: %.2fx\n", ratio);
  const bool cumplido = ratio <= 1.5 && peorP99 >= 0 && peorP99 <= 50;
  const std::string objetivo = "target: <= 1.5x of the bare time per road, and paced at " + FormatNumber(rate) +
                               " roads/s p99 of every call <= 50 ms";
  return rondas.Veredicto(objetivo.c_str(), bench_support::Texto("%.2fx, worst p99 %.1f ms", ratio, peorP99), cumplido);
}
