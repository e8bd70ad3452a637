// An instalment owed to a supplier on a purchase invoice.
#pragma once

#include <memory>
#include <string>

#include "portfolio/vencimiento_factura.h"

class TProveedor;

// What a supplier's due date keeps of its purchase invoice: the number, series, date, reference
// and supplier that the invoice hands it or that its stored row names.
struct TFacturaCompraVencimiento : TFacturaDeVencimiento {
  TFacturaCompraVencimiento();
  ~TFacturaCompraVencimiento();

  TDateTime Fecha;
  std::string Referencia;
  std::unique_ptr<TProveedor> Proveedor;
};

class TVencimientoPago : public TVencimientoFactura {
 public:
  // With a new, empty supplier of its own and no invoice.
  TVencimientoPago();
  ~TVencimientoPago() override;

  // Stores PAGADO on the due date this copy loaded or last wrote, refused as a stale copy when
  // the row was written since or another due date took its number (GuardarMarca).
  int UpdatePagado(db::Statement& statement);

  char PAGADO = 'N';  // 'S' once paid
  std::unique_ptr<TProveedor> Proveedor;  // owned
  std::unique_ptr<TFacturaCompraVencimiento> Factura;  // the invoice it belongs to, if any

 protected:
  char& Marca() override { return PAGADO; }
  Variant CodigoParte() const override;
  TFacturaDeVencimiento* FacturaVencimiento() override { return Factura.get(); }
  // The supplier's code is a text and its account is its CTACON; the invoice adds its date and
  // its reference.
  void LeerTercero(db::Query& fila, const db::Field& codigo, const std::string& nombre, const std::string& cuenta,
                   bool conFactura) override;
};
