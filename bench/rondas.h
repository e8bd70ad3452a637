// A path measured against its floor in rounds that take turns (floor, path, floor, path ...):
// whatever else loads the machine meanwhile weighs on both alike, and the median of the rounds'
// ratios, the path's cost over its floor's, is the figure a target is judged on. Every ratio target
// of the benchmarks is taken this way.
//
// Every benchmark ends with one line that judges its target (Veredicto): met or not met when it
// was judged on what was measured, and "nothing measured" (with a status other than 0) when a
// round measured nothing or none was made, which no figure of 0 may pass for a measured failure.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "linea_ordenes.h"

namespace bench_support {

// The median of `v` (of an even count, the higher of the middle two); 0 for none.
inline double Mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto medio = v.begin() + static_cast<long>(v.size() / 2);
  std::nth_element(v.begin(), medio, v.end());
  return *medio;
}

// Exit status of a benchmark whose target had nothing measured to be judged on.
inline constexpr int kNadaMedido = 3;

// printf's text of `formato` and what follows, for the figures of a verdict.
inline std::string Texto(const char* formato, ...) __attribute__((format(printf, 1, 2)));
inline std::string Texto(const char* formato, ...) {
  char texto[512];
  va_list args;
  va_start(args, formato);
  std::vsnprintf(texto, sizeof texto, formato, args);
  va_end(args);
  return texto;
}

// The benchmark's last line and its exit status. `sinMedida` null: the target is judged on what
// was measured, "<objetivo> (<figuras>): met" or "...: not met", and the status is Salida() (a
// target missed is a result). Otherwise it says why nothing was measured instead of a verdict:
// "<objetivo>: nothing measured (<sinMedida>)", and the status is Salida(kNadaMedido). Empty
// `figuras` leave their parentheses out.
inline int Veredicto(const char* objetivo, const std::string& figuras, const char* sinMedida, bool cumplido) {
  if (sinMedida) {
    std::printf("%s: nothing measured (%s)\n", objetivo, sinMedida);
    std::fflush(stdout);
    return Salida(kNadaMedido);
  }
  if (figuras.empty())
    std::printf("%s: %s\n", objetivo, cumplido ? "met" : "not met");
  else
    std::printf("%s (%s): %s\n", objetivo, figuras.c_str(), cumplido ? "met" : "not met");
  std::fflush(stdout);
  return Salida();
}

class Rondas {
 public:
  // One round: `suelo` measured, then `camino`; each returns its cost, a time or anything else that
  // grows as the work slows (the inverse of a rate). False, with nothing recorded, when the
  // benchmark was stopped before or during the round or a measure failed (a cost that is not above
  // 0: the measure says why itself).
  template <class Suelo, class Camino>
  bool Ronda(Suelo&& suelo, Camino&& camino) {
    if (Parado()) return false;
    const double s = suelo();
    if (Parado()) return false;
    if (!(s > 0)) return Vacia();
    const double c = camino();
    if (Parado()) return false;
    if (!(c > 0)) return Vacia();
    suelos_.push_back(s);
    caminos_.push_back(c);
    return true;
  }

  // `rondas` rounds (at least one), fewer when the benchmark is stopped or a measure fails; false
  // then.
  template <class Suelo, class Camino>
  bool Medir(int rondas, Suelo&& suelo, Camino&& camino) {
    for (int i = 0; i < std::max(1, rondas); ++i)
      if (!Ronda(suelo, camino)) return false;
    return true;
  }

  // The rounds recorded.
  int Hechas() const { return static_cast<int>(suelos_.size()); }
  // Why these rounds give nothing to judge a target on (for Veredicto), null when they do: a round
  // in which a measure gave nothing, or no round made.
  const char* SinMedida() const {
    if (vacia_) return "a round measured nothing";
    if (Hechas() == 0) return Parado() ? "stopped before a round ended" : "no round was made";
    return nullptr;
  }
  // The verdict on these rounds (Veredicto), for a target `cumplido` judged on them.
  int Veredicto(const char* objetivo, const std::string& figuras, bool cumplido) const {
    return bench_support::Veredicto(objetivo, figuras, SinMedida(), cumplido);
  }
  // The rounds' costs, in their order.
  const std::vector<double>& Suelos() const { return suelos_; }
  const std::vector<double>& Caminos() const { return caminos_; }
  // The rounds' ratios, path over floor, in their order.
  std::vector<double> Ratios() const {
    std::vector<double> r;
    for (size_t i = 0; i < suelos_.size(); ++i) r.push_back(caminos_[i] / suelos_[i]);
    return r;
  }
  // The median ratio, on which the target is judged; 0 before any round.
  double Ratio() const { return Mediana(Ratios()); }
  // The median costs, to show beside it.
  double Suelo() const { return Mediana(suelos_); }
  double Camino() const { return Mediana(caminos_); }

  // One line: each round's ratio in its order and their median, after `que`.
  void Imprimir(const char* que) const {
    std::string lista;
    char texto[32];
    for (double r : Ratios()) {
      std::snprintf(texto, sizeof texto, " %.2fx", r);
      lista += texto;
    }
    std::printf("%s, floor and path in turns, %d rounds:%s; median %.2fx\n", que, Hechas(), lista.c_str(), Ratio());
  }

 private:
  bool Vacia() {
    vacia_ = true;
    return false;
  }

  std::vector<double> suelos_, caminos_;
  bool vacia_ = false;  // a round's measure gave nothing
};

}  // namespace bench_support
