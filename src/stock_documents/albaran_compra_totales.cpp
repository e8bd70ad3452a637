// The purchase delivery note's totals and its stock moves.
#include <cfenv>
#include <string>

#include "catalogue/iva.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "purchasing/proveedor.h"
#include "stock/almacen.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "tills/serie.h"

namespace {

// Adds up the lines of a purchase document and derives discount, surcharges, VAT and final total
// from them, without touching the database. The steps depend on their order: line sums first, then
// the header discount, then carriage, which is not discounted, and rounding just before the final
// sum. EmpezarTotales and TerminarTotales enclose the whole calculation.
double Redondo2Compra(double v) { return RoundDecimals(v, 2); }

}  // namespace

void TAlbaranCompra::CalcTotales(db::Query&) {
  EmpezarTotales();
  double retencion = 0, tasas = 0;
  int bultos = 0;
  int i = 0;
  for (auto& l : Lineas) {
    l->SetNumLinArt(i++);
    l->Almacen->ALMACEN_ = Almacen->ALMACEN_;
    l->CalcImportes();
    bultos += l->BULTOSLIN;
    // Each line is rounded before adding: two lines of 1.004 make 2.00, not 2.008.
    TOTALBASE += Redondo2Compra(l->ImporteNeto);
    TOTALIVA += Redondo2Compra(l->CUANTIAIVA);
    TOTALRECARGO += Redondo2Compra(l->RECARGO);
    TOTALIVA_TASAS += l->IMPIVA_TASAS;
    TOTALRECARGO_TASAS += l->IMPRECARGO_TASAS;
    retencion += l->IMPRETENCION;
    tasas += l->IMPORTETASAS;
  }
  // With no packages on the lines, the header's own number stands.
  if (bultos > 0) NUMBULTOS = bultos;
  if (Proveedor->TIPORETENCION != 5) TOTALBASE += retencion;
  // The tasas leave the base here and return as TOTALTASAS in the final sum.
  TOTALBASE -= tasas;
  SUBTOTAL = TOTALBASE;
  // With a base of 200 and PORDTO 10, IMPORTEDTO is 20 and SUBTOTAL 180; a PorRecFinanciero of 5
  // then gives 9.
  IMPORTEDTO = SUBTOTAL * PORDTO / 100;
  SUBTOTAL -= IMPORTEDTO;
  ImporteRecFinanciero = SUBTOTAL * PorRecFinanciero / 100;
  TOTALIMPESPECIAL = SUBTOTAL * PORIMPESPECIAL / 100;
  TOTALBASE -= TOTALBASE * PORDTO / 100;
  TOTALIVA -= TOTALIVA * PORDTO / 100;
  TOTALRECARGO -= TOTALRECARGO * PORDTO / 100;
  IVAPORTES = 0;
  RECPORTES = 0;
  if (Proveedor->TIPOIVA != 2) {
    IVAPORTES = PORTES * IvaPortes->IVA / 100;
    IMPIVAIMPESPECIAL = TOTALIMPESPECIAL * IvaImpEspecial->IVA / 100;
    if (Proveedor->TIPOIVA == 3 || (Serie && Serie->CONRECARGO)) {
      RECPORTES = PORTES * IvaPortes->REC / 100;
      RECIMPESPECIAL = TOTALIMPESPECIAL * IvaImpEspecial->REC / 100;
    }
  }
  IMPRETENCION = retencion;
  TOTALTASAS = tasas;
  TOTALBASE += PORTES;
  TOTALIVA += IVAPORTES;
  TOTALRECARGO += RECPORTES;
  IMPRETENCION -= IMPRETENCION * PORDTO / 100;
  if (Proveedor->CEE.substr(0, 1) == "S" || Proveedor->TIPOOPER == "04") {
    // No VAT on the purchase: nothing is rounded.
    ImporteTotal = TOTALBASE + ImporteRecFinanciero;
    TOTALIVA = 0;
    TOTALRECARGO = 0;
  } else {
    RedondearTotales();
    // Carriage and its VAT are already inside TOTALBASE, TOTALIVA and TOTALRECARGO, so listing
    // them here would count them twice.
    ImporteTotal = TOTALBASE + TOTALIVA + TOTALRECARGO + ImporteRecFinanciero + TOTALTASAS + TOTALIVA_TASAS +
                   TOTALRECARGO_TASAS + TOTALIMPESPECIAL + IMPIVAIMPESPECIAL + RECIMPESPECIAL;
  }
  TerminarTotales();
}
