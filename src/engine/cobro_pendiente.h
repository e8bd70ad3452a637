// A collection finishes what it committed. Once a collection's document is committed in the till,
// two things of it are left that the till's commit does not carry: the receipt to print and the
// charge to a hotel room, whose commit in the hotel's database follows the till's. A service killed
// between them would leave the ticket marked printed with no receipt, or a sale charged to a room
// that the hotel never got. So what is left is noted in the service's store (TRecuerdoMesas's
// collections still to finish) before the till's commit, taken back when that commit fails, and
// cleared only once everything is done: the receipt printed and the charge committed in the hotel.
// What a note still names is finished late: the device's repeat of the collection prints the
// receipt and posts the charge, and the next start posts the charge (the receipt needs the device's
// printer, so it waits for the repeat). A charge is posted late only when the hotel holds no
// expense of its room with its text at its moment (hotel::Asentado): one killed after the hotel's
// commit is never posted twice. Each thing finished late is logged, and so is what is still left
// at a start.
//
// Its doors, each with the write it guards:
// - the collection's note (TCobroPorTerminar), before the till's commit of a collection that
//   prints its receipt or charges a room (Cobro::Confirmar); the hotel's commit after it; the
//   receipt's print (ImprimeTicket, ImprimeFactura) after that; the note cleared last;
// - a collection asked again and answered with its stored document (Cobro::Repetido):
//   TerminarAlRepetir prints the receipt and posts the charge the note still names;
// - the service's start (TerminarAlArrancar, run by the data module once its store is open):
//   posts the charges the notes still name.
#pragma once

#include <functional>
#include <string>

#include "service/nota_previa.h"
#include "service/recuerdo_mesas.h"

class TMesavantServerData;
namespace hotel {
struct Cargo;
}

class TCobroPorTerminar {
 public:
  // Notes, before the till's commit of `documento`, the receipt to print (`recibo`) and the room
  // charge `cargo` (none when null); notes nothing when neither. Throws ENotaNoAnotada: the
  // collection must then not be committed.
  TCobroPorTerminar(TDocumentoFinal documento, bool recibo, const hotel::Cargo* cargo);
  // The till committed the document: the note stands.
  void Confirmar() noexcept { nota_.Confirmar(); }
  // The room charge was committed in the hotel; the receipt was printed.
  void CargoHecho() noexcept { cargo_ = false; }
  void ReciboHecho() noexcept { recibo_ = false; }
  // Clears the note when nothing is left; else it stays for the repeat or the next start.
  // Never throws (a note that cannot be cleared is logged).
  void Cerrar() noexcept;

 private:
  TDocumentoFinal documento_;
  bool recibo_, cargo_;
  bool anotado_;  // something was noted
  TNotaPrevia nota_;
};

// The collection of `documento`, asked again: what its note still names is done now. `imprimir`
// prints the receipt and returns the print's failure text (empty when printed). `error` gets the
// failure of what could not be done, which stays noted. Never throws.
void TerminarAlRepetir(const TDocumentoFinal& documento, const std::function<std::string()>& imprimir,
                       std::string& error) noexcept;

// At the service's start: the room charges the notes still name are posted, and the receipts
// still to print are logged. Never throws.
void TerminarAlArrancar(TMesavantServerData& datos) noexcept;
