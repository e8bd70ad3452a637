// The places of the calls that work on a database at once. Every such call keeps an attachment
// of the pool while it runs, and every attachment holds megabytes in the engine, so the number
// of these calls is what bounds the service's memory on a busy evening. A call takes its place
// before its attachment, and once it holds its memory share; a call that has to wait behind
// another call of this service (for memory, a row's or a ticket's turn) gives its place and
// attachment up meanwhile and runs again (behind::Rerun), so the attachments are bounded by the
// places. A call waiting for a lock of another process keeps its place; a kitchen print held back
// about a second behind another one gives its place and attachment back meanwhile when it has
// nothing uncommitted. A call that has committed a write and then waits behind another call of
// this service cannot run again: it keeps its attachment, but its place is not counted
// meanwhile, so that it holds back neither the other calls nor the call it waits for, which may
// be coming back for its own place. Such waits for a busy row (whose holder keeps its own place and
// only has to finish) go uncounted only while fewer of them than places do: each keeps an
// attachment of megabytes, and a crowd of devices sending at once would otherwise hold one each
// (200 devices waking at once, well over a gigabyte); past that bound they wait on their counted
// place. A new call that holds a turn others wait for (the head of a busy row's queue, kept for it
// while it ran again) takes its place at once, past the bound, as it takes its memory: the calls
// behind that turn may hold every place. Calls wait in two lanes, each in the order its calls
// asked: calls coming back for their place (a kitchen send back from its print hold-back, which has
// committed its write and may hold a ticket's turn) and new calls. While both lanes wait, the
// places that come free go to them in turn, one each: a new call (a device's light read among
// them) is never queued behind a crowd of sends coming back, only behind as many of them as new
// calls are ahead of it, plus one; and a call coming back is overtaken by as many new calls as
// calls coming back are ahead of it, plus one, so that neither lane starves the other. A place
// that comes free is handed to the call it goes to, which alone is woken: on a busy evening some
// hundred calls wait here, and waking them all at every hand-over costs more than the calls' own
// work.
// A device's light reads (its polls of the floor, the parked tickets, the kitchen's progress: calls
// that read a little, write nothing and take no turn; the method's frame says so, LecturaLigera)
// have a lane of their own, so that they never wait behind a crowd of calls they did not join: a
// few of the places (the reserve, counted in the bound like any other) are theirs alone, and the
// other calls take only the rest. A light read takes a free reserve place at once, whoever waits;
// with the reserve all held by light reads it waits in its lane, in the order its calls asked,
// for a reserve place, or for another place that comes free while no other call waits for one:
// it waits only behind light reads, and never takes a place another call waits for. So light reads
// hold no more than the reserve beyond what the other calls leave free, and never more places than
// there are.
// Calls that take no database (the probes) never wait here, and a call on a worker never holds
// back the connections of others.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/waits_behind.h"

class TPlazasBD {
 public:
  static constexpr int kPorDefecto = 12;
  // The reserve of light reads is a sixth of the places (2 of 12; none below 6 places).
  static constexpr int kPlazasPorReserva = 6;

  explicit TPlazasBD(int plazas = kPorDefecto) : TPlazasBD(plazas, plazas / kPlazasPorReserva) {}
  // `reserva` of the `plazas` kept for light reads; at least one place is left to the other calls.
  TPlazasBD(int plazas, int reserva)
      : plazas_(plazas < 1 ? 1 : plazas), reserva_(std::clamp(reserva, 0, plazas_ - 1)) {}
  TPlazasBD(const TPlazasBD&) = delete;
  TPlazasBD& operator=(const TPlazasBD&) = delete;

  class Retenida;

  // While one lives, the calls the thread makes are light reads: the place a call takes (Tomar)
  // comes through the light reads' lane. The frame of a method that only reads a little, writes
  // nothing and takes no turn makes one around the call.
  class LecturaLigera {
   public:
    explicit LecturaLigera(bool ligera = true);
    ~LecturaLigera();
    LecturaLigera(const LecturaLigera&) = delete;
    LecturaLigera& operator=(const LecturaLigera&) = delete;

   private:
    bool antes_;
  };

  // One place, held while it lives, on the thread that took it. A thread that holds a place already (a container made inside
  // another) takes no second one, so it never waits for itself.
  class Plaza {
   public:
    Plaza() = default;
    explicit Plaza(TPlazasBD* plazas);
    ~Plaza();
    Plaza(Plaza&& other) noexcept;
    Plaza& operator=(Plaza&&) = delete;
    Plaza(const Plaza&) = delete;

