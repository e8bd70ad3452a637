// An instalment owed to a supplier on a purchase invoice.
#pragma once

#include <memory>

#include "portfolio/vencimiento.h"

class TProveedor;

class TVencimientoPago : public TVencimiento {
 public:
  // With a new, empty supplier of its own.
  TVencimientoPago();
  ~TVencimientoPago() override;

  void Clear() override {}
  char GetTipo() const override { return 'P'; }
  // Numbering within the purchase invoice, which a due date cannot reach yet: throws
  // std::logic_error.
  int GetNextNumero(db::Query& query) override;
  // The amount owed on HABER.
  std::unique_ptr<TMovimientoCartera> NewMovimientoInicial() override;
  double GetSaldo(db::Query& query) override;
  // Every supplier movement but the origin.
  int DeleteMovimientos(db::Statement& statement) override;
  // Stores PAGADO.
  int UpdatePagado(db::Statement& statement);

  char PAGADO = 'N';  // 'S' once paid
  std::unique_ptr<TProveedor> Proveedor;  // owned

 protected:
  void MarcarLiquidado(db::Statement& statement) override;
};
