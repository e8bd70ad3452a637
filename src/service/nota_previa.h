// A note that decides a later reply is stored before the change it speaks of is committed. The
// service remembers in its own store (TRecuerdoMesas) what no stored row says; written after the
// commit, a service killed between the two (kill -9, a power cut) answers the change's repeat as
// if it had never been made: a cancel or a merge as a table not found, a part of a split bill as a
// changed table, and a collection of a table whose kitchen send was cut off without naming the
// dishes the kitchen never got. So the note is put (committed to the store) first, and taken
// back, with what it replaced put back, when the change is not committed. A note that cannot be
// stored throws (ENotaNoAnotada) before anything of its change is written: the door makes no
// change and answers the device with the exception's text.
//
// A service killed during the commit itself may leave a note of a change that never happened.
// The readers look at the rows first: a table noted as left that is still parked has not left, a
// send noted in progress names only the dishes the stored lines say were never sent, and a part
// noted for a document number answers a repeat only with a stored document of the sale that has
// the repeat's lines, total and payment. Such a table collected later is still told as merged or
// cancelled to a copy that names it after it left.
//
// Its doors, each note with the commit it comes before:
// - a cancel (AnularTicketAparcado): the table's exit, before its removal;
// - a merge (AgruparTickets): the origin's exit into the destination, and the hand-over of the
//   origin's failed send to the destination, before the destination's rewrite and the origin's
//   removal are committed;
// - a kitchen send (EnviarACocina): the send in progress, before GuardarParaEnviar stores the
//   table (a table without GUID is not noted; a new table's, whose parked number the store learns
//   from AnotarEnvio after the print, or from the till at the next start when a kill came first:
//   service/notas_por_atar.h);
// - a parked table's collection, whole or a part of its split bill (the collection's Confirmar):
//   the device that collected it, once its document has its number, before the document is
//   committed; and what the collection still has to do after that commit, its receipt and room
//   charge (TCobroPorTerminar, engine/cobro_pendiente.h);
// What each device saw of a table is no such note: it names the transaction of its change and is
// settled by that transaction's end alone (service/vista_mesas.h).
// Not a TNotaPrevia but stored before its commit all the same: a hold (TRecuerdoMesas::Retener,
// while its table's row is locked), which refuses the take when it cannot be stored; a take that
// is not committed leaves a hold on a row not marked held, which holds nothing.
#pragma once

#include <functional>
#include <utility>

class TNotaPrevia {
 public:
  TNotaPrevia() = default;
  // `deshacer` takes the note back; it must not throw.
  explicit TNotaPrevia(std::function<void()> deshacer) : deshacer_(std::move(deshacer)) {}
  TNotaPrevia(TNotaPrevia&& otra) noexcept : deshacer_(std::exchange(otra.deshacer_, nullptr)) {}
  TNotaPrevia& operator=(TNotaPrevia&& otra) noexcept {
    if (this != &otra) {
      Retirar();
      deshacer_ = std::exchange(otra.deshacer_, nullptr);
    }
    return *this;
  }
  TNotaPrevia(const TNotaPrevia&) = delete;
  TNotaPrevia& operator=(const TNotaPrevia&) = delete;
  // A note whose change was not committed goes.
  ~TNotaPrevia() { Retirar(); }

  // The change was committed: the note stands.
  void Confirmar() noexcept { deshacer_ = nullptr; }
  // The change was not committed: the note goes, and what it replaced comes back.
  void Retirar() noexcept {
    if (auto deshacer = std::exchange(deshacer_, nullptr)) {
      try {
        deshacer();
      } catch (...) {
      }
    }
  }

 private:
  std::function<void()> deshacer_;
};
