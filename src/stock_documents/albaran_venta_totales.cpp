// The sales delivery note's totals and margin, its stock moves and the customer's rebate
// agreements on its lines.
#include <cfenv>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "customers/cliente.h"
#include "customers/rapel.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "sales/linea_venta_fila.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/linea_almacen.h"
#include "tills/serie.h"

namespace {

// Null when the article has no breakdowns, so callers must test the result before using it.
const TDesglose* DesgloseAlbaran(const TArticulo& a) {
  return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
}

double Redondo2Albaran(double v) { return RoundDecimals(v, 2); }

}  // namespace

// The order matters: line sums first, then the document discount, then carriage, which the
// discount therefore does not reduce, and last the rounding and the grand total.
void TAlbaranVenta::CalcTotales(db::Query&) {
  EmpezarTotales();
  double retencion = 0, tasas = 0, coste = 0;
  int bultos = 0;
  int i = 0;
  for (auto& l : Lineas) {
    // Lines are renumbered from 0 in list order on each calculation.
    l->SetNumLinArt(i++);
    l->CalcImportes();
    bultos += l->BULTOSLIN;
    const TArticulo& a = *l->Articulo;
    const TDesglose* d = DesgloseAlbaran(a);
    double q = l->CANTIDAD;
    // Only the cost uses this converted quantity: 3 boxes with a factor of 12 are costed as 36
    // units. The selected breakdown's factor goes before the article's.
    if (a.Magnitud && a.Magnitud->PORCAJAS) q *= d ? d->FACTOR : a.factor;
    std::fesetround(q < 0 ? FE_DOWNWARD : FE_UPWARD);
    // A breakdown without a cost above 0 falls back on the article's.
    const double precioCoste = d && d->PRECIOCOSTE > 0 ? d->PRECIOCOSTE : a.preciocoste;
    TOTALBASE += Redondo2Albaran(l->ImporteNeto);
    coste += Redondo2Albaran(q * precioCoste);
    TOTALIVA += l->CUANTIAIVA;
    TOTALRECARGO += l->RECARGO;
    TOTALIVA_TASAS += l->IMPIVA_TASAS;
    TOTALRECARGO_TASAS += l->IMPRECARGO_TASAS;
    retencion += l->IMPRETENCION;
    tasas += l->IMPORTETASAS;
  }
  // When no line gives packages, the count already in the note is kept.
  if (bultos > 0) NUMBULTOS = bultos;
  TOTALBASE = TOTALBASE + retencion - tasas;
  SUBTOTAL = TOTALBASE;
  // With SUBTOTAL 200 and PORDTO 10, IMPORTEDTO is 20 and both SUBTOTAL and TOTALBASE end at 180.
  IMPORTEDTO = SUBTOTAL * PORDTO / 100;
  SUBTOTAL -= IMPORTEDTO;
  ImporteRecFinanciero = SUBTOTAL * PorRecFinanciero / 100;
  TOTALBASE -= TOTALBASE * PORDTO / 100;
  TOTALIVA -= TOTALIVA * PORDTO / 100;
  TOTALRECARGO -= TOTALRECARGO * PORDTO / 100;
  // The margin is taken before carriage: 180 against a cost of 120 gives 60, and PorMargen 50. A
  // cost of 0 gives 100, which avoids the division.
  Margen = SUBTOTAL - coste;
  PorMargen = coste == 0 ? 100 : (SUBTOTAL - coste) * 100 / coste;
  IVAPORTES = 0;
  RECPORTES = 0;
  if (!Cliente->EXENTOIVA) {
    // Carriage of 10 at 21% adds 2.10 of VAT; an exempt customer pays neither this nor the
    // surcharge.
    IVAPORTES = PORTES * IvaPortes->IVA / 100;
    if (Cliente->CONRECARGO || (Serie && Serie->CONRECARGO)) RECPORTES = PORTES * IvaPortes->REC / 100;
  }
  TOTALBASE += PORTES;
  TOTALIVA += IVAPORTES;
  TOTALRECARGO += RECPORTES;
  IMPRETENCION = retencion - retencion * PORDTO / 100;
  TOTALTASAS = tasas;
  RedondearTotales();
  // The tasas taken out of the base above come back here as TOTALTASAS, undiscounted. IMPRETENCION
  // is not part of the sum.
  ImporteTotal = TOTALBASE + TOTALIVA + TOTALRECARGO + ImporteRecFinanciero + TOTALTASAS + TOTALIVA_TASAS +
                 TOTALRECARGO_TASAS;
  TerminarTotales();
}

void TAlbaranVenta::DespuesDeMoverStock(db::Statement& st, bool aplicado) {
  if (aplicado)
    AplicarRapeles(st);
  else
    RevertirRapeles(st);
}

void TAlbaranVenta::RegistrarRapeles(db::Statement& st, bool aplicar) {
  db::Query busqueda(st.transaction());
  db::Query carga(st.transaction());
  for (auto& l : Lineas) {
    // A line without a warehouse takes the note's.
    if (l->Almacen->ALMACEN_.empty()) l->Almacen->Assign(*Almacen);
    TArticulo& a = *l->Articulo;
    // The article is lent to the line's warehouse for the search only and detached right after it.
    l->Almacen->SetArticulo(&a);
    const int codigo =
        TRapel::Buscar(busqueda, Cliente->CLIENTE_, a.articulo_, CodigoFamilia(a), a.CodigoSubFamilia(), Fecha, true);
    l->Almacen->SetArticulo(nullptr);
    // No agreement found: the line is left as it is and not written.
    if (codigo == 0) continue;
    TRapel rapel;
    rapel.SetCodigo(codigo);
    const bool cargado = rapel.Select(carga) > 0;
    if (cargado) rapel.Calcular(carga);
    if (aplicar) {
      // If the agreement cannot be read, the line still records its code, with an amount of 0.
      l->SetRapelGenerado(cargado ? rapel.GetImporteLinea(l->CANTIDAD, a.litros, l->BASE, l->CUANTIAIVA) : 0);
      l->SetRapelCodigo(codigo);
    } else {
      l->SetRapelGenerado(0);
      l->SetRapelCodigo(0);
    }
    // Each line is written through its own statement; `st` only provides the transaction.
    db::Statement escritura(st.transaction());
    l->UpdateRapel(escritura);
  }
}

void TAlbaranVenta::AplicarRapeles(db::Statement& st) { RegistrarRapeles(st, true); }
void TAlbaranVenta::RevertirRapeles(db::Statement& st) { RegistrarRapeles(st, false); }
