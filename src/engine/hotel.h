// A restaurant ticket's charge to a hotel room as the hotel keeps it: the expenses written into
// the hotel's own database, each with what its rows get, so that a charge decided by a collection
// can be posted again later (at the collection's repeat, or at the service's next start) exactly
// as it was decided, and found in the hotel when it was posted already.
#pragma once

#include <string>
#include <vector>

#include "platform/date_time.h"

class TMesavantServerData;
namespace db {
class Transaction;
}

namespace hotel {

// One expense of a room of a reservation (of the restaurant's kind), with its taxes.
struct Gasto {
  TDateTime fecha;
  int serie = 0, reserva = 0, detalle = 0;
  std::string articulo, texto, cuenta, facturable;
  double importe = 0, porIva = 0, cuantiaIva = 0, porRecargo = 0, cuantiaRecargo = 0;
  double base = 0;  // what the room's and the reservation's totals add as base
  int codigoIva = 0;
  // The hotel had no VAT row of the rate: the expense makes it under codigoIva, with these rates.
  bool ivaNuevo = false;
  double ivaNuevoIva = 0, ivaNuevoRecargo = 0;
  // The expense's row in the hotel (GASTO_): given by the hotel at its first posting, in the
  // collection's hotel transaction, and noted with the charge before the till's commit, so that a
  // later posting writes that same row and the hotel is asked for that row alone. 0 in a charge
  // noted before notes kept it.
  int gasto = 0;
};

// Writes `gasto` in `tr`: its VAT row when it is new and still missing, the expense (as row
// gasto.gasto when it has one, else the row the hotel gives it), and the totals of its room and
// reservation (a room or reservation that is not there throws). Returns the expense's row.
// Throws db::Error.
int Asentar(db::Transaction& tr, const Gasto& gasto);

// A collection's charge: the hotel database (its connection name) and the expenses, one for the
// whole ticket or one per line.
struct Cargo {
  std::string bd;
  std::vector<Gasto> gastos;
  // As the collection notes it; DeTexto reads it back (throws std::runtime_error when it cannot).
  std::string Texto() const;
  static Cargo DeTexto(const std::string& texto);
};

// Whether the hotel, read in `tr`, holds the charge: the row of its first expense, which its
// ticket's collection alone was given (all its expenses are posted in one transaction), whatever
// the charge's text says and wherever the hotel has moved the expense since. Never the moment nor
// the text, which the operator's mask may leave without the ticket ("Cafetería <FECHA>"). A
// charge noted before notes kept its rows is looked for as it was then: an expense from a till of
// its reservation and room with that text. Throws db::Error.
bool Asentado(db::Transaction& tr, const Cargo& cargo);

// Holds, in `tr`, the row of the charge's room (as a collection's posting does until the hotel's
// commit), waiting out another transaction that holds it. Throws db::Error, also for a room that
// is not there.
void TomarHabitacion(db::Transaction& tr, const Cargo& cargo);

// Posts `cargo` unless the hotel holds it already, in one transaction of an attachment of its own
// made with the service's credentials, with its room held first (TomarHabitacion) so that a
// collection or another finisher posting the same charge has ended before the hotel is asked;
// true when it posted it. Throws (db::Error, and std::runtime_error for a charge without expenses
// or database).
bool Terminar(const Cargo& cargo, TMesavantServerData& datos);

}  // namespace hotel