    // Whether this one holds the thread's place and no other holder on the thread counts on it.
    bool Sola() const;
    // Gives the place back, and takes one again when `Sola`, in the lane of the calls coming
    // back (a light read's in the light reads' lane).
    void Devolver();
    void Retomar();

   private:
    friend class TPlazasBD::Retenida;
    friend class TPlazasBD;
    TPlazasBD* plazas_ = nullptr;  // null when this one took no place
    bool contada_ = false;         // counted among the thread's places
    bool devuelta_ = false;        // given back for a while
    bool ligera_ = false;          // a light read's, taken through their lane
    bool reserva_ = false;         // one of the light reads' reserve
  };

  // While one lives on a thread that holds its place, the place is that of a call waiting behind
  // another call of this service, and is not counted. On a thread without a place, or with one
  // of the reserve (which holds back light reads alone), it does nothing.
  class Retenida {
   public:
    explicit Retenida(TPlazasBD& plazas);
    ~Retenida();
    Retenida(const Retenida&) = delete;
    Retenida& operator=(const Retenida&) = delete;

   private:
    friend class TPlazasBD;
    Retenida() = default;
    // With `acotada` (a wait for a busy row), only while fewer such waits than places go
    // uncounted.
    void Contar(TPlazasBD& plazas, bool acotada = false);
    TPlazasBD* plazas_ = nullptr;  // null when nothing was counted
    bool fila_ = false;            // one of the row waits that go uncounted
  };

  // Waits for a free place, through the light reads' lane inside a LecturaLigera. A call whose
  // device goes while it waits takes none: throws caller::CallerLeft.
  Plaza Tomar() { return Plaza(this); }

  // Runs `espera`, a wait behind another call of this service, with the calling thread's place
  // not counted meanwhile; on a thread without a place it just runs it. The service's rule for
  // the waits of calls that can no longer run again (behind::SetHook): it names no set of
  // places, so it outlives any data module.
  static void EsperarDetrasDeOtra(const std::function<void()>& espera, behind::Kind espera_de);

  int plazas() const { return plazas_; }
  // Places kept for light reads, counted in plazas().
  int reserva() const { return reserva_; }
  // Places held, those of calls waiting behind another call and the reserve's included.
  int ocupadas() const;
  // Reserve places held by light reads.
  int enReserva() const;
  // Calls waiting for a place, new ones, those coming back and light reads.
  int esperando() const;
  // Places held by calls waiting behind another call.
  int retenidas() const;

 private:
  // A call waiting for a place, woken alone once the place is its own.
  struct Espera {
    std::condition_variable turno;
    bool concedida = false;
    bool reserva = false;  // the place handed over is one of the reserve
  };
  // The lane a call asks for its place in.
  enum class Carril { Nueva, Volviendo, Ligera };

  // Takes a place for a call asking in `carril`: `nueva` for a call that had none yet (it gives
  // up when its device goes: throws caller::CallerLeft). Returns whether the place is one of the
  // reserve.
  bool Entrar(Carril carril, bool nueva);
  void Salir(bool reserva);
  // Waits in `cola` until a place is handed over; with `abandona`, gives up when the call's
  // device goes first and returns false. REQUIRES: `lock` holds mutex_.
  bool Esperar(std::unique_lock<std::mutex>& lock, std::deque<Espera*>& cola, Espera& yo, bool abandona);
  // Hands the free reserve places to the light reads waiting, and the other free places to the
  // calls waiting, the two lanes of the other calls in turn while both wait, and light reads only
  // while neither does. REQUIRES: mutex_ held.
  void Repartir();
  // A place other than the reserve is free. REQUIRES: mutex_ held.
  bool HayLibre() const { return ocupadas_ - retenidas_ - enReserva_ < plazas_ - reserva_; }
  // REQUIRES: mutex_ held.
  bool NadieEspera() const { return volviendo_.empty() && nuevas_.empty() && ligeras_.empty(); }

  const int plazas_;
  const int reserva_;
  mutable std::mutex mutex_;
  std::deque<Espera*> volviendo_;  // calls coming back for their place, in arrival order
  std::deque<Espera*> nuevas_;     // calls without a place yet, in arrival order
  std::deque<Espera*> ligeras_;    // light reads, new or coming back, in arrival order
  int ocupadas_ = 0;
  int enReserva_ = 0;  // of them, reserve places held by light reads
  int retenidas_ = 0;
  int retenidasFila_ = 0;  // of them, calls waiting for a busy row
  // The last place handed over from a lane went to a new call: while both lanes wait, the next
  // goes to a call coming back.
  bool ultimaNueva_ = true;
};
