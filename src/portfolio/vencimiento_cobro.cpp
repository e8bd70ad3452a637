#include "portfolio/vencimiento_cobro.h"

#include "customers/cliente.h"
#include "platform/db/query.h"

TFacturaVentaVencimiento::TFacturaVentaVencimiento() : Cliente(std::make_unique<TCliente>()) {}

TFacturaVentaVencimiento::~TFacturaVentaVencimiento() = default;

TVencimientoCobro::TVencimientoCobro()
    : TVencimientoFactura(LadoVencimiento::Cobro), Cliente(std::make_unique<TCliente>()) {}

TVencimientoCobro::~TVencimientoCobro() = default;

Variant TVencimientoCobro::CodigoParte() const { return Variant(Cliente->CLIENTE_); }

void TVencimientoCobro::LeerTercero(db::Query& fila, const db::Field& codigo, const std::string& nombre,
                                    const std::string& cuenta, bool conFactura) {
  auto rellenar = [&](TCliente& c) {
    c.SetCodigo(codigo.AsInteger());
    c.SetNombre(nombre);
    c.SetCtaContable(cuenta);
  };
  if (conFactura) {
    Factura = std::make_unique<TFacturaVentaVencimiento>();
    Factura->FechaCierre = fila.FieldByName("FECHAFACTURA").AsDateTime();
    Factura->Caja = fila.FieldByName("CAJA_").AsInteger();
    rellenar(*Factura->Cliente);
  }
  rellenar(*Cliente);
}

int TVencimientoCobro::UpdateCobrado(db::Statement& statement) { return GuardarMarcaFactura(statement); }
