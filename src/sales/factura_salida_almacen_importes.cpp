// The sales invoice's totals from its delivery notes, and its receivable due dates with the
// advances taken on the notes and the customer's balance.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <map>
#include <set>

#include "catalogue/iva.h"
#include "customers/cliente.h"
#include "foundation/modo_redondeo.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "portfolio/forma_pago.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vto_anticipo.h"
#include "sales/factura_salida_almacen.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/lado_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

std::string ConceptoVencimientoFactura(bool rectificativa, int serie, int numero, int plazo) {
  return std::string(rectificativa ? "Vto. Fra/Rect. " : "Vto. Fra. ") +
         ZeroFillCode(std::to_string(serie), 4) + "/" + ZeroFillCode(std::to_string(numero), 7) + "-" +
         ZeroFillCode(std::to_string(plazo), 2);
}

// Points a due date at the invoice it belongs to: the invoice's number, series, till, date and
// customer, as the due date's own row and its delete guard read them.
void AsignarFacturaVencimientoVenta(TVencimientoCobro& v, const TFacturaSalidaAlmacen& f) {
  if (!v.Factura) v.Factura = std::make_unique<TFacturaVentaVencimiento>();
  TFacturaVentaVencimiento& datos = *v.Factura;
  datos.EsRectificativa = f.Serie && f.Serie->RECTIFICATIVA;
  datos.Numero = f.Numero;
  datos.Serie = f.GetSerieCodigo();
  datos.Caja = f.Turno.Caja ? f.Caja().CAJA_ : 0;
  datos.FechaCierre = f.FechaCierre;
  datos.Cliente->Assign(f.Cliente);
}

}  // namespace

// ---- totals ----

void TFacturaSalidaAlmacen::CalcTotales(db::Query&) {
  const ModoRedondeo modo(FE_UPWARD);
  Notificar(OnAntesCalcTotales);
  // The amounts by rate, the exempt base, the percentages, the withholding and the levies end 0:
  // no note adds to them, and what a caller sets afterwards is what is stored.
  BASE = PORTES = ImporteTotal = PorDto = ImporteDto = PorRecFinanciero = ImporteRecFinanciero = 0;
  Base = CuantiaIva = CuantiaRecargo = 0;
  Base1 = Base2 = Base3 = BaseExenta = 0;
  ImporteIva1 = ImporteIva2 = ImporteIva3 = 0;
  Recargo1 = Recargo2 = Recargo3 = 0;
  IMPRETENCION = TOTALTASAS = TOTALIVA_TASAS = TOTALRECARGO_TASAS = 0;

  for (const auto& a : Albaranes) {
    const factura_almacen::SumasNota sumas = factura_almacen::Sumar(*a, true);
    const double I = sumas.iva, R = sumas.recargo;
    const double neto = sumas.Base();
    Base += neto;
    BASE += neto - SimpleRound2(neto * a->PORDTO / 100);
    CuantiaIva += I - SimpleRound2(I * a->PORDTO / 100);
    CuantiaRecargo += R - SimpleRound2(R * a->PORDTO / 100);
    ImporteDto += SimpleRound2(a->IMPORTEDTO);
    ImporteRecFinanciero += SimpleRound2(a->ImporteRecFinanciero);
    PORTES += SimpleRound2(a->PORTES);
    BASE += SimpleRound2(a->PORTES);
    Base -= a->IMPORTEDTO;
    CuantiaIva += SimpleRound2(a->IVAPORTES);
    CuantiaRecargo += SimpleRound2(a->RECPORTES);
  }
  BASE = RoundDecimals(BASE, 2);
  CuantiaIva = RoundDecimals(CuantiaIva, 2);
  CuantiaRecargo = RoundDecimals(CuantiaRecargo, 2);
  ImporteRecFinanciero = RoundDecimals(ImporteRecFinanciero, 2);
  ImporteTotal = BASE + CuantiaIva + CuantiaRecargo + ImporteRecFinanciero;
  CuantiaIva = ImporteTotal - BASE - CuantiaRecargo - ImporteRecFinanciero;
  CuantiaRecargo = ImporteTotal - BASE - CuantiaIva - ImporteRecFinanciero;
  Notificar(OnCambio);
}

// ---- due dates ----

std::unique_ptr<TVencimientoCobro> TFacturaSalidaAlmacen::NuevoVencimiento(double importe,
                                                                          int numero) const {
  auto v = std::make_unique<TVencimientoCobro>();
  v->Cliente->Assign(Cliente);
  v->FECHA = FechaCierre;
  v->IMPORTE = importe;
  v->NUMERO = static_cast<uint16_t>(numero);
  v->CONCEPTO = ConceptoVencimientoFactura(Serie && Serie->RECTIFICATIVA, GetSerieCodigo(), Numero, numero);
  return v;
}

void TFacturaSalidaAlmacen::PrepararVencimiento(TVencimientoCobro& v) const {
  v.Cliente->SetCodigo(Cliente.CLIENTE_);
  AsignarFacturaVencimientoVenta(v, *this);
}

void TFacturaSalidaAlmacen::MoverSaldo(db::Statement& statement, const std::string& parte, double debe,
                                       double haber) {
  // The invoice's own customer takes the stored balances with it; another one moves through a
  // record of its own.
  const int codigo = std::stoi(parte);
  TCliente otro;
  otro.SetCodigo(codigo);
  (Cliente.CLIENTE_ == codigo ? Cliente : otro).UpdateDebeHaber(statement, debe, haber);
}

void TFacturaSalidaAlmacen::LeerVencimiento(TVencimientoCobro& v, db::Query& fila) const {
  v.Cliente->SetCodigo(fila.FieldByName("CLIENTE_").AsInteger());
  v.COBRADO = fila.FieldByName("COBRADO").AsString() == "S" ? 'S' : 'N';
  AsignarFacturaVencimientoVenta(v, *this);  // a reloaded due date knows its invoice too
}
