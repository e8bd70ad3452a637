#include "service/plazas_bd.h"

namespace {
// Places this thread holds (one at most, counted for the containers made inside it).
thread_local int tenidas = 0;
// The one that took this thread's place.
thread_local const TPlazasBD::Plaza* propia = nullptr;
}  // namespace

TPlazasBD::Plaza::Plaza(TPlazasBD* plazas) {
  if (tenidas == 0) {
    plazas->Entrar();
    plazas_ = plazas;
    propia = this;
  }
  ++tenidas;
  contada_ = true;
}

TPlazasBD::Plaza::Plaza(Plaza&& other) noexcept
    : plazas_(other.plazas_), contada_(other.contada_), devuelta_(other.devuelta_) {
  if (propia == &other) propia = this;
  other.plazas_ = nullptr;
  other.contada_ = false;
}

TPlazasBD::Plaza::~Plaza() {
  if (propia == this) propia = nullptr;
  if (contada_) --tenidas;
  if (plazas_ && !devuelta_) plazas_->Salir();
}

bool TPlazasBD::Plaza::Sola() const { return plazas_ && tenidas == 1; }

void TPlazasBD::Plaza::Devolver() {
  plazas_->Salir();
  devuelta_ = true;
}

void TPlazasBD::Plaza::Retomar() {
  plazas_->Volver();
  devuelta_ = false;
}

TPlazasBD::Retenida::Retenida(TPlazasBD& plazas) {
  if (!propia || propia->plazas_ != &plazas || propia->devuelta_) return;
  {
    std::lock_guard lock(plazas.mutex_);
    ++plazas.retenidas_;
  }
  plazas.libre_.notify_all();
  plazas_ = &plazas;
}

TPlazasBD::Retenida::~Retenida() {
  if (!plazas_) return;
  std::lock_guard lock(plazas_->mutex_);
  --plazas_->retenidas_;
}

void TPlazasBD::Entrar() {
  std::unique_lock lock(mutex_);
  ++esperando_;
  libre_.wait(lock, [&] { return HayLibre() && volviendo_ == 0; });
  --esperando_;
  ++ocupadas_;
}

void TPlazasBD::Volver() {
  std::unique_lock lock(mutex_);
  ++esperando_;
  ++volviendo_;
  libre_.wait(lock, [&] { return HayLibre(); });
  --esperando_;
  --volviendo_;
  ++ocupadas_;
  // New calls held back for this one may go on if a place is left.
  if (volviendo_ == 0 && HayLibre()) libre_.notify_all();
}

void TPlazasBD::Salir() {
  {
    std::lock_guard lock(mutex_);
    --ocupadas_;
  }
  // Calls coming back and new ones wait for different things: all of them look again.
  libre_.notify_all();
}

int TPlazasBD::ocupadas() const {
  std::lock_guard lock(mutex_);
  return ocupadas_;
}

int TPlazasBD::esperando() const {
  std::lock_guard lock(mutex_);
  return esperando_;
}

int TPlazasBD::retenidas() const {
  std::lock_guard lock(mutex_);
  return retenidas_;
}
