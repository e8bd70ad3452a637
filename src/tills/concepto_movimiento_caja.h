// A numbered reason for putting money into a till or taking it out outside a sale (change float,
// a supplier paid in cash, a deposit at the bank), with the kind of movement and the accounting
// account it is booked to.
#pragma once

#include <string>

#include "foundation/objeto_gestion.h"

class TConceptoMovimientoCaja : public TObjetoGestion {
 public:
  TConceptoMovimientoCaja();
  ~TConceptoMovimientoCaja() override;

  void Locate() override;
  // Code 0, type 0, empty texts; a new row.
  void Clear() override;
  void TomarClaveNavegacion(db::DataSet& data) override;
  // The first free concept number from 1 upward (codes of 0 and below count as taken rows).
  Variant GetNextCode(db::Query& query) override;
  // All four columns are required; a missing one throws.
  void LoadFromDataSet(db::DataSet& data) override;
  // Own SQL by the concept number; errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Select(db::Query& query) override;
  int Delete(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  Variant GetKey() override { return Variant(CONCEPTO_); }
  std::string GetDescripcion() override { return DESCRIPCIONCONCEPTO; }

  // Copies code, type, description and account; not the state flags.
  void Assign(const TConceptoMovimientoCaja& other);

  int CONCEPTO_ = -1;
  // 0 and 1 are the two kinds the cash-movement lists tell apart; other values are kept as given.
  int TIPOMOVIMIENTO = 0;
  std::string DESCRIPCIONCONCEPTO;
  std::string CTACONTABLE;

 private:
  void Enlazar(db::Statement& statement) const;
};
