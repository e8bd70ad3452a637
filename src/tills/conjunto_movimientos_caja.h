// The cash movements of a shift (money put into the drawer or taken out of it), with the
// deposits and withdrawals also listed apart.
#pragma once

#include <memory>
#include <vector>

class TMovimientoCaja;
class TTurno;

class TConjuntoMovimientosCaja {
 public:
  TConjuntoMovimientosCaja();
  ~TConjuntoMovimientosCaja();
  TConjuntoMovimientosCaja(const TConjuntoMovimientosCaja&) = delete;
  TConjuntoMovimientosCaja& operator=(const TConjuntoMovimientosCaja&) = delete;

  // Frees every movement.
  void Clear();
  // Takes the movement: it joins this set (and through it the set's shift) and, by its movement
  // type, the list of type 0 or type 1 movements.
  TMovimientoCaja& Add(std::unique_ptr<TMovimientoCaja> movimiento);
  // Replaces the movements by fresh copies of the other set's, in order.
  void Assign(const TConjuntoMovimientosCaja& other);
  int Count() const { return static_cast<int>(Todos.size()); }
  TMovimientoCaja& GetItem(int index) const { return *Todos.at(index); }

  std::vector<std::unique_ptr<TMovimientoCaja>> Todos;
  // The shift the set belongs to (not owned); none for a till's set, whose movements cannot be
  // placed in the database.
  TTurno* Turno = nullptr;
  std::vector<TMovimientoCaja*> Tipo1;
  std::vector<TMovimientoCaja*> Tipo0;
};
