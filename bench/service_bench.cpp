// The service program itself, started as a process of its own on a fresh copy of the demo
// restaurant (its memory watch on, with the default limit unless --memoria says otherwise), under
// a restaurant's evening and under attack. Prints the resident memory of the service process
// beside p50 and p99 of each call:
//   1. paced: the devices, each from a loopback address of its own, offering R roads a second in
//      all (see ticket_road_bench for the road);
//   2. waking at once: the devices log in again and run roads back to back from the same moment;
//   3. idle and trickling connections: N connections that say nothing and N that send a request
//      head a line at a time, from one host and then from many, while a device's calls are timed;
//      then the whole table of connections (4,096) held from 65 hosts, 64 each, reopened as the
//      server closes them, while a device opening a connection of its own is timed;
//   4. held back: 16 devices sending kitchen orders back to back while another device's OnLine
//      is timed;
//   5. attacks: anonymous logins with 1 MB bodies, 128 at once, and four tickets of 10,000 lines
//      at once from logged-in devices, while another device's OnLine is timed;
//   6. reads (only when asked for): 16 logged-in devices reading a stored ticket of 9,000 lines
//      back to back, while another device's OnLine is timed (a measure, no target);
//   7. waiting (only when asked for): 96 logged-in devices, each from an address of its own,
//      reading that ticket back to back beside 32 devices each sending a one-line copy of its own
//      parked table of 9,000 lines (read whole under the ticket's turn before the reply).
// At the end it says whether the service is still the process it started (no stop or restart
// happened) and whether its log shows the memory watch asking for a restart.
// Targets: paced under 300 MB resident, waking at once under 500 MB; with 1,000 idle or
// trickling connections open, or the table filled from 65 hosts, a device is answered within
// 100 ms; a device held back by 16 others sending kitchen orders answered with p99 under 50 ms;
// the waiting crowd under the watch's limit less a fifth; no restart.
//
//   service_bench [--seconds S (20)] [--devices N (200)] [--rate R (10)] [--idle N (1000)]
//                 [--memoria MB (the service's default)] [--threads T (the service's default)]
//                 [--phases list of paced,waking,idle,held,attack,reads,waiting (all but reads and waiting)]
//                 [--program another build of the service]
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

#include "camino_ticket_bench.h"
#include "conexion_bench.h"
#include "rondas.h"
#include "support/test_database.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using bench_support::ConexionBench;
using bench_support::Device;
using bench_support::Origen;
using bench_support::Result;

// Resident memory of a process in kilobytes: VmRSS and RssAnon of its status file.
struct Memoria {
  long rss = 0, anon = 0;
};
Memoria Leer(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  Memoria m;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rss = std::atol(line.c_str() + 6);
    if (line.rfind("RssAnon:", 0) == 0) m.anon = std::atol(line.c_str() + 8);
  }
  return m;
}

// The highest resident memory of the service seen while a phase runs (sampled every 50 ms).
class Muestreo {
 public:
  explicit Muestreo(pid_t pid) : pid_(pid), thread_([this] {
    while (!stop_) {
      const Memoria m = Leer(pid_);
      pico_.rss = std::max(pico_.rss, m.rss);
      pico_.anon = std::max(pico_.anon, m.anon);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }) {}
  Memoria Fin() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return pico_;
  }
  ~Muestreo() { Fin(); }

 private:
  pid_t pid_;
  std::atomic<bool> stop_{false};
  Memoria pico_;
  std::thread thread_;
};

// Prints the peak and the present resident memory of a phase; returns the peak.
Memoria Imprimir(const char* titulo, pid_t pid, Muestreo& muestreo) {
  const Memoria pico = muestreo.Fin(), ahora = Leer(pid);
  std::printf("  resident memory: peak %.1f MB (anonymous %.1f MB), after %.1f MB (anonymous %.1f MB)   [%s]\n",
              pico.rss / 1024.0, pico.anon / 1024.0, ahora.rss / 1024.0, ahora.anon / 1024.0, titulo);
  std::fflush(stdout);
  return pico;
}

void ImprimirLlamadas(Result& r) {
  std::printf("  %ld roads in %.1f s = %.1f roads/s (%ld failed)\n", r.roads, r.seconds,
              static_cast<double>(r.roads) / r.seconds, r.failed);
  for (int c = 0; c < bench_support::kNumCalls; ++c)
    std::printf("  %-28s n=%-7zu p50 %8.2f ms   p99 %8.2f ms\n", bench_support::kCalls[c], r.times[c].size(),
                bench_support::Percentil(r.times[c], 0.50), bench_support::Percentil(r.times[c], 0.99));
  r.fallos.Imprimir();
}

