/*
 * Keeps movements in one owning list, with two lists of plain pointers into it chosen by type.
 */
#include "tills/conjunto_movimientos_caja.h"

#include "tills/movimiento_caja.h"

TConjuntoMovimientosCaja::TConjuntoMovimientosCaja() = default;

TConjuntoMovimientosCaja::~TConjuntoMovimientosCaja() { Clear(); }

void TConjuntoMovimientosCaja::Clear() {
  Tipo0.clear();
  Tipo1.clear();
  Todos.clear();
}

TMovimientoCaja& TConjuntoMovimientosCaja::Add(std::unique_ptr<TMovimientoCaja> movimiento) {
  TMovimientoCaja* m = movimiento.get();
  m->Conjunto = this;
  Todos.push_back(std::move(movimiento));
  if (m->TipoMovimiento == 0)
    Tipo0.push_back(m);
  else if (m->TipoMovimiento == 1)
    Tipo1.push_back(m);
  return *m;
}

void TConjuntoMovimientosCaja::Assign(const TConjuntoMovimientosCaja& other) {
  // Without this test, Clear would destroy the source before it is copied.
  if (&other == this) return;
  Clear();
  for (const auto& m : other.Todos) {
    auto copia = std::make_unique<TMovimientoCaja>();
    copia->Assign(*m);
    Add(std::move(copia));
  }
}
