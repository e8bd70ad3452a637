#include "sales/documento_venta.h"

#include <stdexcept>

#include "portfolio/conjunto_importes_fp.h"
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

bool TDocumentoVenta::VentasPuntos(std::vector<TVentaPuntos>&, TDateTime&) {
  throw std::logic_error("not built yet");
}