// A device's plain call timed, each on a connection of its own as a device that wakes makes one;
// the times in microseconds, and the calls that got no 200.
struct Tiempos {
  std::vector<double> veces;
  int fallidas = 0;
};
Tiempos LlamadasDeUnDispositivo(uint16_t port, int n) {
  Tiempos t;
  for (int i = 0; i < n; ++i) {
    ConexionBench c(port, "127.0.0.1");
    const auto start = Clock::now();
    int status = 0;
    c.Exchange("GET", "/datasnap/rest/TMesavantServerMethods/OnLine", "", status);
    t.veces.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (status != 200) ++t.fallidas;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return t;
}

// A device's plain calls, one after another, while `seguir` says so (100,000 at the most).
Tiempos LlamadasMientras(uint16_t port, const std::function<bool()>& seguir) {
  Tiempos t;
  for (int n = 0; n < 100'000 && seguir(); ++n) {
    Tiempos una = LlamadasDeUnDispositivo(port, 1);
    t.veces.insert(t.veces.end(), una.veces.begin(), una.veces.end());
    t.fallidas += una.fallidas;
  }
  return t;
}

// `n` connections from `origenes` (taken in turn): half say nothing, half send a request head a
// line at a time, one line a second each, while a device's calls are timed.
void Ociosas(uint16_t port, pid_t pid, int n, const std::vector<std::string>& origenes, const char* titulo) {
  std::printf("%s: %d idle and trickling connections from %zu host(s)\n", titulo, n, origenes.size());
  Muestreo muestreo(pid);
  std::vector<int> fds;
  int rehusadas = 0;
  for (int i = 0; i < n; ++i) {
    const int fd = bench_support::Conectar(port, origenes[static_cast<size_t>(i) % origenes.size()], 2000);
    if (fd < 0) {
      ++rehusadas;
      continue;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (i % 2) {
      const std::string head = "POST /datasnap/rest/TMesavantServerMethods/OnLine HTTP/1.1\r\nHost: x\r\n";
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    }
    fds.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (size_t i = 1; i < fds.size(); i += 2) ::send(fds[i], "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      for (int k = 0; k < 20 && !stop; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Tiempos t = LlamadasDeUnDispositivo(port, 50);
  // What the server did with the connections meanwhile: still open, or closed (or answered).
  int abiertas = 0;
  for (int fd : fds) {
    char c;
    const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++abiertas;
  }
  stop = true;
  trickle.join();
  for (int fd : fds) ::close(fd);
  const double maximo = t.veces.empty() ? 0 : *std::max_element(t.veces.begin(), t.veces.end()) / 1000.0;
  std::printf("  device's OnLine on a new connection: p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%d of %zu not 200)\n",
              bench_support::Percentil(t.veces, 0.5), bench_support::Percentil(t.veces, 0.99), maximo, t.fallidas,
              t.veces.size());
  std::printf("  connections: %zu accepted, %d refused at connect, %d still open after the calls\n", fds.size(),
              rehusadas, abiertas);
  Imprimir(titulo, pid, muestreo);
}

// The server's table of connections filled from `hosts` addresses, `porHost` idle connections
// each, every one opened again as soon as the server closes it, while a device's OnLine on a new
// connection from an address of its own is timed. Returns that device's p99 in ms (infinite when a
// call got no 200).
double TablaLlena(uint16_t port, pid_t pid, int hosts, int porHost) {
  std::printf("full table: %d hosts keeping %d idle connections each, reopened as they close\n", hosts, porHost);
  Muestreo muestreo(pid);
  struct Abierta {
    std::string origen;
    int fd;
  };
  std::vector<Abierta> abiertas;
  for (int h = 0; h < hosts; ++h)
    for (int i = 0; i < porHost; ++i) {
      const std::string origen = "127.0.4." + std::to_string(h + 1);
      abiertas.push_back({origen, bench_support::Conectar(port, origen, 2000)});
    }
  std::atomic<bool> stop{false};
  std::atomic<long> reabiertas{0};
  std::thread reabrir([&] {
    while (!stop) {
      for (Abierta& a : abiertas) {
        char c;
        const ssize_t r = a.fd < 0 ? 0 : ::recv(a.fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          if (a.fd >= 0) ::close(a.fd);
          a.fd = bench_support::Conectar(port, a.origen, 2000);
          ++reabiertas;
        }
      }
      for (int k = 0; k < 4 && !stop; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Tiempos t = LlamadasDeUnDispositivo(port, 50);
  stop = true;
  reabrir.join();
  for (const Abierta& a : abiertas)
    if (a.fd >= 0) ::close(a.fd);
  const double p99 = bench_support::Percentil(t.veces, 0.99);
  const double maximo = t.veces.empty() ? 0 : *std::max_element(t.veces.begin(), t.veces.end()) / 1000.0;
  const bool bien = p99 < 100 && t.fallidas == 0;
  std::printf("  device's OnLine on a new connection: p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%d of %zu not 200)"
              "   target p99 < 100 ms: %s\n",
              bench_support::Percentil(t.veces, 0.5), p99, maximo, t.fallidas, t.veces.size(), bien ? "met" : "NOT MET");
  std::printf("  %ld connections reopened after the server closed them\n", reabiertas.load());
  Imprimir("full table", pid, muestreo);
  // No call ended: nothing measured, which no p99 of 0 may pass for.
  if (t.veces.empty()) return NAN;
  return t.fallidas == 0 ? p99 : HUGE_VAL;
}

// `emisores` devices send kitchen orders back to back (a ticket of one line, parked with its
// kitchen send, again and again; prints that overlap wait for each other), while another device,
// idle otherwise, calls OnLine on a new connection every 20 ms. Its time is what a device waits
// behind calls that are not its own. Returns its p99 in ms (infinite when a call got no 200).
double Retenidos(uint16_t port, pid_t pid, int emisores, double seconds) {
  std::printf("held back: %d devices sending kitchen orders back to back, another device's OnLine timed\n", emisores);
  Muestreo muestreo(pid);
  std::atomic<bool> stop{false};
  std::atomic<long> enviadas{0}, fallidas{0};
  std::mutex mutex;
  bench_support::Fallos todos;
  std::vector<std::thread> hilos;
  for (int d = 0; d < emisores; ++d)
    hilos.emplace_back([&, d] {
      Device device(port, 700 + d);
      bench_support::Fallos fallos;
      struct Suma {
        std::mutex& m;
        bench_support::Fallos& todos;
        bench_support::Fallos& mias;
        ~Suma() {
          std::lock_guard lock(m);
          todos.Sumar(mias);
        }
      } suma{mutex, todos, fallos};
      if (!device.Login(fallos)) {
        ++fallidas;
        return;
      }
      const std::string hoy = bench_support::Hoy();
      for (long n = 0; !stop; ++n) {
        const std::string vacio = R"({"b":1,"c":1,"d":"001","e":1,"f":"0001","g":")" +
                                  std::string(bench_support::kMesas[d % 12]) + R"(","j":")" + hoy + R"(","k":")" + hoy +
                                  R"(","ID":"cocina-)" + std::to_string(d) + "-" + std::to_string(n) + R"(","D":[]})";
        rapidjson::Document r;
        const std::string linea = device.conexion().Post(
            "AddLineaTicket_v2", "[" + device.login() + "," + vacio + R"(,{"art":"CANA","uds":"1"},[],""])");
        r.Parse(linea.c_str());
        if (r.HasParseError() || !r.IsObject() || !r.HasMember("result") || !r["result"][0].IsObject()) {
          ++fallidas;
          const std::string motivo = bench_support::MotivoFallo("AddLineaTicket_v2", linea);
          fallos.Contar(motivo.empty() ? "AddLineaTicket_v2: no ticket in the reply" : motivo);
          if (fallos.Total() > 100) return;  // nothing to send: this device gives up
          continue;
        }
        std::string ticket = rest::ToJsonText(r["result"][0]);
        ticket.insert(ticket.size() - 1, R"(,"ap":"S")");
        const std::string reply = device.conexion().Post("EnviarComandaV5JSON", "[" + device.login() + "," + ticket + ",\"\"]");
        const std::string motivo = bench_support::MotivoFallo("EnviarComandaV5JSON", reply);
        if (motivo.empty()) {
          ++enviadas;
        } else {
          ++fallidas;
          fallos.Contar(motivo);
        }
      }
    });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the kitchen sends under way
  const auto fin = Clock::now() + std::chrono::duration<double>(std::max(5.0, seconds));
  Tiempos t = LlamadasMientras(port, [&] { return Clock::now() < fin; });
  stop = true;
  for (auto& h : hilos) h.join();
  const double p99 = bench_support::Percentil(t.veces, 0.99);
  const double maximo = t.veces.empty() ? 0 : *std::max_element(t.veces.begin(), t.veces.end()) / 1000.0;
  std::printf("  %ld kitchen orders sent (%ld failed)\n", enviadas.load(), fallidas.load());
  todos.Imprimir();
  std::printf("  held-back device's OnLine: p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%d of %zu not 200)"
              "   target p99 < 50 ms: %s\n",
              bench_support::Percentil(t.veces, 0.5), p99, maximo, t.fallidas, t.veces.size(),
              p99 < 50 && t.fallidas == 0 ? "met" : "NOT MET");
  Imprimir("held back", pid, muestreo);
  if (t.veces.empty()) return NAN;
  return t.fallidas == 0 ? p99 : HUGE_VAL;
}

// `lectores` logged-in devices read the stored ticket 1/900001 of 9,000 lines back to back, while
// another device calls OnLine on a new connection every 20 ms: what a call that needs no database
// waits while large documents are read.
// Device `n` logs in and reads the stored ticket of 9,000 lines back to back until `stop`.
void LeerGrandeHastaParar(uint16_t port, int n, const std::atomic<bool>& stop, std::atomic<long>& leidas,
                          std::atomic<long>& fallidas, std::chrono::seconds espera = std::chrono::seconds(30)) {
  Device device(port, n);
  device.conexion().Esperar(espera);
  bench_support::Fallos fallos;
  if (!device.Login(fallos)) {
    ++fallidas;
    return;
  }
  for (int i = 0; i < 100'000 && !stop; ++i) {
    const std::string r =
        device.conexion().Post("GetDocumento", "[" + device.login() + R"(,{"SERIE":1,"NUMERO":900001},""])");
    (r.find("\"D\":[") != std::string::npos ? leidas : fallidas)++;
  }
}

void Lecturas(uint16_t port, pid_t pid, int lectores, double seconds) {
  std::printf("reads: %d devices reading a ticket of 9,000 lines back to back, another device's OnLine timed\n",
              lectores);
  Muestreo muestreo(pid);
  std::atomic<bool> stop{false};
  std::atomic<long> leidas{0}, fallidas{0};
  std::vector<std::thread> hilos;
  for (int d = 0; d < lectores; ++d)
    hilos.emplace_back([&, d] { LeerGrandeHastaParar(port, 900 + d, stop, leidas, fallidas); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the reads under way
  const auto fin = Clock::now() + std::chrono::duration<double>(std::max(5.0, seconds));
  Tiempos t = LlamadasMientras(port, [&] { return Clock::now() < fin; });
  stop = true;
  for (auto& h : hilos) h.join();
  std::printf("  %ld documents read (%ld failed)\n", leidas.load(), fallidas.load());
  std::printf("  OnLine meanwhile: p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%d of %zu not 200)\n",
              bench_support::Percentil(t.veces, 0.5), bench_support::Percentil(t.veces, 0.99),
              t.veces.empty() ? 0 : *std::max_element(t.veces.begin(), t.veces.end()) / 1000.0, t.fallidas,
              t.veces.size());
  Imprimir("reads", pid, muestreo);
}

// A waiting crowd: `lectores` logged-in devices, each from an address of its own, reading the
// stored ticket of 9,000 lines back to back, beside `emisores` devices each sending a one-line copy
// of its own parked table of 9,000 lines, which the service reads whole under the ticket's turn
// before it answers. Every call beyond the memory budget waits for it, and none may keep a
// database attachment meanwhile. Returns the peak resident memory in MB.
double Esperas(uint16_t port, pid_t pid, int lectores, int emisores, double seconds) {
  std::printf("waiting: %d devices reading a ticket of 9,000 lines, %d devices sending one-line copies of their "
              "parked tables of 9,000 lines\n",
              lectores, emisores);
  std::fflush(stdout);
  // The senders' tables, parked before the measure starts.
  std::vector<std::unique_ptr<Device>> emisoras;
  std::vector<std::string> copias;
  std::atomic<int> aparcadas{0};
  {
    std::vector<std::thread> hilos;
    emisoras.resize(emisores);
    copias.resize(emisores);
    // One at a time: a park of 9,000 lines holds the series row until it commits, and parks of
    // that size at once wait out the row's queue.
    std::mutex uno;
    for (int i = 0; i < emisores; ++i)
      hilos.emplace_back([&, i] {
        // Devices of one waiter (every third device is ana's), each from an address of its own.
        emisoras[i] = std::make_unique<Device>(port, 1101 + 3 * i);
        Device& device = *emisoras[i];
        device.conexion().Esperar(std::chrono::minutes(10));
        bench_support::Fallos fallos;
        if (!device.Login(fallos)) return;
        const std::string hoy = bench_support::Hoy();
        // A table of its own (E01...), so that no sender parks over another waiter's table.
        const std::string mesa = std::string(i < 9 ? "E0" : "E") + std::to_string(i + 1);
        const std::string vacio = R"({"b":1,"c":1,"d":"001","e":1,"f":"0001","g":")" + mesa + R"(","j":")" + hoy +
                                  R"(","k":")" + hoy + R"(","ID":"espera-)" + std::to_string(i) + R"(","D":[]})";
        rapidjson::Document d;
        d.Parse(device.conexion().Post("AddLineaTicket_v2", "[" + device.login() + "," + vacio +
                                                                R"(,{"art":"CANA","uds":"1"},[],""])")
                    .c_str());
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("result") || !d["result"][0].HasMember("D")) return;
        copias[i] = rest::ToJsonText(d["result"][0]);
        std::string ticket = copias[i], lineas;
        for (int n = 0; n < 9000; ++n)
          (lineas += n ? "," : "") += R"({"a":"CANA","c":"Caña","e":2,"l":1,"m":2,"D":)" + std::to_string(n + 1) + "}";
        const size_t at = ticket.find("\"D\":[");
        const size_t fin = ticket.find(']', at);
        ticket.replace(at, fin - at + 1, "\"D\":[" + lineas + "]");
        std::lock_guard turno(uno);
        const std::string r = device.conexion().Post("AparcarTicketJSON", "[" + device.login() + "," + ticket + ",\"\"]");
        if (r.find(R"("result":[""])") != std::string::npos || r.find(R"(,""])") != std::string::npos) ++aparcadas;
      });
    for (auto& h : hilos) h.join();
  }
  const Memoria tras = Leer(pid);
  std::printf("  %d of %d tables of 9,000 lines parked; resident memory then %.1f MB (anonymous %.1f MB)\n",
              aparcadas.load(), emisores, tras.rss / 1024.0, tras.anon / 1024.0);
  std::fflush(stdout);
  Muestreo muestreo(pid);
  std::atomic<bool> stop{false};
  std::atomic<long> leidas{0}, fallidas{0}, envios{0};
  std::mutex mutex;
  std::map<std::string, int> respuestas;  // the senders' replies, by their error text
  std::vector<std::thread> hilos;
  for (int d = 0; d < lectores; ++d)
    hilos.emplace_back([&, d] {
      // Patient devices: a read waits for the memory the others hold, however long the queue.
      LeerGrandeHastaParar(port, 1200 + d, stop, leidas, fallidas, std::chrono::minutes(10));
    });
  for (int i = 0; i < emisores; ++i)
    hilos.emplace_back([&, i] {
      if (copias[i].empty()) return;
      Device& device = *emisoras[i];
      for (int n = 0; n < 100'000 && !stop; ++n) {
        const std::string r =
            device.conexion().Post("AparcarTicketJSON", "[" + device.login() + "," + copias[i] + ",\"\"]");
        ++envios;
        rapidjson::Document d;
        d.Parse(r.c_str());
        std::string error = "(no reply)";
        if (!d.HasParseError() && d.IsObject() && d.HasMember("result") && d["result"].IsArray() &&
            !d["result"].Empty() && d["result"][d["result"].Size() - 1].IsString())
          error = d["result"][d["result"].Size() - 1].GetString();
        std::lock_guard lock(mutex);
        ++respuestas[error.empty() ? "(no error)" : error.substr(0, 60)];
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(std::max(10.0, seconds)));
  stop = true;
  for (auto& h : hilos) h.join();
  std::printf("  %ld documents read (%ld failed), %ld copies sent; the senders' replies:", leidas.load(),
              fallidas.load(), envios.load());
  for (const auto& [texto, veces] : respuestas) std::printf(" %d x \"%s\"", veces, texto.c_str());
  std::printf("\n");
  return Imprimir("waiting", pid, muestreo).rss / 1024.0;
}

// Sends `body` to a method on a connection of its own; the reply's status (0: no reply).
int Enviar(uint16_t port, const std::string& origen, const std::string& metodo, const std::string& body) {
  ConexionBench c(port, origen);
  int status = 0;
  c.Exchange("POST", "/datasnap/rest/TMesavantServerMethods/" + metodo, body, status);
  return status;
}

// The highest resident memory of a process since the last reset, in kilobytes (VmHWM), and the
// reset (the kernel starts the figure again from the memory in use now).
long Pico(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
void ReiniciarPico(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// What one request alone costs the service while it is read, parsed and answered: the rise of
// its peak resident memory over what it held before.
double CosteDeUna(uint16_t port, pid_t pid, const std::string& origen, const std::string& metodo, const std::string& body) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ReiniciarPico(pid);
  const long antes = Leer(pid).rss;
  Enviar(port, origen, metodo, body);
  return static_cast<double>(Pico(pid) - antes) / 1024.0;
}

void Ataques(uint16_t port, pid_t pid) {
  {
    const std::string relleno(1024 * 1024 - 200, 'a');
    const std::string body = R"([{"FIELD_BD":1,"FIELD_LOGIN":"x","FIELD_PASS":")" + relleno + R"("},""])";
    double peor = 0;
    for (int i = 0; i < 3; ++i) peor = std::max(peor, CosteDeUna(port, pid, Origen(290 + i), "LoginJSON", body));
    std::printf("one anonymous login of 1 MB alone: peak resident memory +%.1f MB   target under 10 MB: %s\n", peor,
                peor < 10 ? "met" : "NOT MET");
  }
  std::printf("attack: 128 anonymous logins of 1 MB at once, three times\n");
  {
    Muestreo muestreo(pid);
    const std::string relleno(1024 * 1024 - 200, 'a');
    const std::string body = R"([{"FIELD_BD":1,"FIELD_LOGIN":"x","FIELD_PASS":")" + relleno + R"("},""])";
    std::atomic<int> porEstado[600] = {};
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
      std::vector<std::thread> hilos;
      for (int i = 0; i < 128; ++i)
        hilos.emplace_back([&, i] { ++porEstado[std::clamp(Enviar(port, Origen(300 + i), "LoginJSON", body), 0, 599)]; });
      for (auto& h : hilos) h.join();
    }
    std::printf("  replies:");
    for (int s = 0; s < 600; ++s)
      if (porEstado[s]) std::printf(" %d x %d", porEstado[s].load(), s);
    std::printf("\n");
    Imprimir("1 MB logins", pid, muestreo);
  }
  std::printf("attack: four tickets of 10,000 lines at once from logged-in devices, three times, while another "
              "device's OnLine is timed\n");
  {
    Muestreo muestreo(pid);
    // A call that needs no database, timed on a new connection while the large tickets are made.
    std::atomic<bool> hechos{false};
    Tiempos online;
    std::thread sonda([&] {
      online = LlamadasMientras(port, [&] { return !hechos; });
    });
    std::atomic<int> porEstado[600] = {};
    std::atomic<size_t> tamano{0};
    std::atomic<bool> solo{false};
    std::vector<std::thread> hilos;
    for (int i = 0; i < 4; ++i)
      hilos.emplace_back([&, i] {
        Device device(port, 500 + i);
        bench_support::Fallos fallos;
        if (!device.Login(fallos)) {
          solo = true;
          return;
        }
        // A ticket of one line, as the server answers it; then the same line 10,000 times.
        const std::string hoy = bench_support::Hoy();
        const std::string vacio = R"({"b":1,"c":1,"d":"001","e":1,"f":"0001","g":"M01","j":")" + hoy + R"(","k":")" +
                                  hoy + R"(","ID":"grande-)" + std::to_string(i) + R"(","D":[]})";
        rapidjson::Document d;
        d.Parse(device.conexion().Post("AddLineaTicket_v2", "[" + device.login() + "," + vacio +
                                                                R"(,{"art":"CANA","uds":"1"},[],""])")
                    .c_str());
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("result") || !d["result"][0].HasMember("D")) {
          solo = true;
          return;
        }
        std::string ticket = rest::ToJsonText(d["result"][0]);
        // Each line holds only what a line needs, so that the ticket fits in a body the server takes.
        std::string lineas;
        for (int n = 0; n < 10000; ++n)
          (lineas += n ? "," : "") += R"({"a":"CANA","c":"Caña","e":2,"l":1,"m":2,"D":)" + std::to_string(n + 1) + "}";
        const size_t at = ticket.find("\"D\":[");
        const size_t fin = ticket.find(']', at);
        ticket.replace(at, fin - at + 1, "\"D\":[" + lineas + "]");
        const std::string body = "[" + device.login() + "," + ticket + R"(,{"art":"CANA","uds":"1"},[],""])";
        tamano = body.size();
        if (i == 0) {
          // This one alone first, while the other three wait for it.
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          ReiniciarPico(pid);
          const long antes = Leer(pid).rss;
          int status = 0;
          device.conexion().Exchange("POST", "/datasnap/rest/TMesavantServerMethods/AddLineaTicket_v2", body, status);
          std::printf("  one ticket of 10,000 lines alone: peak resident memory +%.1f MB (reply %d)\n",
                      (Pico(pid) - antes) / 1024.0, status);
          std::fflush(stdout);
          solo = true;
        } else {
          while (!solo) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
          int status = 0;
          device.conexion().Exchange("POST", "/datasnap/rest/TMesavantServerMethods/AddLineaTicket_v2", body, status);
          ++porEstado[std::clamp(status, 0, 599)];
        }
      });
    for (auto& h : hilos) h.join();
    hechos = true;
    sonda.join();
    std::printf("  OnLine meanwhile: p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%d of %zu not 200)\n",
                bench_support::Percentil(online.veces, 0.5), bench_support::Percentil(online.veces, 0.99),
                online.veces.empty() ? 0 : *std::max_element(online.veces.begin(), online.veces.end()) / 1000.0,
                online.fallidas, online.veces.size());
    std::printf("  body %.2f MB; replies:", tamano.load() / 1048576.0);
    for (int s = 0; s < 600; ++s)
      if (porEstado[s]) std::printf(" %d x %d", porEstado[s].load(), s);
    std::printf("\n");
    Imprimir("10,000-line tickets", pid, muestreo);
  }
}

// The service program, started on the installation's folders; stopped with SIGTERM at the end.
class Servicio {
 public:
  Servicio(const fs::path& exe, const fs::path& raiz, const fs::path& salida) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setenv("MESAVANT_DATA_ROOT", raiz.c_str(), 1);
      ::unsetenv("INVOCATION_ID");
      const int fd = ::open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl(exe.c_str(), exe.c_str(), nullptr);
      _exit(127);
    }
  }
  ~Servicio() {
    if (pid_ <= 0 || !Vivo()) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && Vivo(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Vivo()) ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool Vivo() {
    if (salio_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) salio_ = true;
    return !salio_;
  }

 private:
  pid_t pid_ = -1;
  bool salio_ = false;
};

