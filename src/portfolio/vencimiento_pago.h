// An instalment owed to a supplier on a purchase invoice.
#pragma once

#include <memory>
#include <string>

#include "portfolio/vencimiento.h"

class TProveedor;

// What a supplier's due date keeps of its purchase invoice: the number, series, date, reference
// and supplier that the invoice hands it or that its stored row names.
struct TFacturaCompraVencimiento {
  TFacturaCompraVencimiento();
  ~TFacturaCompraVencimiento();

  int Numero = 0;
  int Serie = 0;
  TDateTime Fecha;
  std::string Referencia;
  std::unique_ptr<TProveedor> Proveedor;
};

class TVencimientoPago : public TVencimiento {
 public:
  // With a new, empty supplier of its own and no invoice.
  TVencimientoPago();
  ~TVencimientoPago() override;

  void Clear() override {}
  char GetTipo() const override { return 'P'; }
  // The common row and origin movement, then the VENCIMIENTOPAGO row: the due date's supplier,
  // the invoice's series and number (each NULL when not above 0, both NULL without an invoice),
  // the instalment number and PAGADO. The rows of the latter.
  int Insert(db::Statement& statement) override;
  // The due date of the key with its paid mark, its supplier (code, name, account) and, when it
  // belongs to one, its invoice (owned); the record count (0 leaves it as it was).
  int Select(db::Query& query) override;
  // Refuses, with a warning and 0, a paid due date and one tied to an invoice; otherwise the
  // common guards and delete.
  int Delete(db::Statement& statement) override;
  // The next free instalment number within the invoice; throws std::logic_error without one.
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
  std::unique_ptr<TFacturaCompraVencimiento> Factura;  // the invoice it belongs to, if any

 protected:
  void MarcarLiquidado(db::Statement& statement) override;
};
