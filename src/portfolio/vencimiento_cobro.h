// An instalment a customer owes on a sales invoice.
#pragma once

#include <memory>

#include "portfolio/vencimiento_factura.h"

class TCliente;

// What a customer's due date keeps of its sales invoice: the number, series, till, closing date
// and customer that the invoice hands it or that its stored row names. In a portfolio an ordinary
// invoice may know the invoice that rectifies it, and a rectifying one the invoice it rectifies.
struct TFacturaVentaVencimiento : TFacturaDeVencimiento {
  TFacturaVentaVencimiento();
  ~TFacturaVentaVencimiento();

  bool EsRectificativa = false;
  int Caja = 0;
  TDateTime FechaCierre;  // FECHACIERRE of the invoice
  std::unique_ptr<TCliente> Cliente;
  std::unique_ptr<TFacturaVentaVencimiento> FacturaRectificada;    // of a rectifying invoice
  std::unique_ptr<TFacturaVentaVencimiento> FacturaRectificativa;  // of a rectified invoice
};

class TVencimientoCobro : public TVencimientoFactura {
 public:
  // With a new, empty customer of its own and no invoice.
  TVencimientoCobro();
  ~TVencimientoCobro() override;

  // Stores COBRADO on the due date this copy loaded or last wrote, refused as a stale copy when
  // the row was written since or another due date took its number (GuardarMarca).
  int UpdateCobrado(db::Statement& statement);

  char COBRADO = 'N';  // 'S' once collected
  std::unique_ptr<TCliente> Cliente;  // owned
  std::unique_ptr<TFacturaVentaVencimiento> Factura;  // the invoice it belongs to, if any

 protected:
  char& Marca() override { return COBRADO; }
  Variant CodigoParte() const override;
  TFacturaDeVencimiento* FacturaVencimiento() override { return Factura.get(); }
  // The customer's account is its CTACONTABLE; the invoice adds its closing date and till.
  void LeerTercero(db::Query& fila, const db::Field& codigo, const std::string& nombre, const std::string& cuenta,
                   bool conFactura) override;
};
