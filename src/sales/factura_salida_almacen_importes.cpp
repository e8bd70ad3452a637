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

// What one VAT rate of the invoice adds up to: its base, VAT and surcharge.
struct TramoIvaFactura {
  double iva = 0;
  double base = 0, cuota = 0, recargo = 0;
};

// Adds an amount to the rate's entry, making it when the rate is new.
void SumarTramoFactura(std::vector<TramoIvaFactura>& tramos, double iva, double base, double cuota,
                       double recargo) {
  auto it = std::find_if(tramos.begin(), tramos.end(), [&](const TramoIvaFactura& t) { return t.iva == iva; });
  if (it == tramos.end()) {
    tramos.push_back({iva});
    it = tramos.end() - 1;
  }
  it->base += base;
  it->cuota += cuota;
  it->recargo += recargo;
}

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
  BASE = PORTES = ImporteTotal = PorDto = ImporteDto = PorRecFinanciero = ImporteRecFinanciero = 0;
  Base = CuantiaIva = CuantiaRecargo = 0;
  Base1 = Base2 = Base3 = BaseExenta = 0;
  ImporteIva1 = ImporteIva2 = ImporteIva3 = 0;
  Recargo1 = Recargo2 = Recargo3 = 0;
  IMPRETENCION = TOTALTASAS = TOTALIVA_TASAS = TOTALRECARGO_TASAS = 0;

  std::vector<TramoIvaFactura> tramos;
  for (const auto& a : Albaranes) {
    const double dto = a->PORDTO / 100;
    // Each line's base by its VAT rate, less the note's global discount, in the same walk that
    // sums the note.
    const factura_almacen::SumasNota sumas = factura_almacen::Sumar(*a, true, [&](const TLineaAlmacen& l) {
      const double base = SimpleRound2(l.ImporteNeto) + l.IMPRETENCION - l.IMPORTETASAS;
      SumarTramoFactura(tramos, l.IVA, base - base * dto, l.CUANTIAIVA - l.CUANTIAIVA * dto,
                        l.RECARGO - l.RECARGO * dto);
    });
    const double I = sumas.iva, R = sumas.recargo, W = sumas.retencion, T = sumas.tasas;
    const double IT = sumas.ivaTasas, RT = sumas.recargoTasas;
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
    if (a->PORTES != 0)
      SumarTramoFactura(tramos, a->IvaPortes ? a->IvaPortes->IVA : 0, SimpleRound2(a->PORTES),
                        SimpleRound2(a->IVAPORTES), SimpleRound2(a->RECPORTES));
    // Withholding and levies as the notes' lines carry them, less the note's discount.
    IMPRETENCION += W - SimpleRound2(W * a->PORDTO / 100);
    TOTALTASAS += T - SimpleRound2(T * a->PORDTO / 100);
    TOTALIVA_TASAS += IT - SimpleRound2(IT * a->PORDTO / 100);
    TOTALRECARGO_TASAS += RT - SimpleRound2(RT * a->PORDTO / 100);
  }
  BASE = RoundDecimals(BASE, 2);
  CuantiaIva = RoundDecimals(CuantiaIva, 2);
  CuantiaRecargo = RoundDecimals(CuantiaRecargo, 2);
  ImporteRecFinanciero = RoundDecimals(ImporteRecFinanciero, 2);
  IMPRETENCION = RoundDecimals(IMPRETENCION, 2);
  TOTALTASAS = RoundDecimals(TOTALTASAS, 2);
  TOTALIVA_TASAS = RoundDecimals(TOTALIVA_TASAS, 2);
  TOTALRECARGO_TASAS = RoundDecimals(TOTALRECARGO_TASAS, 2);
  ImporteTotal = BASE + CuantiaIva + CuantiaRecargo + ImporteRecFinanciero;
  CuantiaIva = ImporteTotal - BASE - CuantiaRecargo - ImporteRecFinanciero;
  CuantiaRecargo = ImporteTotal - BASE - CuantiaIva - ImporteRecFinanciero;

  // The split by rate: the exempt base apart, the three highest rates in their slots (a fourth
  // rate and beyond adds to the third slot).
  std::vector<TramoIvaFactura> gravados;
  for (const TramoIvaFactura& t : tramos) {
    if (t.iva == 0)
      BaseExenta += t.base;
    else
      gravados.push_back(t);
  }
  std::stable_sort(gravados.begin(), gravados.end(),
                   [](const TramoIvaFactura& x, const TramoIvaFactura& y) { return x.iva > y.iva; });
  double* bases[] = {&Base1, &Base2, &Base3};
  double* cuotas[] = {&ImporteIva1, &ImporteIva2, &ImporteIva3};
  double* recargos[] = {&Recargo1, &Recargo2, &Recargo3};
  for (size_t i = 0; i < gravados.size(); ++i) {
    const size_t k = std::min<size_t>(i, 2);
    *bases[k] += gravados[i].base;
    *cuotas[k] += gravados[i].cuota;
    *recargos[k] += gravados[i].recargo;
  }
  for (double* v : {&Base1, &Base2, &Base3, &BaseExenta, &ImporteIva1, &ImporteIva2, &ImporteIva3,
                    &Recargo1, &Recargo2, &Recargo3})
    *v = RoundDecimals(*v, 2);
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

