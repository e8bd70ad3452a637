#include "sales/documento_venta.h"

#include <stdexcept>

#include "catalogue/articulo_propio.h"
#include "portfolio/conjunto_importes_fp.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"

TDocumentoVenta::TDocumentoVenta() {
  EsFacturaTicket = true;
  NombreClase = "TDocumentoVenta";
}

TDocumentoVenta::~TDocumentoVenta() = default;

TCaja& TDocumentoVenta::Caja() { return *Turno.Caja; }
const TCaja& TDocumentoVenta::Caja() const { return *Turno.Caja; }

void TDocumentoVenta::SetTotalImportesFP(double v) {
  if (!ImportesFP) throw std::logic_error("the document has no payment breakdown");
  ImportesFP->SetTotal(v);
}

bool TDocumentoVenta::VentasPuntos(std::vector<TVentaPuntos>& ventas, TDateTime& momento) {
  if (!Lineas) return false;
  momento = Turno.FECHA_APERTURA;
  for (const auto& l : *Lineas) {
    if (!l) continue;
    const TArticulo& a = *l->Articulo;
    // The line that redeems points never earns them; the code is compared exactly.
    if (a.articulo_ == "^FIDE") continue;
    ventas.push_back({a.articulo_, a.CodigoSubFamilia(), a.CodigoMarca(),
                      l->BASE + l->CUANTIAIVA + l->RECARGO});
  }
  return true;
}
