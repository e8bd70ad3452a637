// The amounts of a stock-document line.
#include <cfenv>
#include <cmath>

#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "foundation/modo_redondeo.h"
#include "sales/documento.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/linea_almacen_comun.h"

namespace {

using linea_almacen::Seleccionado;

// Computes the amounts of a line in memory: base, discounts, VAT, surcharge, retention, net and
// margin. CalcImportes does the full calculation, boxes and retention included, while
// RecalcImportes starts from discount amounts already in the line and keeps its retention. Both
// choose the quantity by document type, take rates from the article's VAT for the side, and share
// AplicarIva and CalcMargen. Without an owner they stop before the taxes.
bool PorCajas(const TArticulo& a) { return a.Magnitud && a.Magnitud->PORCAJAS; }

// Cents, halves away from zero, the way the stock units of boxes are counted.
double Centimos(double v) {
  // The half takes the sign of v because trunc cuts towards zero: 2.347 becomes 235.2, then 235
  // and 2.35, and -2.347 gives -2.35.
  const double x = v / 0.01 + (v < 0 ? -0.5 : 0.5);
  return std::trunc(x) * 0.01;
}

// The VAT rate of the side: the article's sales rate on exit lines, its purchase rate on entry
// lines; none without owner.
const TIva* IvaLado(const TLineaAlmacen& l) {
  if (l.SalidaAlmacen) return l.Articulo->Iva;
  if (l.EntradaAlmacen) return l.Articulo->IvaCompra.get();
  return nullptr;
}

}  // namespace

// An order of 10 with 6 in CANT_PEDIDA works with 6, and with 10 when that is 0; a delivery note
// does the same with CANT_SERVIDA.
double TLineaAlmacen::CantidadTrabajo() const {
  const TDocumentoAlmacen* d = Propietario();
  if (!d) return 0;
  switch (d->GetTipo()) {
    case tipo_documento::Presupuesto:
      return CANTIDAD;
    case tipo_documento::Pedido:
      return CANT_PEDIDA > 0 ? CANT_PEDIDA : CANTIDAD;
    case tipo_documento::Albaran:
      return CANT_SERVIDA > 0 ? CANT_SERVIDA : CANTIDAD;
    default:
      return 0;
  }
}

double TLineaAlmacen::FactorLado() const {
  const TDesglose* d = Seleccionado(*Articulo);
  if (EsSalida()) return d ? d->FACTOR : Articulo->factor;
  return d ? d->FACTORCOMPRA : Articulo->factorcompra;
}

// With a stock formula and a breakdown factor of 2, a quantity of 3 gives 6; counted by boxes with
// a side factor of 1.5, it gives 9.
double TLineaAlmacen::GetUnidades() const {
  const TArticulo& a = *Articulo;
  double u = CANTIDAD;
  const TDesglose* d = Seleccionado(a);
  if (!a.formulastock.empty() && d) u = d->CalcFactorStock() * CANTIDAD;
  if (!PorCajas(a) || !Propietario()) return u;
  return Centimos(u * FactorLado());
}

double TLineaAlmacen::CalcCajas() {
  if (!PorCajas(*Articulo)) {
    CAJAS = 0;
    return CAJAS;
  }
  // The factor is 1 without an owner because GetUnidades applies none then either. Only whole
  // boxes count: 42 units at 12 per box give 3.
  const double factor = Propietario() ? FactorLado() : 1.0;
  // A unit factor of 0 makes no box at all rather than a division by zero.
  CAJAS = factor == 0 ? 0 : std::trunc(GetUnidades() / factor);
  return CAJAS;
}

// Needs BASE already net of discounts and the VAT and surcharge amounts already zeroed, since the
// exempt path clears only percentages.
void TLineaAlmacen::AplicarIva(const CondicionesDocumento& c, bool tasas) {
  if (c.sinIva) {
    IVA = PorRecargo = 0;
    if (tasas) IVA_TASAS = RECARGO_TASAS = 0;
    return;
  }
  CUANTIAIVA = BASE * IVA / 100;
  if (c.conRecargo) {
    RECARGO = BASE * PorRecargo / 100;
  } else {
    PorRecargo = 0;
    if (tasas) RECARGO_TASAS = 0;
  }
}

void TLineaAlmacen::CalcMargen(double q) {
  const TDesglose* d = Seleccionado(*Articulo);
  const double coste = d && d->PRECIOCOSTE > 0 ? d->PRECIOCOSTE : Articulo->preciocoste;
  // With a base of 150, 10 units and a cost of 12, the margin is 30, or 25 percent of the cost of
  // 120.
  const double c = q * coste;
  Margen = BASE - c;
  PorMargen = c == 0 ? 0 : (BASE - c) / c * 100;
}

