// What each device last saw of each parked table. A device's copy is made from the state of the
// table the service last handed it (a take) or that its own write left (a park, a send, a move, a
// part of the bill); a copy made from a state that is no longer the table's would undo what the
// device never saw, whatever it adds, drops, splits, renumbers or moves. So the service keeps,
// per table and device, that state's text (THuellaAparcado::Estado), and judges every copy by it:
// a device whose state is the table's writes as the waiter's word, under the rules that hold
// anyway (rights, the kitchen's marks, what the parts paid); one whose state is behind is refused
// with TTicket::kMesaCambiada before anything is written or printed; one the service has no state
// for (it never took the table, its note went, or the device cannot be told apart) meets the
// rules that hold without it.
//
// A device is its login's "id", else its HTTP session, with the user logged in on it.
//
// A note and the change it describes are one fact. The note is written before its change
// commits (written after, a service killed between the two would judge the device's repeat by
// a state it left behind), and it carries the change's identity: the number of the Firebird
// transaction that makes the change, which every noted change writes on the table's header row
// (THuellaAparcado::Marcar), with the header's version committed before it and what the device
// saw before. The transaction's end settles it and nothing else: read against the header's
// version as last committed (THuellaAparcado::VersionConfirmada), a note whose transaction left
// its number there stands, one whose header still carries the version from before was never
// committed and reads as the note before it (so a device whose change a kill stopped is judged
// by the table as it still stands, and its repeat is its own), and one whose header another
// writer has written since is not known (the device meets the rules without a note): the rule
// every note written before its commit follows (FinPorVersion, service/nota_de_cambio.h). Every
// note written settles the notes of other devices on the same table in the same write of the
// store, so that a note outlives no more than one change of its table unsettled. No note is
// taken back by hand and no door confirms one.
//
// Its doors, each through the guard of the call (TGuardaLlamada: VistaDe, Visto, Salida):
// - handed by a take: AparcarYRecuperarTicketJSON's Bloquear notes the table as loaded under its
//   lock;
// - judged, then noted, by every write of a device's copy over a parked table, all through
//   TGuardaAparcado::ComprobarReemplazo and TTicket::Aparcar: a park (AparcarTicketJSON and the
//   till's park, the bill parked after it), a kitchen send (GuardarParaEnviar), the kitchen
//   monitors' send, a synchronisation, a GUID kept (ComprobarDuplicadoTicketGUID) and a move of
//   the device's copy (MoverCopia); a new table parked from a device is noted as it left it;
// - a table moved as stored (Mover) is noted as the device is handed it;
// - a send's sent marks (EnviarMonitores) move the sending device's note along when it saw the
//   table as it stood before them;
// - the bill printed from a copy (ImprimirCuentaJSON) is judged before it prints;
// - a collection (TomarMesa) is judged under the table's lock, and a part of the bill notes itself
//   as the device's last write, with what it left of the table when the device saw the table as
//   it stood, else with what the device saw before (QuitarDeLaMesa); the part asked again is
//   answered by that note (UltimaParte, through TGuardaAparcado::UltimaParteDeLlamada);
// - forgotten when the table leaves (TTicket::DeleteAparcado: a whole collection, a merge's
//   origin, a cancel, a GUID's other copies, a consolidation that removes the table).
// Not noted (and so settling nothing): a merge's destination (the merging device was handed nothing: every device's copy
// of it is behind), a kitchen monitor's preparation state, a take's hold mark and the final
// ticket a bill was made into, which no device's copy writes (THuellaAparcado::Estado leaves
// them out).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "service/recuerdo_mesas.h"

// A parked table of a working database.
using TMesaVista = TMesaAparcada;

class TVistaMesas {
 public:
  enum class Juicio { SinNota, AlDia, Atrasada };

  // What a device's note holds: the state it saw (THuellaAparcado::Estado), and while the change
  // that showed it may not have committed, that change's transaction, the header's version
  // committed before it and the state the device saw before it (empty: none). Beside each state,
  // when the device's last write on the table was a part of the bill, that part's document
  // (TVistaMesas::Parte): a part asked again by its device with the very copy it collected from
  // is that part, whatever was written on the table by others since.
  struct Nota {
    std::string estado;
    int64_t cambio = 0;  // 0: settled
    int64_t antes = 0;
    std::string previa;
    std::string parte, partePrevia;  // empty: the write was no part

    // The note as the store keeps it, and back; a text without a change is a settled state.
    std::string Texto() const;
    static Nota Leer(const std::string& texto);
    // The state the device saw, with the table's header committed at version `confirmada`: the
    // note's own when its change committed, the one before when it never did, empty when that is
    // not known or nothing was seen.
    std::string Vigente(int64_t confirmada) const;
    // The part that was the device's last write, with the table's header committed at version
    // `confirmada`: as Vigente, but when it is not known whether the note's own change committed,
    // the note's own part, which committed exactly when its document is stored (the caller looks
    // for it among the sale's documents: a part's note is written in its transaction, and any
    // later write of the device replaces the note). Empty when none.
    std::string ParteVigente(int64_t confirmada) const;
  };
  // A part's document as a note names it: "<T|F><series>/<number>" (a ticket or an invoice).
  static std::string Parte(bool factura, int serie, int numero);
  // Reads the version of the table's header as last committed; called only for a note still
  // tied to its change.
  using Confirmada = std::function<int64_t()>;

  // The notes are kept in `recuerdo`, the service's own store (its list of what each device saw),
  // so that a restart judges a copy as the run before it would. REQUIRES: `recuerdo` outlives
  // this object.
  explicit TVistaMesas(TRecuerdoMesas& recuerdo) : recuerdo_(recuerdo) {}

  // `dispositivo`'s note on `mesa` against `actual`, the table's state as it stands. A device
  // named empty has no note.
  Juicio Juzgar(const TMesaVista& mesa, const std::string& dispositivo, const std::string& actual,
                const Confirmada& confirmada) const;
  // What `dispositivo` saw of `mesa` as its note stands (Nota::Vigente); empty when nothing.
  std::string Visto(const TMesaVista& mesa, const std::string& dispositivo, const Confirmada& confirmada) const;
  // The part that was `dispositivo`'s last write on `mesa` as its note stands
  // (Nota::ParteVigente); empty when none or not known.
  std::string UltimaParte(const TMesaVista& mesa, const std::string& dispositivo, const Confirmada& confirmada) const;
  // `dispositivo`'s note on `mesa` as kept, unsettled; none when nothing is on record.
  std::optional<Nota> NotaDe(const TMesaVista& mesa, const std::string& dispositivo) const;
  // Whether `dispositivo` has a note on `mesa` (so that a caller without one need not read the
  // table's state).
  bool TieneNota(const TMesaVista& mesa, const std::string& dispositivo) const;
  // `dispositivo` saw `mesa` as `nota` says: written now, before its change commits, with the
  // notes of other devices on `mesa` that are still tied to a change settled by `nota.antes`. A
  // device named empty notes nothing. Throws ENotaNoAnotada when the note cannot be stored.
  void Anotar(const TMesaVista& mesa, const std::string& dispositivo, const Nota& nota);
  // `mesa` left the floor: its notes go. Throws ENotaNoAnotada when they cannot be removed.
  void Olvidar(const TMesaVista& mesa);

 private:
  TRecuerdoMesas& recuerdo_;
};
