// A waiter's device on the road of a table's ticket, as the load benchmarks drive it: it logs in,
// adds five lines to a new ticket, parks it with a kitchen send, finds it among the parked
// tickets, takes it back and collects it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <rapidjson/document.h>

#include "conexion_bench.h"
#include "platform/date_time.h"
#include "support/camino_ticket.h"
#include "platform/rest/json_text.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace bench_support {

// The road's calls and articles, and its requests, are the tests' (camino_ticket).
inline const auto& kCalls = camino_ticket::kLlamadas;
constexpr int kNumCalls = 5;
inline const auto& kArticulos = camino_ticket::kArticulos;
inline const char* const kMesas[] = {"M01", "M02", "M03", "M04", "M05", "M06", "M07", "M09", "M10", "M11", "M12", "M13"};
inline const char* const kUsers[][2] = {{"ana", "ana1"}, {"luis", "luis2"}, {"marta", "marta3"}};

inline std::string Hoy() { return camino_ticket::Hoy(); }

// A ticket GUID of its own: `prefijo`, this process and its start, and a count over every ticket
// the process makes, so that no ticket of one run (the warm-up's, left parked) shares its GUID
// with a ticket of a later run.
inline std::string NuevoGuid(const std::string& prefijo) {
  static std::atomic<long> cuenta{0};
  static const std::string proceso =
      std::to_string(::getpid()) + "-" +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  return prefijo + "-" + proceso + "-" + std::to_string(++cuenta);
}

// One device: a keep-alive connection and its HTTP session.
class Device {
 public:
  // From a loopback address of its own.
  Device(uint16_t port, int n)
      : conexion_(port, Origen(n)), n_(n), id_("dev" + std::to_string(n)), user_(kUsers[n % 3]) {
    login_ = R"({"FIELD_BD":1,"FIELD_LOGIN":")" + std::string(user_[0]) + R"(","FIELD_PASS":")" + user_[1] +
             R"(","id":")" + id_ + R"("})";
  }

  ConexionBench& conexion() { return conexion_; }
  // The login object every call of the device carries.
  const std::string& login() const { return login_; }

  // False, with the reason counted in `fallos`, when the login failed.
  bool Login(Fallos& fallos) {
    const std::string body = conexion_.Post("LoginJSON", "[" + login_ + ",\"\"]");
    if (body.find(R"({"result":[true,)") == 0) return true;
    const std::string motivo = MotivoFallo("LoginJSON", body);
    fallos.Contar(motivo.empty() ? "LoginJSON: refused" : motivo);
    return false;
  }

  // Runs the road once, adding each call's time in microseconds to `r`; false, with the reason
  // counted, when a call failed. A stop leaves the road between two calls (false, nothing counted)
  // until the ticket is parked with its kitchen send; from then on the device takes it back and
  // collects it before it stops, as a waiter does not walk away from a table, so that no run
  // leaves parked tickets behind for the parked lists of the later runs to carry. A stop of the
  // benchmark itself (Parado) leaves at once.
  bool Road(Result& r, const std::atomic<bool>& stop) {
    std::vector<std::vector<double>>& times = r.times;
    const std::string guid = NuevoGuid(id_);
    std::string ticket = camino_ticket::TicketNuevo(kMesas[n_ % 12], guid);
    rapidjson::Document reply;
    bool enMesa = false;  // parked: the road is finished even after a stop
    auto call = [&](int c, const std::string& args) {
      if (enMesa ? Parado() : stop.load(std::memory_order_relaxed)) return false;
      const auto start = std::chrono::steady_clock::now();
      const std::string body = conexion_.Post(kCalls[c], "[" + login_ + "," + args + "]");
      const auto end = std::chrono::steady_clock::now();
      if (r.Dentro(end)) {
        times[c].push_back(std::chrono::duration<double, std::micro>(end - start).count());
        ++r.llamadas;
      }
      // Every call of the road answers with an empty error text last.
      const std::string motivo = MotivoFallo(kCalls[c], body);
      if (!motivo.empty()) {
        r.fallos.Contar(motivo);
        return false;
      }
      reply.Parse(body.c_str());
      return true;
    };
    for (const char* articulo : kArticulos) {
      if (!call(0, camino_ticket::AnadirLinea(ticket, articulo))) return false;
      ticket = rest::ToJsonText(reply["result"][0]);
    }
    // Parked with its kitchen order.
    if (!call(1, camino_ticket::EnviarYAparcar(ticket))) return false;
    enMesa = true;
    if (!call(2, camino_ticket::ListaAparcados())) return false;
    int numero = 0, serie = 0;
    for (const auto& t : reply["result"][0].GetArray())
      if (t.HasMember("ID") && guid == t["ID"].GetString()) {
        numero = t["a"].GetInt();
        serie = t["c"].GetInt();
      }
    if (numero == 0) {
      r.fallos.Contar("GetTicketsAparcadosJSON: the ticket just parked is not listed");
      return false;
    }
    if (!call(3, camino_ticket::Recuperar(serie, numero))) return false;
    if (!call(4, camino_ticket::CobrarEnEfectivo(reply["result"][0]))) return false;
    if (std::strchr(rest::ToJsonText(reply["result"][0]).c_str(), '/') != nullptr) return true;
    r.fallos.Contar("CobrarTicketJSON: no series/number of a ticket made");
    return false;
  }

 private:
  bench_support::ConexionBench conexion_;
  int n_;
  std::string id_;
  const char* const* user_;
  std::string login_;
};

