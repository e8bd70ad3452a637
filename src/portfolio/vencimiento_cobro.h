// An instalment a customer owes on a sales invoice.
#pragma once

#include <memory>

#include "portfolio/vencimiento.h"

class TCliente;

class TVencimientoCobro : public TVencimiento {
 public:
  // With a new, empty customer of its own.
  TVencimientoCobro();
  ~TVencimientoCobro() override;

  void Clear() override {}
  char GetTipo() const override { return 'C'; }
  // Numbering within the sales invoice, which a due date cannot reach yet: throws std::logic_error.
  int GetNextNumero(db::Query& query) override;
  // The amount owed on DEBE.
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  double GetSaldo(db::Query& query) override;
  // Every customer movement but the origin.
  int DeleteMovimientos(db::Statement& statement) override;
  // Stores COBRADO.
  int UpdateCobrado(db::Statement& statement);

  char COBRADO = 'N';  // 'S' once collected
  std::unique_ptr<TCliente> Cliente;  // owned

 protected:
  void MarcarLiquidado(db::Statement& statement) override;
};
