// The two sides of the direct invoices.
#include "stock_documents/factura_directa_almacen.h"

#include "customers/cliente.h"
#include "purchasing/proveedor.h"
#include "sales/factura_salida_almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/factura_entrada_almacen.h"

namespace factura_directa {

// The values are positional and must follow the member order of LadoFacturaDirecta. The setter and
// the field after it must name the same counter: Numerar passes the setter the first free number
// plus one, then numbers the invoice from the field minus one, so a free 57 sends 58 and a field
// holding 58 gives 57.
const LadoFacturaDirecta<TFacturaSalidaAlmacen, TAlbaranVenta> Venta{
    LadoFactura::Venta,
    [](TAlbaranVenta& nota, db::Query& query) { return nota.Cliente->Exists(query); },
    "¡El cliente indicado no existe!",
    true,
    &TFacturaSalidaAlmacen::GetPrimerNumeroLibre,
    &TSerie::SetSiguienteFactura,
    &TSerie::SIGUIENTEFACTURA,
    &TFacturaSalidaAlmacen::SetFechaCierre,
    &TFacturaSalidaAlmacen::SetPorDto};

// The closing nullptr makes TomarDescuento do nothing, so Save does not pass the note's PORDTO to
// this invoice.
const LadoFacturaDirecta<TFacturaEntradaAlmacen, TAlbaranCompra> Compra{
    LadoFactura::Compra,
    [](TAlbaranCompra& nota, db::Query& query) { return nota.Proveedor->Exists(query); },
    "¡El proveedor indicado no existe!",
    false,
    &TFacturaEntradaAlmacen::GetSiguienteNumero,
    &TSerie::SetSigFacturaCompra,
    &TSerie::SIGFACTURACOMPRA,
    &TFacturaEntradaAlmacen::SetFecha,
    nullptr};

}  // namespace factura_directa