// The work of device `d` of `devices`: it logs in once and runs the road until stopped, back to
// back, or offering `rate` roads a second among them all when it is above 0. A road counts where
// it ends inside the run's measuring window (a run without one measures everything).
inline auto Conductor(uint16_t port, int devices, double rate) {
  return [=](int d, Result& r, std::atomic<bool>& stop) {
    Device device(port, d);
    if (!device.Login(r.fallos)) {
      ++r.failed;
      return;
    }
    Ritmo ritmo(rate, devices, d);
    while (ritmo.Esperar(stop)) {
      if (device.Road(r, stop)) {
        if (r.Dentro()) ++r.roads;
      } else if (!stop.load(std::memory_order_relaxed)) {
        ++r.failed;
      }
    }
  };
}

// `devices` devices, each logged in once, running the road for `seconds`: back to back, or
// offering `rate` roads a second among them all when it is above 0.
inline Result RunDevices(uint16_t port, int devices, double seconds, double rate = 0) {
  return Run(kNumCalls, devices, seconds, Conductor(port, devices, rate));
}

// The same with a warm-up first, the devices starting one after another over it (see
// RunVentana): only the calls and roads that end in the measured `seconds` count.
inline Result RunDevices(uint16_t port, int devices, double warmup, double seconds, double rate) {
  return RunVentana(kNumCalls, devices, warmup, seconds, Conductor(port, devices, rate));
}

// The calls of one road.
constexpr int kLlamadasPorRoad = 9;

// A run's kitchen sends with those held back behind another print set aside. A kitchen send that
// finds another print under way waits about a second by design (99 pauses of 10 ms) before it
// prints; the service counts those sends (`esperaron`), and a send that took less than such a wait
// was not one of them. Of the sends (`envios`, in microseconds) that took at least that long, as
// many as the service counted are set aside, the longest first (some of those it counted may have
// ended outside the run's window).
struct EnviosSinEsperas {
  long largos = 0;            // sends that took at least such a wait
  size_t apartados = 0;       // of them, set aside
  std::vector<double> resto;  // the other sends' times
};
inline EnviosSinEsperas SinEsperasDeImpresion(std::vector<double> envios, long esperaron) {
  constexpr double kEsperaMinimaUs = 99 * 10 * 1000.0;
  EnviosSinEsperas e;
  std::sort(envios.begin(), envios.end());
  e.largos = std::count_if(envios.begin(), envios.end(), [](double us) { return us >= kEsperaMinimaUs; });
  e.apartados = static_cast<size_t>(std::min(e.largos, std::max(0L, esperaron)));
  e.resto.assign(envios.begin(), envios.end() - static_cast<long>(e.apartados));
  return e;
}

}  // namespace bench_support
