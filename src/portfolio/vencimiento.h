// A due date: an amount a customer owes or that is owed to a supplier, falling due on a day,
// with the running account of its collections and payments (its portfolio movements).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objeto_gestion.h"

class TMovimientoCartera;

class TVencimiento : public TObjetoGestion {
 public:
  TVencimiento();
  ~TVencimiento() override;

  // The common columns of a due date's row; the movements are not loaded. Every column but the
  // seller's is required.
  void LoadFromDataSet(db::DataSet& data) override;
  Variant GetKey() override { return Variant(VENCIMIENTO_); }
  void SetKey(const Variant& key) override { VENCIMIENTO_ = key.ToInt(); }

  // The kind: 'C' sales-invoice instalment, 'P' purchase-invoice instalment, 'T' till due date,
  // 'A' customer advance, 'B' supplier advance.
  virtual char GetTipo() const = 0;
  // Frees every movement; the number of movements there were.
  int ClearMovimientos();

  int VENCIMIENTO_ = 0;  // 0: not numbered yet
  TDateTime FECHA;
  uint16_t NUMERO = 0;
  std::string REFERENCIA;
  std::string CONCEPTO;
  double IMPORTE = 0;
  std::string TIPOPAGO;
  char ESTADO = 'N';
  bool REMESADO = false;
  bool CONTABILIZADO = false;
  bool DEVUELTO = false;
  std::string VENDEDOR_;  // the seller's code
  std::vector<std::unique_ptr<TMovimientoCartera>> Movimientos;
  bool PoseeDocumento = false;
  bool PoseeTicket = false;
};
