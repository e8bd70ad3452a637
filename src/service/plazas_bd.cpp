#include "service/plazas_bd.h"

#include <algorithm>
#include <chrono>

#include "platform/caller_watch.h"

namespace {
// Places this thread holds (one at most, counted for the containers made inside it).
thread_local int tenidas = 0;
// The one that took this thread's place.
thread_local const TPlazasBD::Plaza* propia = nullptr;
// The thread's calls are light reads (LecturaLigera).
thread_local bool lecturaLigera = false;
}  // namespace

TPlazasBD::LecturaLigera::LecturaLigera(bool ligera) : antes_(lecturaLigera) { lecturaLigera = ligera; }

TPlazasBD::LecturaLigera::~LecturaLigera() { lecturaLigera = antes_; }

TPlazasBD::Plaza::Plaza(TPlazasBD* plazas) {
  if (tenidas == 0) {
    ligera_ = lecturaLigera;
    reserva_ = plazas->Entrar(ligera_ ? Carril::Ligera : Carril::Nueva, true);
    plazas_ = plazas;
    propia = this;
  }
  ++tenidas;
  contada_ = true;
}

TPlazasBD::Plaza::Plaza(Plaza&& other) noexcept
    : plazas_(other.plazas_),
      contada_(other.contada_),
      devuelta_(other.devuelta_),
      ligera_(other.ligera_),
      reserva_(other.reserva_) {
  if (propia == &other) propia = this;
  other.plazas_ = nullptr;
  other.contada_ = false;
}

TPlazasBD::Plaza::~Plaza() {
  if (propia == this) propia = nullptr;
  if (contada_) --tenidas;
  if (plazas_ && !devuelta_) plazas_->Salir(reserva_);
}

bool TPlazasBD::Plaza::Sola() const { return plazas_ && tenidas == 1; }

void TPlazasBD::Plaza::Devolver() {
  plazas_->Salir(reserva_);
  devuelta_ = true;
}

void TPlazasBD::Plaza::Retomar() {
  reserva_ = plazas_->Entrar(ligera_ ? Carril::Ligera : Carril::Volviendo, false);
  devuelta_ = false;
}

TPlazasBD::Retenida::Retenida(TPlazasBD& plazas) { Contar(plazas); }

void TPlazasBD::Retenida::Contar(TPlazasBD& plazas, bool acotada) {
  // A reserve place is not counted among the others: a light read holding one holds back only
  // light reads, and takes no turn another call could wait on.
  if (!propia || propia->plazas_ != &plazas || propia->devuelta_ || propia->reserva_) return;
  std::lock_guard lock(plazas.mutex_);
  if (acotada) {
    if (plazas.retenidasFila_ >= plazas.plazas_) return;
    ++plazas.retenidasFila_;
    fila_ = true;
  }
  ++plazas.retenidas_;
  plazas.Repartir();
  plazas_ = &plazas;
}

TPlazasBD::Retenida::~Retenida() {
  if (!plazas_) return;
  std::lock_guard lock(plazas_->mutex_);
  --plazas_->retenidas_;
  if (fila_) --plazas_->retenidasFila_;
}

void TPlazasBD::EsperarDetrasDeOtra(const std::function<void()>& espera, behind::Kind espera_de) {
  Retenida retenida;
  if (propia && propia->plazas_) retenida.Contar(*propia->plazas_, espera_de == behind::Kind::Row);
  espera();
}

bool TPlazasBD::Esperar(std::unique_lock<std::mutex>& lock, std::deque<Espera*>& cola, Espera& yo, bool abandona) {
  cola.push_back(&yo);
  // The one that hands the place over counts it as taken, and notifies under the mutex: the
  // waiter's own condition variable lives until it has seen its place.
  if (!abandona) {
    yo.turno.wait(lock, [&] { return yo.concedida; });
    return true;
  }
  if (caller::WaitUntil(yo.turno, lock, std::chrono::steady_clock::time_point::max(), [&] { return yo.concedida; }))
    return true;
  // Its device has gone before the place came: it leaves the queue, nothing held.
  cola.erase(std::find(cola.begin(), cola.end(), &yo));
  return false;
}

void TPlazasBD::Repartir() {
  // The reserve goes to light reads alone.
  while (enReserva_ < reserva_ && !ligeras_.empty()) {
    Espera* siguiente = ligeras_.front();
    ligeras_.pop_front();
    ++ocupadas_;
    ++enReserva_;
    siguiente->reserva = true;
    siguiente->concedida = true;
    siguiente->turno.notify_one();
  }
  while (HayLibre() && !NadieEspera()) {
    std::deque<Espera*>* cola = &ligeras_;
    if (!(volviendo_.empty() && nuevas_.empty())) {
      const bool nueva = volviendo_.empty() || (!nuevas_.empty() && !ultimaNueva_);
      cola = nueva ? &nuevas_ : &volviendo_;
      ultimaNueva_ = nueva;
    }
    Espera* siguiente = cola->front();
    cola->pop_front();
    ++ocupadas_;
    siguiente->concedida = true;
    siguiente->turno.notify_one();
  }
}

bool TPlazasBD::Entrar(Carril carril, bool nueva) {
  // Without a reserve a light read has no lane of its own: it asks as any other call does, and is
  // not overtaken by the calls that asked after it.
  if (carril == Carril::Ligera && reserva_ == 0) carril = nueva ? Carril::Nueva : Carril::Volviendo;
  std::unique_lock lock(mutex_);
  // A new call that holds a turn others wait for (one kept for it while it waited with nothing
  // held) goes in at once, past the bound: the calls queued behind that turn may hold every place.
  if (nueva && behind::HoldsTurn()) {
    ++ocupadas_;
    return false;
  }
  // A light read takes a free reserve place whoever waits (no light read waits while one is free).
  if (carril == Carril::Ligera && enReserva_ < reserva_) {
    ++ocupadas_;
    ++enReserva_;
    return true;
  }
  // Any other place is taken at once only when no call waits: the others asked first. A free
  // place with calls waiting lasts only until the mutex is let go (Repartir hands it).
  if (HayLibre() && NadieEspera()) {
    ++ocupadas_;
    return false;
  }
  Espera yo;
  std::deque<Espera*>& cola = carril == Carril::Ligera ? ligeras_ : carril == Carril::Nueva ? nuevas_ : volviendo_;
  if (!Esperar(lock, cola, yo, nueva)) throw caller::CallerLeft();
  return yo.reserva;
}

void TPlazasBD::Salir(bool reserva) {
  std::lock_guard lock(mutex_);
  --ocupadas_;
  if (reserva) --enReserva_;
  Repartir();
}

int TPlazasBD::ocupadas() const {
  std::lock_guard lock(mutex_);
  return ocupadas_;
}

int TPlazasBD::enReserva() const {
  std::lock_guard lock(mutex_);
  return enReserva_;
}

int TPlazasBD::esperando() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(volviendo_.size() + nuevas_.size() + ligeras_.size());
}

int TPlazasBD::retenidas() const {
  std::lock_guard lock(mutex_);
  return retenidas_;
}
