#include "service/plazas_bd.h"

namespace {
// Places this thread holds (one at most, counted for the containers made inside it).
thread_local int tenidas = 0;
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

void TPlazasBD::Plaza::Devolver() { plazas_->Salir(); }

void TPlazasBD::Plaza::Retomar() { plazas_->Entrar(); }

void TPlazasBD::Entrar() {
  std::unique_lock lock(mutex_);
  ++esperando_;
  libre_.wait(lock, [&] { return ocupadas_ < plazas_; });
  --esperando_;
  ++ocupadas_;
}

void TPlazasBD::Salir() {
  {
    std::lock_guard lock(mutex_);
    --ocupadas_;
  }
  libre_.notify_one();
}

int TPlazasBD::ocupadas() const {
  std::lock_guard lock(mutex_);
  return ocupadas_;
}

int TPlazasBD::esperando() const {
  std::lock_guard lock(mutex_);
  return esperando_;
}
