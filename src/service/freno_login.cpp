/*
 * Slows and locks repeated login failures, per address-and-login pair and per address. Consultar
 * is asked before the credentials are checked, and Fallo or Exito then reports the outcome. Each
 * pair is a node of orden_, found through indice_ and counted in direcciones_, so the three change
 * together under mutex_. No timer clears old state: an expired lock goes when a later call meets
 * it.
 */
#include "service/freno_login.h"

#include <algorithm>

FrenoLogin::FrenoLogin() : FrenoLogin(Ajustes{}) {}

FrenoLogin::FrenoLogin(Ajustes ajustes) : ajustes_(std::move(ajustes)) {}

FrenoLogin::Clock::time_point FrenoLogin::Ahora() const { return ajustes_.reloj ? ajustes_.reloj() : Clock::now(); }

std::string FrenoLogin::Clave(const std::string& direccion, const std::string& login) {
  return direccion + '\n' + login;
}

bool FrenoLogin::DireccionBloqueada(const std::string& direccion, Clock::time_point ahora) {
  auto it = direcciones_.find(direccion);
  if (it == direcciones_.end()) return false;
  if (ahora < it->second.bloqueadaHasta) return true;
  // A record that still counts pairs stays, because Quitar lowers that count later.
  if (it->second.pares == 0) direcciones_.erase(it);
  return false;
}

void FrenoLogin::Quitar(std::list<Entrada>::iterator it) {
  auto d = direcciones_.find(it->direccion);
  // The record outlives its last pair while the address lock runs; otherwise the lock would end
  // early.
  if (d != direcciones_.end() && --d->second.pares == 0 && Ahora() >= d->second.bloqueadaHasta) direcciones_.erase(d);
  // The key is read from the list node, so the index entry goes before the node.
  indice_.erase(it->clave);
  orden_.erase(it);
}

bool FrenoLogin::HacerSitio(Clock::time_point ahora) {
  auto esperando = orden_.end();
  for (auto it = orden_.end(); it != orden_.begin();) {
    --it;
    if (ahora >= it->noAntesDe) {
      // Nothing under way: only its count of failures goes.
      Quitar(it);
      return true;
    }
    // The walk starts at the oldest failure, so the first waiting pair met is the one to give up
    // if no idle pair turns up.
    if (!it->bloqueada && esperando == orden_.end()) esperando = it;
  }
  if (esperando == orden_.end()) return false;
  Quitar(esperando);
  return true;
}

FrenoLogin::Veredicto FrenoLogin::Consultar(const std::string& direccion, const std::string& login) {
  std::lock_guard lock(mutex_);
  const Clock::time_point ahora = Ahora();
  if (DireccionBloqueada(direccion, ahora)) return Veredicto::Bloqueado;
  auto it = indice_.find(Clave(direccion, login));
  if (it == indice_.end()) return Veredicto::Permitido;
  Entrada& e = *it->second;
  if (ahora >= e.noAntesDe) {
    // The lock has run out: the pair starts over.
    if (e.bloqueada) Quitar(it->second);
    return Veredicto::Permitido;
  }
  return e.bloqueada ? Veredicto::Bloqueado : Veredicto::Espera;
}

bool FrenoLogin::Fallo(const std::string& direccion, const std::string& login) {
  const std::string clave = Clave(direccion, login);
  std::lock_guard lock(mutex_);
  const Clock::time_point ahora = Ahora();
  if (DireccionBloqueada(direccion, ahora)) return false;
  auto it = indice_.find(clave);
  if (it == indice_.end()) {
    auto d = direcciones_.find(direccion);
    if (d != direcciones_.end() && d->second.pares >= ajustes_.maxLoginsPorDireccion) {
      // Yet another login from this device: it is guessing logins. The device is locked whole.
      d->second.bloqueadaHasta = ahora + ajustes_.bloqueo;
      return true;
    }
    if (indice_.size() >= ajustes_.maxEntradas && !HacerSitio(ahora)) return false;
    if (d == direcciones_.end()) {
      if (direcciones_.size() >= ajustes_.maxEntradas) {
        std::erase_if(direcciones_, [&](const auto& x) { return x.second.pares == 0 && ahora >= x.second.bloqueadaHasta; });
        if (direcciones_.size() >= ajustes_.maxEntradas) return false;
      }
      d = direcciones_.emplace(direccion, Direccion{}).first;
    }
    ++d->second.pares;
    orden_.push_front(Entrada{clave, direccion, 0, ahora, false});
    it = indice_.emplace(clave, orden_.begin()).first;
  } else {
    // Splicing moves the node without copying it, so the iterator held in indice_ stays valid.
    orden_.splice(orden_.begin(), orden_, it->second);
  }
  Entrada& e = *it->second;
  // Failures during a lock do not prolong it; Consultar drops the pair once the lock has run out.
  if (e.bloqueada) return false;
  ++e.fallos;
  if (e.fallos >= ajustes_.fallosBloqueo) {
    e.bloqueada = true;
    e.noAntesDe = ahora + ajustes_.bloqueo;
    return true;
  }
  if (e.fallos >= ajustes_.fallosLibres) {
    // With the defaults, failure 3 waits 1 s, failure 4 waits 2 s and failure 8 waits 32 s;
    // failure 9 doubles to 64 s and is cut to 60 s.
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
  Quitar(it->second);
}

size_t FrenoLogin::size() const {
  std::lock_guard lock(mutex_);
  return indice_.size();
}

size_t FrenoLogin::direcciones() const {
  std::lock_guard lock(mutex_);
  return direcciones_.size();
}
