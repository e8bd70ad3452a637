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
// A device is its login's "id", else its HTTP session, with the user logged in on it. A note is put before the change it
// describes is committed, and taken back (what it replaced put back) when that change is not
// (TNotaPrevia, tied to the writing transaction's end); the notes of a table go once its leaving
// is committed.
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
// - a collection (TomarMesa) is judged under the table's lock, and a part of the bill notes what it
//   left of the table (QuitarDeLaMesa);
// - forgotten when the table leaves (TTicket::DeleteAparcado: a whole collection, a merge's
//   origin, a cancel, a GUID's other copies, a consolidation that removes the table).
// Not noted: a merge's destination (the merging device was handed nothing: every device's copy
// of it is behind), a kitchen monitor's preparation state, a take's hold mark and the final
// ticket a bill was made into, which no device's copy writes (THuellaAparcado::Estado leaves
// them out).
#pragma once

#include <string>

#include "service/nota_previa.h"
#include "service/recuerdo_mesas.h"

// A parked table of a working database.
using TMesaVista = TMesaAparcada;

class TVistaMesas {
 public:
  enum class Juicio { SinNota, AlDia, Atrasada };

  // The notes are kept in `recuerdo`, the service's own store (its list of what each device saw),
  // so that a restart judges a copy as the run before it would. REQUIRES: `recuerdo` outlives
  // this object.
  explicit TVistaMesas(TRecuerdoMesas& recuerdo) : recuerdo_(recuerdo) {}

  // `dispositivo`'s note on `mesa` against `actual`, the table's state as it stands. A device
  // named empty has no note.
  Juicio Juzgar(const TMesaVista& mesa, const std::string& dispositivo, const std::string& actual) const;
  // Whether `dispositivo` has a note on `mesa` (so that a caller without one need not read the
  // table's state).
  bool TieneNota(const TMesaVista& mesa, const std::string& dispositivo) const;
  // `dispositivo` saw `mesa` as `estado`: written now; the note returned takes it back (what it
  // replaced put back, unless another change noted it since) unless confirmed. A device named
  // empty notes nothing. Throws ENotaNoAnotada when the note cannot be stored.
  TNotaPrevia Anotar(const TMesaVista& mesa, const std::string& dispositivo, const std::string& estado);
  // `mesa` left the floor: its notes go. Throws ENotaNoAnotada when they cannot be removed.
  void Olvidar(const TMesaVista& mesa);

 private:
  // What `dispositivo` last saw of `mesa`; empty when nothing is on record.
  std::string Visto(const TMesaVista& mesa, const std::string& dispositivo) const;

  TRecuerdoMesas& recuerdo_;
};
