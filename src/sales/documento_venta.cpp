/*
 * Holds the arithmetic and the guards shared by the till's sales documents. The line list and the
 * payment breakdown are plain pointers that may be null, so SetTotalImportesFP and VentasPuntos
 * test them first, while Caja needs a shift that already has its till. CerrarTotales rewrites the
 * summed amounts in place, so running it again without summing anew would take the discount twice.
 */
#include "sales/documento_venta.h"

#include <set>
#include <stdexcept>

#include "catalogue/articulo_propio.h"
#include "foundation/string_utils.h"
#include "portfolio/conjunto_importes_fp.h"
#include "sales/linea_venta.h"
#include "tills/caja.h"

bool NumeracionPropia(const TListaLineas& lineas) {
  std::set<int> vistos;
  for (const auto& l : lineas)
    if (l && (l->NUM_LIN_ART < 0 || !vistos.insert(l->NUM_LIN_ART).second)) return false;
  return true;
}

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

void TDocumentoVenta::CerrarTotales() {
  const double dto = Cliente.DTO;
  if (dto != 0) {
    PorDto = dto;
    // Taken from the base before the next line lowers it: a base of 200 at 10 % gives a discount
    // of 20 and leaves 180.
    ImporteDto = Base * dto / 100;
    Base -= Base * dto / 100;
    CuantiaIva -= CuantiaIva * dto / 100;
    CuantiaRecargo -= CuantiaRecargo * dto / 100;
  } else {
    PorDto = 0;
    ImporteDto = 0;
  }
  ImporteTotal = RoundDecimals(Base + CuantiaIva + CuantiaRecargo, 2);
  CuantiaIva = RoundDecimals(CuantiaIva, 2);
  CuantiaRecargo = RoundDecimals(CuantiaRecargo, 2);
  // With a base of 10.004, VAT of 2.104 and no surcharge, the total 12.108 rounds to 12.11, the
  // VAT to 2.10, and the base ends as 10.01.
  Base = ImporteTotal - (CuantiaIva + CuantiaRecargo);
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
