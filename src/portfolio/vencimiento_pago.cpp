#include "portfolio/vencimiento_pago.h"

#include "platform/db/query.h"
#include "purchasing/proveedor.h"

TFacturaCompraVencimiento::TFacturaCompraVencimiento() : Proveedor(std::make_unique<TProveedor>()) {}

TFacturaCompraVencimiento::~TFacturaCompraVencimiento() = default;

TVencimientoPago::TVencimientoPago()
    : TVencimientoFactura(LadoVencimiento::Pago), Proveedor(std::make_unique<TProveedor>()) {}

TVencimientoPago::~TVencimientoPago() = default;

Variant TVencimientoPago::CodigoParte() const { return Variant(Proveedor->PROVEEDOR_); }

void TVencimientoPago::LeerTercero(db::Query& fila, const db::Field& codigo, const std::string& nombre,
                                   const std::string& cuenta, bool conFactura) {
  auto rellenar = [&](TProveedor& p) {
    p.SetCodigo(codigo.AsString());
    p.SetNombre(nombre);
    p.SetCtaCon(cuenta);
  };
  if (conFactura) {
    Factura = std::make_unique<TFacturaCompraVencimiento>();
    Factura->Fecha = fila.FieldByName("FECHAFACTURA").AsDateTime();
    Factura->Referencia = fila.FieldByName("FACREF").AsString();
    rellenar(*Factura->Proveedor);
  }
  rellenar(*Proveedor);
}

int TVencimientoPago::UpdatePagado(db::Statement& statement) { return GuardarMarcaFactura(statement); }
