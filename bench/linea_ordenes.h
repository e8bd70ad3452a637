// What every benchmark shares on its command line and with whoever runs it: named options
// (--name value) with their defaults, --help, and a refusal of anything else; and a stop on
// SIGTERM or SIGINT that ends the measuring at once (the results so far are printed) while a
// second signal ends the program outright.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench_support {

namespace detail {
inline std::atomic<int>& SenalRecibida() {
  static std::atomic<int> senal{0};
  return senal;
}
}  // namespace detail

// Blocks SIGTERM and SIGINT in every thread made from here on and has one thread wait for them:
// no library's own handler (the database engine installs some) can delay the stop. Call first
// thing in main, before any other thread exists.
inline void AtenderParada() {
  static sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);
  std::thread([] {
    for (;;) {
      int senal = 0;
      if (sigwait(&senales, &senal) != 0) continue;
      if (detail::SenalRecibida().exchange(senal) != 0) _exit(128 + senal);
      std::fprintf(stderr, "\n%s: stopping; the results so far follow (a second signal ends at once)\n",
                   strsignal(senal));
    }
  }).detach();
}

// Whether a stop was asked for.
inline bool Parado() { return detail::SenalRecibida().load(std::memory_order_relaxed) != 0; }
// The program's exit status: 128 + the signal after a stop, else `normal`.
inline int Salida(int normal = 0) { return Parado() ? 128 + detail::SenalRecibida().load() : normal; }

// Waits `segundos`; false when a stop came first.
inline bool Esperar(double segundos) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point fin =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(segundos));
  for (Clock::time_point ahora = Clock::now(); ahora < fin; ahora = Clock::now()) {
    if (Parado()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(fin - ahora, std::chrono::milliseconds(50)));
  }
  return !Parado();
}

// The named options of one benchmark. Each option is "--name value"; "--help" prints the usage
// and ends with status 0; an unknown option, a missing value or a value of the wrong kind is
// refused with the usage and status 2.
class LineaOrdenes {
 public:
  explicit LineaOrdenes(std::string resumen) : resumen_(std::move(resumen)) {}

  LineaOrdenes& Numero(const char* nombre, double& valor, const char* ayuda) {
    return Opcion(nombre, ayuda, FormatoNumero(valor), "", [&valor](const char* texto) {
      char* fin = nullptr;
      const double v = std::strtod(texto, &fin);
      if (fin == texto || *fin != '\0' || !(v >= 0)) return false;
      valor = v;
      return true;
    });
  }
  LineaOrdenes& Entero(const char* nombre, int& valor, const char* ayuda) {
    return Opcion(nombre, ayuda, std::to_string(valor), "", [&valor](const char* texto) {
      char* fin = nullptr;
      const long v = std::strtol(texto, &fin, 10);
      if (fin == texto || *fin != '\0' || v < 0 || v > 1000000) return false;
      valor = static_cast<int>(v);
      return true;
    });
  }
  // An option that takes one of `valores` ("on"/"off"); `valor` becomes its index.
  LineaOrdenes& Eleccion(const char* nombre, std::vector<std::string> valores, int& valor, const char* ayuda) {
    const std::string defecto = valores.at(static_cast<size_t>(valor));
    std::string forma;
    for (const std::string& v : valores) forma += (forma.empty() ? "" : "|") + v;
    return Opcion(nombre, ayuda, defecto, forma, [valores, &valor](const char* texto) {
      const auto i = std::find(valores.begin(), valores.end(), texto);
      if (i == valores.end()) return false;
      valor = static_cast<int>(i - valores.begin());
      return true;
    });
  }

  void Leer(int argc, char** argv) {
    programa_ = argc > 0 ? argv[0] : "bench";
    if (const char* barra = std::strrchr(programa_.c_str(), '/')) programa_ = barra + 1;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--help" || arg == "-h") {
        std::printf("%s", Uso().c_str());
        std::exit(0);
      }
      const auto o = std::find_if(opciones_.begin(), opciones_.end(), [&](const Def& d) { return d.nombre == arg; });
      if (o == opciones_.end()) Rechazar("unknown option " + arg);
      if (i + 1 >= argc) Rechazar(arg + " needs a value");
      if (!o->leer(argv[i + 1])) Rechazar("'" + std::string(argv[i + 1]) + "' is not a value of " + arg);
      ++i;
    }
  }

  std::string Uso() const {
    std::string uso = resumen_ + "\n\nUsage: " + programa_ + " [options]\n";
    for (const Def& d : opciones_) {
      std::string izquierda = "  " + d.nombre + " " + d.valor;
      izquierda.resize(std::max<size_t>(izquierda.size() + 1, 28), ' ');
      uso += izquierda + d.ayuda + " (" + d.defecto + ")\n";
    }
    uso += "  --help                    this text\n";
    uso += "SIGTERM or Ctrl-C stops the measuring and prints what was measured so far.\n";
    return uso;
  }

 private:
  struct Def {
    std::string nombre, valor, ayuda, defecto;
    std::function<bool(const char*)> leer;
  };

  static std::string FormatoNumero(double v) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%g", v);
    return texto;
  }

  // `forma`: how the value is written in the usage; empty: the option's name in capitals.
  LineaOrdenes& Opcion(const char* nombre, const char* ayuda, std::string defecto, std::string forma,
                       std::function<bool(const char*)> leer) {
    std::string valor = forma.empty() ? std::string(nombre) : forma;
    if (forma.empty()) {
      valor = valor.substr(valor.find_first_not_of('-'));
      std::transform(valor.begin(), valor.end(), valor.begin(), [](unsigned char c) { return std::toupper(c); });
    }
    opciones_.push_back({nombre, valor, ayuda, std::move(defecto), std::move(leer)});
    return *this;
  }

  [[noreturn]] void Rechazar(const std::string& motivo) const {
    std::fprintf(stderr, "%s: %s\n\n%s", programa_.c_str(), motivo.c_str(), Uso().c_str());
    std::exit(2);
  }

  std::string resumen_;
  std::string programa_ = "bench";
  std::vector<Def> opciones_;
};

// Failed calls counted by their reason, so that a run with failures says why.
class Fallos {
 public:
  void Contar(const std::string& motivo, long n = 1) { motivos_[motivo] += n; }
  void Sumar(const Fallos& otros) {
    for (const auto& [motivo, n] : otros.motivos_) motivos_[motivo] += n;
  }
  long Total() const {
    long total = 0;
    for (const auto& [motivo, n] : motivos_) total += n;
    return total;
  }
  // One line per reason, most frequent first.
  void Imprimir(const char* sangria = "  ") const {
    std::vector<std::pair<long, std::string>> lista;
    for (const auto& [motivo, n] : motivos_) lista.emplace_back(n, motivo);
    std::sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, motivo] : lista) std::printf("%sfailed %ld x: %s\n", sangria, n, motivo.c_str());
  }

 private:
  std::map<std::string, long> motivos_;
};

}  // namespace bench_support