void TFacturaSalidaAlmacen::InsertarVencimiento(db::Statement& statement, TVencimientoCobro& v) {
  AsignarFacturaVencimientoVenta(v, *this);
  v.Insert(statement);
}

void TFacturaSalidaAlmacen::ComprobarVencimientoAnticipo() const {
  if (ANTICIPOTOTAL != 0 && Vencimientos.empty())
    throw EFacturaSinVencimientos(
        "La factura tiene un anticipo pero ningún vencimiento que lo recoja: calcule sus "
        "vencimientos agrupados antes de guardarla");
}

void TFacturaSalidaAlmacen::InsertVencimientos(db::Statement& statement, bool saldo) {
  ComprobarVencimientoAnticipo();
  db::Query query(statement.transaction());
  // The customer's stored figures, so that the row moves by exactly what this invoice posts.
  if (saldo) Cliente.LoadSaldo(query);
  double debe = Cliente.DEBE, haber = Cliente.HABER;
  for (const auto& v : Vencimientos) v->Cliente->SetCodigo(Cliente.CLIENTE_);
  TVencimientoCobro* deAnticipo = nullptr;
  debe += factura_almacen::InsertarVencimientos<TVencimientoCobro>(
      Vencimientos, ANTICIPOTOTAL != 0, [&](TVencimientoCobro& v) { InsertarVencimiento(statement, v); }, deAnticipo);
  if (deAnticipo)
    haber += factura_almacen::TomarAnticipos(statement, LadoFactura::Venta, GetSerieCodigo(), Numero, Albaranes,
                                             AnticiposAplicar, *deAnticipo);
  if (saldo) {
    Cliente.UpdateDebeHaber(statement, debe, haber);
    Cliente.SetSaldo(debe - haber);
    Cliente.UpdateSaldo(statement);
    Cliente.SetDebe(debe);
    Cliente.HABER = haber;
  }
}

int TFacturaSalidaAlmacen::DeleteVencimientos(db::Statement& statement) {
  int filas = 0;
  const factura_almacen::AsientoFactura asiento =
      factura_almacen::DeshacerVencimientos(statement, LadoFactura::Venta, GetSerieCodigo(), Numero, filas);
  ClearVencimientos();
  if (asiento.hay) {
    // What the stored due dates posted to the customer's account (their amounts on DEBE, the
    // advances drawn on HABER) is taken back off it, so that rewriting an invoice's due dates
    // moves the balance once.
    db::Query query(statement.transaction());
    const int codigo = std::stoi(asiento.parte);
    TCliente cliente;
    cliente.SetCodigo(codigo);
    cliente.LoadSaldo(query);
    const double debe = cliente.DEBE - asiento.debe, haber = cliente.HABER - asiento.haber;
    cliente.UpdateDebeHaber(statement, debe, haber);
    cliente.SetSaldo(debe - haber);
    cliente.UpdateSaldo(statement);
    if (Cliente.CLIENTE_ == codigo) Cliente.LoadSaldo(query);
  }
  return filas;
}

void TFacturaSalidaAlmacen::LeerVencimiento(TVencimientoCobro& v, db::Query& fila) const {
  v.Cliente->SetCodigo(fila.FieldByName("CLIENTE_").AsInteger());
  v.COBRADO = fila.FieldByName("COBRADO").AsString() == "S" ? 'S' : 'N';
  AsignarFacturaVencimientoVenta(v, *this);  // a reloaded due date knows its invoice too
}
