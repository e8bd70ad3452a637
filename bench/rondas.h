// A path measured against its floor in rounds that take turns (floor, path, floor, path ...):
// whatever else loads the machine meanwhile weighs on both alike, and the median of the rounds'
// ratios, the path's cost over its floor's, is the figure a target is judged on. Every ratio target
// of the benchmarks is taken this way.
#pragma once

#include <algorithm>
#include <cmath>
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
    if (Parado() || !(s > 0)) return false;
    const double c = camino();
    if (Parado() || !(c > 0)) return false;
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
  std::vector<double> suelos_, caminos_;
};

}  // namespace bench_support
