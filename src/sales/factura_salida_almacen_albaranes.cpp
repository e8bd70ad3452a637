// The delivery notes a sales invoice covers: accepted into the invoice, loaded with it, and tied
// to it (or released) through the invoice columns of SALIDAALMACEN.
#include "catalogue/iva.h"
#include "platform/db/query.h"
#include "sales/factura_salida_almacen.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/documento_almacen.h"
#include "tickets/tipo_venta.h"
#include "tills/serie.h"

namespace {

// The sale type a note carries; none for a note that is not a delivery note of a sale.
const TTipoVenta* TipoVentaDeNotaFactura(const TSalidaAlmacen& albaran) {
  const auto* venta = dynamic_cast<const TAlbaranVenta*>(&albaran);
  return venta ? venta->TipoVenta.get() : nullptr;
}

}  // namespace

bool TFacturaSalidaAlmacen::AddAlbaran(TSalidaAlmacen* albaran, db::Query*, TSerie* serie) {
  if (!albaran || albaran->GetFacturado()) return false;
  if (Albaranes.empty()) {
    Nuevo = Modificado = true;
    Serie->SERIE_ = serie ? serie->SERIE_ : albaran->GetSerieCodigo();
    FechaCierre = TDateTime::Now();
    if (albaran->Vendedor) Vendedor.Assign(*albaran->Vendedor);
    Cliente.Assign(*albaran->Cliente);
    NomCli = Cliente.NOMBRE;
    if (const TTipoVenta* tipo = TipoVentaDeNotaFactura(*albaran)) TipoVenta.Assign(*tipo);
  } else {
    if (albaran->Cliente->CLIENTE_ != Cliente.CLIENTE_) return false;
    const int ivaNota = albaran->IvaPortes ? albaran->IvaPortes->IVA_ : -1;
    if (IvaPortes->IVA_ >= 0 && IvaPortes->IVA_ != ivaNota) return false;
    const TTipoVenta* tipo = TipoVentaDeNotaFactura(*albaran);
    if (tipo && !TipoVenta.IsEqual(*tipo)) return false;
    if (!serie && albaran->GetSerieCodigo() != GetSerieCodigo()) return false;
  }
  Tomar(*albaran, *IvaPortes);
  return true;
}

int TFacturaSalidaAlmacen::LoadLineas(db::Query& query) { return CargarNotas(query); }

int TFacturaSalidaAlmacen::DeleteLineas(db::Statement& statement) { return LiberarNotas(statement); }

int TFacturaSalidaAlmacen::UpdateAlbaranes(db::Statement& statement) { return LigarNotas(statement); }

int TFacturaSalidaAlmacen::SelectAlbaranes(db::Query& query) {
  for (auto& a : Albaranes) a->Select(query);
  return static_cast<int>(Albaranes.size());
}
