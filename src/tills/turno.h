// A shift of a till: the period between opening and closing the drawer, opened by a waiter on a
// day. Tickets are sold inside a shift; the till program opens and closes shifts, and this
// system only asks whether the shift a device names is open.
#pragma once

#include <memory>

#include "platform/date_time.h"
#include "tills/vendedor.h"

namespace db {
class Query;
}
class TCaja;
class TConjuntoMovimientosCaja;
class TRecuentoSaldoFinal;

class TTurno {
 public:
  TTurno();
  ~TTurno();
  TTurno(const TTurno&) = delete;
  TTurno& operator=(const TTurno&) = delete;

  // Copies number, dates, both waiters, flags, the till, both counts and the movements; the
  // copy owns its own till, counts and movements.
  TTurno& Assign(const TTurno& other);

  void SetTurno(int turno) { TURNO = turno; }
  void SetFechaApertura(TDateTime fecha) { FECHA_APERTURA = fecha; }
  void SetFechaHora(TDateTime fecha) { FechaHora = fecha; }

  // Whether the CAJATURNO row of till, number and opening day lacks one of its closing
  // columns. True marks the shift open (and not closed); false leaves the marks. Errors reach the
  // caller.
  bool EstaAbierto(db::Query& query);
  // Whether that row has all three closing columns. True marks the shift closed (and not open);
  // false leaves the marks. Errors reach the caller.
  bool EstaCerrado(db::Query& query);

  int TURNO = 0;
  TDateTime FECHA_APERTURA;
  TDateTime FechaHora;  // when a device last sent the shift; the offers take its time of day
  TVendedor VendedorApertura;
  TVendedor VendedorCierre;
  bool Cerrado = false;
  bool Abierto = false;
  std::unique_ptr<TCaja> Caja;
  std::unique_ptr<TRecuentoSaldoFinal> Recuento1;
  std::unique_ptr<TConjuntoMovimientosCaja> MovimientosCaja;  // points back to this shift
  std::unique_ptr<TRecuentoSaldoFinal> Recuento2;

 private:
  bool Buscar(db::Query& query, const char* condicion);
};
