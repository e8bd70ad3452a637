// An instalment a customer owes on a sales invoice.
#pragma once

#include <memory>

#include "portfolio/vencimiento.h"

class TCliente;

// What a customer's due date keeps of its sales invoice: the number, series, till, closing date
// and customer that the invoice hands it or that its stored row names. In a portfolio an ordinary
// invoice may know the invoice that rectifies it, and a rectifying one the invoice it rectifies.
struct TFacturaVentaVencimiento {
  TFacturaVentaVencimiento();
  ~TFacturaVentaVencimiento();

  bool EsRectificativa = false;
  int Numero = 0;
  int Serie = 0;
  int Caja = 0;
  TDateTime FechaCierre;  // FECHACIERRE of the invoice
  std::unique_ptr<TCliente> Cliente;
  std::unique_ptr<TFacturaVentaVencimiento> FacturaRectificada;    // of a rectifying invoice
  std::unique_ptr<TFacturaVentaVencimiento> FacturaRectificativa;  // of a rectified invoice
};

class TVencimientoCobro : public TVencimiento {
 public:
  // With a new, empty customer of its own and no invoice.
  TVencimientoCobro();
  ~TVencimientoCobro() override;

  void Clear() override {}
  char GetTipo() const override { return 'C'; }
  // The common row and origin movement, then the VENCIMIENTOCOBRO row: the due date's customer,
  // the invoice's series and number (each NULL when not above 0, both NULL without an invoice),
  // the instalment number and COBRADO. The rows of the latter.
  int Insert(db::Statement& statement) override;
  // The due date of the key with its collected mark, its customer (code, name, account) and,
  // when it belongs to one, its invoice (owned); the record count (0 leaves it as it was).
  int Select(db::Query& query) override;
  // Refuses, with a warning and 0, a collected due date and one tied to an invoice (the invoice
  // removes its own); otherwise the common guards and delete.
  int Delete(db::Statement& statement) override;
  // The next free instalment number within the invoice; throws std::logic_error without one.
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
  std::unique_ptr<TFacturaVentaVencimiento> Factura;  // the invoice it belongs to, if any

 protected:
  void MarcarLiquidado(db::Statement& statement) override;
};
