// A ticket's turn: the calls of this service that send or park one ticket take turns on it, so
// that two devices sending the same ticket at once (or a device retrying while its first call
// still runs) never both find it unparked, both park it and both print it.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "engine/cartova_methods.h"
#include "platform/caller_watch.h"
#include "platform/db/database.h"
#include "platform/db/row_queue.h"
#include "platform/text.h"
#include "platform/waits_behind.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

// One ticket's turn while some call holds it or waits for it.
struct Turno {
  std::condition_variable libre;
  std::thread::id titular;
  int veces = 0;     // how many times the holder took it
  int usuarios = 0;  // the holder and the calls waiting
  bool guardado = false;  // one of the holder's times is kept for its next run (behind::Rerun)
};

std::mutex cerrojo;
// Only the turns in use: the entry of a ticket goes when its last user leaves.
std::map<std::string, std::unique_ptr<Turno>> turnos;
int esperando = 0;  // calls waiting for a turn

// One of the calling thread's times on the turn of `clave` ends.
void Soltar(const std::string& clave);

}  // namespace

int TCartovaMethods::TurnoTicket::Esperando() {
  std::lock_guard lock(cerrojo);
  return esperando;
}

TCartovaMethods::TurnoTicket::TurnoTicket(TCartovaMethods& motor, const TTicket& ticket) {
  std::string quien;
  if (!text::IsBlankText(ticket.GUID, text::Blanks::Space))
    quien = "GUID " + ticket.GUID;
  else if (ticket.NumeroAparcado > 0)
    quien = "APARCADO " + std::to_string(ticket.SerieAparcado) + "/" + std::to_string(ticket.NumeroAparcado);
  else
    return;
  const std::string clave = motor.SessionData.TransactionTPV().database().settings().database + '\n' + quien;
  const auto yo = std::this_thread::get_id();
  std::unique_lock lock(cerrojo);
  auto& entrada = turnos[clave];
  if (!entrada) entrada = std::make_unique<Turno>();
  Turno& t = *entrada;
  if (t.veces > 0 && t.titular == yo) {
    clave_ = clave;
    // The turn this call waited for before it ran again is taken over as it stands.
    if (std::exchange(t.guardado, false)) return;
    ++t.veces;
    behind::Took();
    return;
  }
  ++t.usuarios;
  const auto tomar = [&] {
    t.titular = yo;
    t.veces = 1;
    clave_ = clave;
    behind::Took();
  };
  if (t.veces == 0) {
    tomar();
    return;
  }
  if (behind::CanRunAgain()) {
    // The call gives up its place, attachment and what it read, waits for the turn holding
    // nothing, and runs again with the turn kept for it.
    --t.usuarios;  // the holder is still one
    lock.unlock();
    behind::RunAgainAfter([clave, quien]() -> behind::Release {
      std::unique_lock espera(cerrojo);
      auto& suya = turnos[clave];
      if (!suya) suya = std::make_unique<Turno>();
      Turno& t = *suya;
      ++t.usuarios;
      ++esperando;
      const bool llego = caller::WaitUntil(t.libre, espera, std::chrono::steady_clock::now() + db::kRowQueueWait,
                                           [&] { return t.veces == 0; });
      --esperando;
      if (!llego) {
        if (--t.usuarios == 0) turnos.erase(clave);
        espera.unlock();
        caller::StayOrLeave();
        throw std::runtime_error("El ticket (" + quien + ") sigue ocupado por otra llamada; vuelva a intentarlo.");
      }
      t.titular = std::this_thread::get_id();
      t.veces = 1;
      t.guardado = true;
      behind::Took();
      return [clave] {
        std::unique_lock suelta(cerrojo);
        const auto it = turnos.find(clave);
        if (it == turnos.end()) return;
        Turno& k = *it->second;
        if (!k.guardado || k.titular != std::this_thread::get_id()) return;
        k.guardado = false;
        suelta.unlock();
        Soltar(clave);
      };
    });
  }
  // Another call holds the turn (and may be printing, or waiting for its own database place): the
  // wait is made without this call's database place where it can give it back, so that calls on
  // one busy ticket never take the places every other call needs.
  ++esperando;
  lock.unlock();
  bool llego = false;
  motor.SessionData.EsperarSinPlaza(
      [&] {
        std::unique_lock espera(cerrojo);
        llego = caller::WaitUntil(t.libre, espera, std::chrono::steady_clock::now() + db::kRowQueueWait,
                                  [&] { return t.veces == 0; });
        --esperando;
        if (llego) tomar();
      },
      true);
  if (llego) return;
  lock.lock();
  if (--t.usuarios == 0) turnos.erase(clave);
  lock.unlock();
  caller::StayOrLeave();
  throw std::runtime_error("El ticket (" + quien + ") sigue ocupado por otra llamada; vuelva a intentarlo.");
}

TCartovaMethods::TurnoTicket::~TurnoTicket() {
  if (!clave_.empty()) Soltar(clave_);
}

namespace {

void Soltar(const std::string& clave) {
  behind::Left();
  std::lock_guard lock(cerrojo);
  const auto it = turnos.find(clave);
  if (it == turnos.end()) return;
  Turno& t = *it->second;
  if (--t.veces > 0) return;
  t.titular = {};
  if (--t.usuarios == 0)
    turnos.erase(it);
  else
    t.libre.notify_all();
}

}  // namespace
