// A collection finishes what it committed, each duty exactly once. Once a collection's document is
// committed in the till, two duties of it are left that the till's commit does not carry: the
// receipt to print and the charge to a hotel room, whose commit in the hotel's database follows the
// till's. A service killed between them would leave the ticket marked printed with no receipt, or a
// sale charged to a room that the hotel never got. So what is left is noted in the service's store
// (TRecuerdoMesas's collections still to finish) before the till's commit, taken back when the
// till's rows say the document was never committed (service/nota_de_cambio.h: a commit whose reply
// was lost committed all the same), and cleared only once everything is done: the receipt printed and the charge
// committed in the hotel. A duty never expires: it stays noted until it is done.
//
// Each duty has exactly one finisher at a time. Whoever finishes a document's duties takes the
// document's turn first (one per document in the service: the collection itself from its note to
// its end, a repeat, the start, the timer), and reads the note again under it, so that what one
// finisher did is never done again by the next. A finisher other than the collection itself
// (which knows its commit) first asks the till whether the document is stored: a note whose
// collection was never committed (a service killed during the commit) names no duty, and goes. A
// charge is recognised in the hotel by the expense row its collection was given, never by a moment
// nor by its text, which the operator's mask shapes (hotel::Asentado, under the room's hold:
// hotel::Terminar): one the hotel holds is never posted again. What cannot be done is logged each
// time it is tried, and stays noted. What was done and could not be noted as done (the store
// full) is kept as done for the run (TRecuerdoMesas::CobroQueda): a receipt printed is not
// printed again at every tick.
//
// A receipt is printed as its collection would have printed it: on the printer, copies and report
// file of the terminal settings of the database entry the collecting device logged in with (its
// session's CONEXIONBD row), or on the printer of the table's room, through the one print path of
// the stored document (TCartovaMethods::ImprimeTicket, ImprimeFactura). Several entries may share
// one database and till with different printers, and the stored document does not say which
// entry: so the note says it. Its `detalle` is an object: the room charge as the hotel reads it
// back (hotel::Cargo::Texto's members) and, when the receipt is due, "entrada", the entry's id.
// The stored document gives the rest (its till, series, number and table). A note written before
// notes named their entry (the charge's text alone, or nothing) is read as before: its receipt
// waits for the device's repeat.
//
// Its doors, each with the write it guards:
// - the collection (TCobroPorTerminar): its turn and note before the till's commit of a collection
//   that prints its receipt or charges a room (ConfirmarCobro), settled by the document's row
//   once that commit ends; the hotel's commit after it; the
//   receipt's print (ImprimeTicket, ImprimeFactura) after that; the note cleared last;
// - a collection asked again and answered with its stored document (CobroAnterior):
//   TerminarAlRepetir posts the charge and prints the receipt the note still names, on the
//   device's call;
// - the service's start (TerminarAlArrancar, run by the data module once its store is open) and
//   the service's timer (TerminarDebidos, run by the data module's finisher thread every
//   "Cobros"/"Reintento" seconds): post the charges the notes still name, and print the receipts
//   of the notes that name their entry, in a call of the service's own on that entry's settings
//   (its database place taken before the document's turn, as a device's call takes it). A receipt
//   whose note names no entry is logged at each start while it is due and printed at the repeat;
//   the timer leaves such a note alone once its charge is posted: nothing it could do for it, so
//   it neither reads the till for it nor logs it again at every tick.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "service/nota_de_cambio.h"
#include "service/recuerdo_mesas.h"

class TMesavantServerData;
namespace hotel {
struct Cargo;
}

class TCobroPorTerminar {
 public:
  // Takes the turn of `documento` (waiting for a finisher that holds it) and notes in `recuerdo`,
  // before the till's commit of `documento` in `caja`, the receipt to print (`recibo`) with the
  // database entry whose terminal settings print it (`entrada`: the collecting device's; none when
  // its session names none) and the room charge `cargo` (none when null), settled by the
  // document's row once `caja` ends (`testigo`); takes no turn and notes nothing when neither.
  // Throws ENotaNoAnotada: the collection must then not be committed. REQUIRES: `recuerdo`
  // outlives it and `caja`.
  TCobroPorTerminar(TRecuerdoMesas& recuerdo, TDocumentoFinal documento, bool recibo, std::optional<int> entrada,
                    const hotel::Cargo* cargo, db::Transaction& caja, const std::function<TTestigo()>& testigo);
  ~TCobroPorTerminar();
  TCobroPorTerminar(const TCobroPorTerminar&) = delete;
  TCobroPorTerminar& operator=(const TCobroPorTerminar&) = delete;
  // The room charge was committed in the hotel; the receipt was printed.
  void CargoHecho() noexcept { cargo_ = false; }
  void ReciboHecho() noexcept { recibo_ = false; }
  // Clears the note when nothing is left; else, once a duty it named was done, leaves it naming
  // only what is left (a receipt that failed after its charge was posted no longer waits for the
  // hotel), for the repeat, the timer or the next start. Never throws (a note that cannot be
  // written is logged).
  void Cerrar() noexcept;

 private:
  TRecuerdoMesas& recuerdo_;
  TDocumentoFinal documento_;
  TCobroPendiente nota_;  // what was noted
  bool recibo_, cargo_;
  bool anotado_;  // something was noted, under the document's turn
};

// The collection of `documento`, asked again and answered with its stored document: what its note
// in `recuerdo` still names is done now, under the document's turn. `imprimir` prints the receipt and returns
// the print's failure text (empty when printed). `error` gets the failure of what could not be
// done, which stays noted. Never throws.
void TerminarAlRepetir(TRecuerdoMesas& recuerdo, const TDocumentoFinal& documento,
                       const std::function<std::string()>& imprimir, std::string& error) noexcept;

// What the device is told of the room charge of `documento` ("ticket 1/5") that the hotel did not
// take: the till holds the sale all the same, and the charge stays due. A failure of the hotel's
// database engine is told in the till's words: its own text, which names the hotel's statements
// and triggers, is for the log alone.
std::string CargoNoGuardado(const std::string& documento, const std::exception& e);

// At the service's start: the room charges the notes still name are posted, the receipts of the
// notes that name their entry printed, and the other receipts still to print logged. Never throws.
void TerminarAlArrancar(TMesavantServerData& datos) noexcept;

// The service's timer: as at the start, for every note that still names a room charge or a
// receipt with its entry, and whose document no finisher holds now. Never throws.
void TerminarDebidos(TMesavantServerData& datos) noexcept;
