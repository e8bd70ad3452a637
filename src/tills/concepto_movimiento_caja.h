// A numbered reason for putting money into a till or taking it out outside a sale (change float,
// a supplier paid in cash, a deposit at the bank), with the kind of movement and the accounting
// account it is booked to.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TConceptoMovimientoCaja : public TObjetoTabla<TConceptoMovimientoCaja> {
 public:
  TConceptoMovimientoCaja();
  ~TConceptoMovimientoCaja() override;

  // All four columns are required when loading; a missing one throws.
  static const Columnas<TConceptoMovimientoCaja>& Definicion();
  // Errors of select and delete reach the caller (insert and update always let them through).
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // The first free concept number from 1 upward (codes of 0 and below count as taken rows).
  Variant GetNextCode(db::Query& query) override;

  // A new concept is numbered -1 until it is given a code; Clear gives 0.
  int CONCEPTO_ = -1;
  // 0 and 1 are the two kinds the cash-movement lists tell apart; other values are kept as given.
  int TIPOMOVIMIENTO = 0;
  std::string DESCRIPCIONCONCEPTO;
  std::string CTACONTABLE;
};
