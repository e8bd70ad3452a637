// Whether a device may sell in a shift it names: the till exists, it has not been closed for the
// shift's opening day, the shift is not closed and it is open. Shifts are opened at the till
// itself; a device only attaches to one.
#pragma once

#include <string>
#include <vector>

namespace db {
class Query;
}
class TTurno;

struct TAccesoTurno {
  // The checks, in the order they run.
  enum class Paso { Caja, CierreCaja, TurnoCerrado, TurnoAbierto, VendedorApertura };

  // A check that refused, or that failed on a database error.
  struct Fallo {
    Paso paso;
    bool errorBaseDatos = false;
    std::string error;  // what the device is told
    std::string log;    // what the server writes to its log for it
  };

  std::vector<Fallo> fallos;
  // The text of the last failure: the one the device gets. Empty when access is granted.
  std::string error;
  // The shift was found open; its opening waiter was then loaded (unless that failed).
  bool abierto = false;
  // The shift was found open and its opening waiter loaded: the attachment can be logged.
  bool vendedorCargado = false;

  bool Concedido() const { return error.empty(); }
};

// The messages of the refusals, word for word as devices show them.
extern const char* const kCajaNoExistente;
extern const char* const kCajaCerrada;
extern const char* const kTurnoYaCerrado;
extern const char* const kTurnoNoAbierto;

// Runs the checks on a shift filled from a device (till code, number, opening day, opening
// waiter's code): selects the till and its series, tests the till's closing for the opening day,
// then whether the shift is closed and whether it is open; an open shift then loads its opening
// waiter. Every check runs whatever an earlier one found, so the text reported is the last
// refusal's. A database error ends the run when `pararEnError` is set, else the next check runs.
// Nothing is written.
TAccesoTurno ComprobarAccesoTurno(TTurno& turno, db::Query& query, bool pararEnError);