// Runs the database tool to its end: "create" or "run" on `database` with `scripts`.
bool Ejecutar(const char* tool, const char* verb, const std::string& database, const std::vector<std::string>& scripts) {
  std::vector<const char*> argv{tool, verb, database.c_str()};
  for (const std::string& s : scripts) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(tool, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A free port of 127.0.0.1 for the service.
uint16_t PuertoLibre() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::printf(
          "The service program under a restaurant's evening and under attack (see the head of "
          "bench/service_bench.cpp).\n\n"
          "Usage: service_bench [--seconds S (20)] [--devices N (200)] [--rate R (10)] [--idle N (1000)]\n"
          "                     [--memoria MB (the service's default)] [--threads T (the service's default)]\n"
          "                     [--phases paced,waking,idle,held,attack,reads,waiting (all but reads and waiting)]\n"
          "                     [--program another build of the service] [--help]\n");
      return 0;
    }
  double seconds = 20, rate = 10;
  int devices = 200, idle = 1000, memoria = 0, threads = 0;
  std::string phases = "paced,waking,idle,held,attack";
  std::string program = MESAVANT_SERVICE_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--devices")) devices = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rate")) rate = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--idle")) idle = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--memoria")) memoria = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--threads")) threads = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--phases")) phases = argv[i + 1];
    else if (!std::strcmp(argv[i], "--program")) program = argv[i + 1];
  }
  // The bench's own connections: the devices, the idle ones, the attackers.
  rlimit nofile{};
  ::getrlimit(RLIMIT_NOFILE, &nofile);
  nofile.rlim_cur = nofile.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &nofile);
  std::signal(SIGPIPE, SIG_IGN);

  // The demo restaurant, made by the database tool as scripts/demo makes it, so that no engine
  // of this process holds the files the service opens; served by the program itself.
  testing_support::TempFolder tmp;
  const fs::path carpeta = tmp.path(), db = carpeta / "db", datos = carpeta / "common" / "Pelkor" / "TPVBench";
  for (const fs::path& f : {db, datos, carpeta / "exe"}) fs::create_directories(f);
  const fs::path exe = carpeta / "exe" / "MesavantServerSvc";
  fs::copy_file(program, exe, fs::copy_options::overwrite_existing);
  std::ofstream(carpeta / "exe" / "Brisomel.exe") << "ProductName=Cartova TPV\nFileDescription=TPVBench\nProductVersion=9.1.0.0\n";
  std::ofstream(datos / "TPVBench.ini") << "[Sistema]\nIPServidor=0.0.0.0\nRutaBD=" << db.string() << "\n";
  const fs::path schema = MESAVANT_SCHEMA_DIR;
  auto scripts = [&](const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> list;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".sql" && e.path().filename().string().rfind(prefix, 0) == 0) list.push_back(e.path());
    std::sort(list.begin(), list.end());
    return list;
  };
  const std::string trabajo = (db / "CASA.FDB").string(), sistema = (db / "CARTOVA.SISTEMA.FDB").string();
  {
    std::ofstream(carpeta / "sistema.sql") << "INSERT INTO CONEXIONBD (ID, DESCRIPCION, IP, PORT, PATH, PREFIJOCFG, ORDEN) "
                                              "VALUES (1, 'Casa Demo', '0.0.0.0', 3050, '" << trabajo << "', 0, 1);\n";
    std::ofstream(carpeta / "turno.sql") << "INSERT INTO CAJATURNO (CAJA_, TURNO, FECHA_APERTURA, ALMACEN_, SERIE_, "
                                            "VENDEDOR_APERTURA) VALUES (1, 1, CURRENT_DATE, '001', 1, '0001');\n";
  }
  std::vector<std::string> w = scripts(schema / "working", ""), d = scripts(schema / "demo", "working");
  w.insert(w.end(), d.begin(), d.end());
  w.push_back((carpeta / "turno.sql").string());
  if (phases.find("reads") != std::string::npos || phases.find("waiting") != std::string::npos) {
    // A collected ticket of 9,000 lines for the reads.
    std::ofstream(carpeta / "grande.sql")
        << "INSERT INTO TICKET (TICKET_, SERIE_, CAJA_, TURNO, VENDEDOR_, LOCALIZADOR, FECHA_APERTURA, FECHACIERRE, "
           "IMPORTETOTAL, CLIENTE_) VALUES (900001, 1, 1, 1, '0001', 'M01', CURRENT_DATE, CURRENT_TIMESTAMP, 19800, 1);\n"
           "SET TERM ^ ;\n"
           "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN WHILE (N < 9000) DO BEGIN "
           "INSERT INTO LINEAVENTA (TICKET_, CAJA_, SERIE_, NUM_LIN, NUM_LIN_ART, VENDEDOR_, ARTICULO_, IVA_, CONCEPTO, "
           "CANTIDAD, PRECIO, BASE, IVA, CUANTIAIVA, HORA, COMENTARIO) "
           "SELECT 900001, 1, 1, :N, :N, '0001', ARTICULO_, IVA_, NOMBRE, 1, 2.2, 2, 10, 0.2, CURRENT_TIMESTAMP, "
           "'sin hielo, con limón' FROM ARTICULO WHERE ARTICULO_ = IIF(MOD(:N, 2) = 0, 'CANA', 'CAFE'); "
           "N = N + 1; END END^\n"
           "SET TERM ; ^\n";
    w.push_back((carpeta / "grande.sql").string());
  }
  if (phases.find("waiting") != std::string::npos) {
    // The waiting phase's senders' tables, E01 to E32.
    std::ofstream mesas(carpeta / "mesas_espera.sql");
    for (int i = 1; i <= 32; ++i)
      mesas << "INSERT INTO LOCALIZADOR (LOCALIZADOR_, TIPO, SALON, NCOMENSALES, PIXELS_LEFT, PIXELS_TOP, PIXELS_WIDTH, "
               "PIXELS_HEIGHT) VALUES ('E" << (i < 10 ? "0" : "") << i << "', 'MESA', 2, 4, 0, 0, 10, 10);\n";
    w.push_back((carpeta / "mesas_espera.sql").string());
  }
  std::vector<std::string> sy = scripts(schema / "system", "");
  sy.push_back((carpeta / "sistema.sql").string());
  if (!Ejecutar(MESAVANT_DB_TOOL, "create", trabajo, w) || !Ejecutar(MESAVANT_DB_TOOL, "create", sistema, sy)) {
    std::fprintf(stderr, "the demo databases could not be made\n");
    return 1;
  }
  const uint16_t port = PuertoLibre();
  {
    std::ofstream ini(datos / "KSRV.ini");
    ini << "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=" << port << "\n";
    if (memoria > 0) ini << "Memoria=" << memoria << "\n";
    if (threads > 0) ini << "HttpMaxThreads=" << threads << "\n";
    ini << "[Debug]\nRebootHoraStr=\n";
    // Prints go to files of a spool folder, rendered from the report files of the checkout.
    ini << "[Impresion]\nCarpetaFormatos=" << (schema.parent_path() / "reports").string()
        << "\nCarpetaSpool=" << (carpeta / "spool").string() << "\n";
  }
  Servicio servicio(exe, carpeta / "common", carpeta / "service.out");
  const pid_t pid = servicio.pid();
  bool listo = false;
  for (int i = 0; i < 300 && !listo && servicio.Vivo(); ++i) {
    int status = 0;
    ConexionBench c(port);
    c.Exchange("GET", "/datasnap/rest/TMesavantServerMethods/OnLine", "", status);
    listo = status == 200;
    if (!listo) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!listo) {
    std::ifstream salida(carpeta / "service.out");
    std::stringstream texto;
    texto << salida.rdbuf();
    std::fprintf(stderr, "the service did not start (%s):\n%s\n", servicio.Vivo() ? "running" : "ended",
                 texto.str().c_str());
    return 1;
  }
  std::printf("service pid %d on port %u: %d devices, %.0f s per phase\n", pid, port, devices, seconds);
  const Memoria inicio = Leer(pid);
  std::printf("  resident memory at start: %.1f MB (anonymous %.1f MB)\n", inicio.rss / 1024.0, inicio.anon / 1024.0);

  // Each target's measure; negative while its phase has not run.
  double pacedMb = -1, wakingMb = -1, tablaMs = -1, retenidoMs = -1;
  if (phases.find("paced") != std::string::npos) {
    std::printf("paced: %d devices offering %.0f roads/s\n", devices, rate);
    Muestreo muestreo(pid);
    Result r = bench_support::RunDevices(port, devices, seconds, rate);
    ImprimirLlamadas(r);
    pacedMb = Imprimir("paced", pid, muestreo).rss / 1024.0;
  }
  if (phases.find("waking") != std::string::npos) {
    std::printf("waking at once: %d devices back to back from the same moment\n", devices);
    Muestreo muestreo(pid);
    Result r = bench_support::RunDevices(port, devices, seconds, 0);
    ImprimirLlamadas(r);
    wakingMb = Imprimir("waking at once", pid, muestreo).rss / 1024.0;
  }
  if (phases.find("idle") != std::string::npos) {
    Ociosas(port, pid, idle, {"127.0.0.2"}, "idle from one host");
    std::vector<std::string> muchos;
    for (int h = 0; h < 100; ++h) muchos.push_back("127.0.3." + std::to_string(h + 1));
    Ociosas(port, pid, idle, muchos, "idle from many hosts");
    tablaMs = TablaLlena(port, pid, 65, 64);
  }
  if (phases.find("held") != std::string::npos) retenidoMs = Retenidos(port, pid, 16, seconds);
  if (phases.find("attack") != std::string::npos) Ataques(port, pid);
  if (phases.find("reads") != std::string::npos) Lecturas(port, pid, 16, seconds);
  // The watch's limit, with the margin a busy evening's own growth needs.
  const double limiteMb = (memoria > 0 ? memoria : 500) * 1000.0 / 1024.0, margenMb = limiteMb * 0.8;
  double esperaMb = -1;
  if (phases.find("waiting") != std::string::npos) esperaMb = Esperas(port, pid, 96, 32, seconds);

  const bool vivo = servicio.Vivo();
  std::ifstream log(datos / "Log" / "KSRV.log");
  std::stringstream texto;
  texto << log.rdbuf();
  const bool reinicio = texto.str().find("se reiniciar") != std::string::npos ||
                        texto.str().find("Liberando memoria") != std::string::npos;
  std::printf("service process %s; memory watch %s\n", vivo ? "still the same" : "ENDED (stopped or restarted)",
              reinicio ? "ASKED FOR A RESTART" : "quiet");

  // The last line: every target with what was measured for it; a phase not run is not measured
  // and does not count against the whole.
  auto medida = [](double v, const char* unidad) {
    char texto[48];
    if (std::isnan(v)) std::snprintf(texto, sizeof texto, "nothing measured");
    else if (v < 0) std::snprintf(texto, sizeof texto, "not measured");
    else if (std::isinf(v)) std::snprintf(texto, sizeof texto, "calls failed");
    else std::snprintf(texto, sizeof texto, "%.1f %s", v, unidad);
    return std::string(texto);
  };
  const bool met = pacedMb < 300 && wakingMb < 500 && tablaMs < 100 && retenidoMs < 50 && esperaMb < margenMb &&
                   vivo && !reinicio;
  const std::string objetivo = bench_support::Texto(
      "target: %d paced devices under 300 MB resident (%s), waking at once under 500 MB (%s), "
      "a device answered with p99 < 100 ms beside a full connection table (%s), held-back device's "
      "OnLine p99 < 50 ms (%s), 96 readers and 32 turn-holding senders of 9,000-line tickets under "
      "%.0f MB, the watch's limit less a fifth (%s), no restart (%s)",
      devices, medida(pacedMb, "MB").c_str(), medida(wakingMb, "MB").c_str(), medida(tablaMs, "ms").c_str(),
      medida(retenidoMs, "ms").c_str(), margenMb, medida(esperaMb, "MB").c_str(), vivo && !reinicio ? "none" : "restarted");
  const bool nada = std::isnan(pacedMb) || std::isnan(wakingMb) || std::isnan(tablaMs) || std::isnan(retenidoMs) ||
                    std::isnan(esperaMb);
  const int salida = bench_support::Veredicto(objetivo.c_str(), "", nada ? "a phase that ran measured nothing" : nullptr, met);
  return salida != 0 ? salida : met ? 0 : 1;
}
