#include "service/freno_login.h"

#include <algorithm>

FrenoLogin::FrenoLogin() : FrenoLogin(Ajustes{}) {}

FrenoLogin::FrenoLogin(Ajustes ajustes) : ajustes_(std::move(ajustes)) {}

FrenoLogin::Clock::time_point FrenoLogin::Ahora() const { return ajustes_.reloj ? ajustes_.reloj() : Clock::now(); }

std::string FrenoLogin::Clave(const std::string& direccion, const std::string& login) {
  return direccion + '\n' + login;
}

FrenoLogin::Veredicto FrenoLogin::Consultar(const std::string& direccion, const std::string& login) {
  std::lock_guard lock(mutex_);
  auto it = indice_.find(Clave(direccion, login));
  if (it == indice_.end()) return Veredicto::Permitido;
  Entrada& e = *it->second;
  if (Ahora() >= e.noAntesDe) {
    if (e.bloqueada) {
      // The lock has run out: the pair starts over.
      orden_.erase(it->second);
      indice_.erase(it);
    }
    return Veredicto::Permitido;
  }
  return e.bloqueada ? Veredicto::Bloqueado : Veredicto::Espera;
}

bool FrenoLogin::Fallo(const std::string& direccion, const std::string& login) {
  const std::string clave = Clave(direccion, login);
  std::lock_guard lock(mutex_);
  const Clock::time_point ahora = Ahora();
  auto it = indice_.find(clave);
  if (it == indice_.end()) {
    if (indice_.size() >= ajustes_.maxEntradas && !orden_.empty()) {
      indice_.erase(orden_.back().clave);
      orden_.pop_back();
    }
    orden_.push_front(Entrada{clave, 0, ahora, false});
    it = indice_.emplace(clave, orden_.begin()).first;
  } else {
    orden_.splice(orden_.begin(), orden_, it->second);
  }
  Entrada& e = *it->second;
  if (e.bloqueada) return false;
  ++e.fallos;
  if (e.fallos >= ajustes_.fallosBloqueo) {
    e.bloqueada = true;
    e.noAntesDe = ahora + ajustes_.bloqueo;
    return true;
  }
  if (e.fallos >= ajustes_.fallosLibres) {
    auto espera = ajustes_.primeraEspera;
    for (int i = ajustes_.fallosLibres; i < e.fallos && espera < ajustes_.esperaMaxima; ++i) espera *= 2;
    e.noAntesDe = ahora + std::min(espera, ajustes_.esperaMaxima);
  }
  return false;
}

void FrenoLogin::Exito(const std::string& direccion, const std::string& login) {
  std::lock_guard lock(mutex_);
  auto it = indice_.find(Clave(direccion, login));
  if (it == indice_.end()) return;
  orden_.erase(it->second);
  indice_.erase(it);
}

size_t FrenoLogin::size() const {
  std::lock_guard lock(mutex_);
  return indice_.size();
}