void TLineaAlmacen::CalcImportes() {
  const TDocumentoAlmacen* doc = Propietario();
  double q = CantidadTrabajo();
  const TIva* iva = IvaLado(*this);
  // Rounds away from zero for either sign, so it must be set before the arithmetic.
  const ModoRedondeo modo(q < 0 ? FE_DOWNWARD : FE_UPWARD);

  IVA = iva ? iva->IVA : 0;
  PorRecargo = iva ? iva->REC : 0;
  if (PorCajas(*Articulo)) q *= doc ? FactorLado() : 1.0;
  CalcCajas();

  const TDesglose* d = Seleccionado(*Articulo);
  const double g = d ? d->CalcFactorStock() : 1.0;
  BASE = g * q * PRECIO;
  const double bruto = GetUnidades() * PRECIO;
  // Discounts cascade: a gross of 100 with two of 10 percent gives 10 and then 9.
  ImporteDto = bruto * DTO / 100;
  IMPDTO2 = (bruto - ImporteDto) * DTO2 / 100;
  IMPDTO3 = (bruto - ImporteDto - IMPDTO2) * DTO3 / 100;
  IMPDTO4 = (bruto - ImporteDto - IMPDTO2 - IMPDTO3) * DTO4 / 100;
  CUANTIADTO = ImporteDto + IMPDTO2 + IMPDTO3 + IMPDTO4;
  BASE -= CUANTIADTO;
  CUANTIAIVA = 0;
  RECARGO = 0;
  IMPIVA_TASAS = 0;
  IMPRECARGO_TASAS = 0;
  if (!doc) return;
  const CondicionesDocumento c = doc->Condiciones();
  IMPORTETASAS = 0;
  AplicarIva(c, true);

  if (EsSalida()) {
    ImporteNeto = BASE;
    CalcMargen(q);
    // With a base of 200, VAT of 42 and 15 percent, the retention is 36.3 over the total or 30
    // over the base.
    IMPRETENCION = c.retencionSobreTotal ? (BASE + CUANTIAIVA) * PORRETENCION / 100
                                         : BASE * PORRETENCION / 100;
    ImporteNeto = BASE - IMPRETENCION + IMPORTETASAS;
    return;
  }
  // Entry side: a supplier of retention kind 5 carries the retention beside the net amount.
  if (c.tipoRetencion == 5) {
    IMPRETENCION = c.tipoOper == "01" ? PRECIO * CANTIDAD * PORRETENCION / 100
                                      : (BASE + CUANTIAIVA + RECARGO) * PORRETENCION / 100;
    ImporteNeto = BASE + IMPORTETASAS;
  } else {
    IMPRETENCION = BASE * PORRETENCION / 100;
    ImporteNeto = BASE - IMPRETENCION + IMPORTETASAS;
  }
}

// Reads the discount amounts as per-unit figures and replaces them with line totals, so they must
// be per unit again before another call.
void TLineaAlmacen::RecalcImportes(bool mantenerDto) {
  const TDocumentoAlmacen* doc = Propietario();
  const double q = CantidadTrabajo();
  const TIva* iva = IvaLado(*this);
  IVA = iva ? iva->IVA : 0;
  PorRecargo = iva ? iva->REC : 0;
  const TDesglose* d = Seleccionado(*Articulo);
  const double g = d ? d->CalcFactorStock() : 1.0;
  BASE = g * q * PRECIO;
  // Each discount applies to the gross amount less its own per-unit part; they do not cascade.
  auto descuento = [&](double porUnidad, double pct) {
    // A base of 100, 10 units, 1 per unit and 5 percent give 90 * 5 / 100 + 10 = 14.5.
    return (BASE - q * porUnidad) * pct / 100 + q * porUnidad;
  };
  if (!mantenerDto) ImporteDto = descuento(ImporteDto, DTO);
  IMPDTO2 = descuento(IMPDTO2, DTO2);
  IMPDTO3 = descuento(IMPDTO3, DTO3);
  IMPDTO4 = descuento(IMPDTO4, DTO4);
  CUANTIADTO = ImporteDto + IMPDTO2 + IMPDTO3 + IMPDTO4;
  BASE -= CUANTIADTO;
  CUANTIAIVA = 0;
  RECARGO = 0;
  if (!doc) return;
  const CondicionesDocumento c = doc->Condiciones();
  AplicarIva(c, false);
  if (EsSalida()) CalcMargen(q);
  ImporteNeto = BASE - IMPRETENCION;
}
