#include "service/plazas_bd.h"

namespace {
// Places this thread holds (one at most, counted for the containers made inside it).
thread_local int tenidas = 0;
// The thread's place is given back for a while.
thread_local bool devuelta = false;
}  // namespace

TPlazasBD::Plaza::Plaza(TPlazasBD* plazas) {
  if (tenidas == 0) {
    plazas->Entrar();
    plazas_ = plazas;
  }
  ++tenidas;
  contada_ = true;
}

TPlazasBD::Plaza::~Plaza() {
  if (contada_) --tenidas;
  if (plazas_) plazas_->Salir();
}

bool TPlazasBD::Plaza::Sola() const { return plazas_ && tenidas == 1; }

void TPlazasBD::Plaza::Devolver() {
  plazas_->Salir();
  devuelta = true;
}

void TPlazasBD::Plaza::Retomar() {
  plazas_->Volver();
  devuelta = false;
}

TPlazasBD::Retenida::Retenida(TPlazasBD& plazas) {
  if (tenidas == 0 || devuelta) return;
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
  libre_.wait(lock, [&] { return ocupadas_ < plazas_ && volviendo_ == 0; });
  --esperando_;
  ++ocupadas_;
}

void TPlazasBD::Volver() {
  std::unique_lock lock(mutex_);
  ++esperando_;
  ++volviendo_;
  libre_.wait(lock, [&] { return ocupadas_ - retenidas_ < plazas_; });
  --esperando_;
  --volviendo_;
  ++ocupadas_;
  // New calls held back for this one may go on if a place is left.
  if (volviendo_ == 0 && ocupadas_ < plazas_) libre_.notify_all();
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
