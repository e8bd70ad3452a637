// The purchase invoice's totals from its delivery notes, and its payable due dates with the
// advances paid on the notes and the supplier's balance.
#include <cfenv>

#include "catalogue/iva.h"
#include "foundation/modo_redondeo.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vto_anticipo.h"
#include "purchasing/proveedor.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/factura_almacen.h"
#include "stock_documents/factura_entrada_almacen.h"
#include "tills/serie.h"

// ---- totals ----

void TFacturaEntradaAlmacen::CalcTotales(db::Query&) {
  // Holds upward rounding until the method returns, so it also applies to both notifications and
  // to whatever their handlers compute.
  const ModoRedondeo modo(FE_UPWARD);
  Notificar(OnAntesCalcTotales);
  // The loop below adds to these fields, so a repeated call must start from zero. Amounts given
  // earlier through setters, such as the withholding or the levies, are lost here.
  TOTALBASE = PORTES = ImporteTotal = PORDTO = IMPORTEDTO = PorRecFinanciero = ImporteRecFinanciero = 0;
  SUBTOTAL = TOTALIVA = TOTALRECARGO = 0;
  BASE1 = BASE2 = BASE3 = BASEEXENTA = IVA1 = IVA2 = IVA3 = RECARGO1 = RECARGO2 = RECARGO3 = 0;
  IMPRETENCION = TOTALTASAS = TOTALIVA_TASAS = TOTALRECARGO_TASAS = 0;
  TOTALIMPESPECIAL = IMPIVAIMPESPECIAL = RECIMPESPECIAL = 0;
  for (const auto& a : Albaranes) {
    // The lines' amounts as they are stored.
    const factura_almacen::SumasNota sumas = factura_almacen::Sumar(*a, false);
    const double b = sumas.Base();
    SUBTOTAL += b;
    SUBTOTAL -= a->IMPORTEDTO;
    const double p = a->PORDTO;
    // The discount is applied as a percentage and rounded note by note. A note with base 200, VAT
    // 42 and 10 % adds 180 to the base and 37.80 to the VAT; carriage of 10 with VAT 2.10 then
    // brings them to 190 and 39.90. Carriage stays out of SUBTOTAL.
    TOTALBASE += b - SimpleRound2(b * p / 100);
    TOTALIVA += sumas.iva - SimpleRound2(sumas.iva * p / 100);
    TOTALRECARGO += sumas.recargo - SimpleRound2(sumas.recargo * p / 100);
    IMPORTEDTO += SimpleRound2(a->IMPORTEDTO);
    ImporteRecFinanciero += SimpleRound2(a->ImporteRecFinanciero);
    PORTES += SimpleRound2(a->PORTES);
    TOTALBASE += SimpleRound2(a->PORTES);
    TOTALIVA += SimpleRound2(a->IVAPORTES);
    TOTALRECARGO += SimpleRound2(a->RECPORTES);
  }
  // Removes the binary residue of the additions before the total is formed from these sums.
  for (double* v : {&TOTALBASE, &TOTALIVA, &TOTALRECARGO, &ImporteRecFinanciero, &IMPRETENCION, &TOTALTASAS,
                    &TOTALIVA_TASAS, &TOTALRECARGO_TASAS})
    *v = RoundDecimals(*v, 2);
  if (Proveedor->CEE != "S" && Proveedor->TIPOOPER != "04") {
    const double resto = ImporteRecFinanciero - IMPRETENCION + TOTALTASAS + TOTALIVA_TASAS + TOTALRECARGO_TASAS +
                         TOTALIMPESPECIAL + IMPIVAIMPESPECIAL + RECIMPESPECIAL;
    ImporteTotal = TOTALBASE + TOTALIVA + TOTALRECARGO + resto;
    // VAT, then surcharge, are worked back from the total so that the parts add up to it; the
    // surcharge uses the VAT just recomputed, so the order matters.
    TOTALIVA = ImporteTotal - TOTALBASE - TOTALRECARGO - resto;
    TOTALRECARGO = ImporteTotal - TOTALBASE - TOTALIVA - resto;
  } else {
    // An intra-community supplier, or an operation of type "04": no VAT is paid.
    ImporteTotal = TOTALBASE + ImporteRecFinanciero;
    // The financial surcharge becomes part of the base, so base and total agree: 190 plus 1.50
    // leaves both at 191.50.
    TOTALBASE = ImporteTotal;
    TOTALIVA = TOTALRECARGO = 0;
  }
  Notificar(OnCambio);
}

// ---- due dates ----

void TFacturaEntradaAlmacen::AsignarFactura(TVencimientoPago& v) const {
  // An existing invoice object is kept, but its data is overwritten each time, so a due date built
  // before numbering gets the final number when it is stored.
  if (!v.Factura) v.Factura = std::make_unique<TFacturaCompraVencimiento>();
  v.Factura->Numero = Numero;
  v.Factura->Serie = GetSerieCodigo();
  v.Factura->Fecha = FECHA;
  v.Factura->Referencia = REFERENCIA;
  v.Factura->Proveedor->Assign(*Proveedor);
}

std::unique_ptr<TVencimientoPago> TFacturaEntradaAlmacen::NuevoVencimiento(double importe, int numero) const {
  auto v = std::make_unique<TVencimientoPago>();
  AsignarFactura(*v);
  v->Proveedor->Assign(*Proveedor);
  v->FECHA = FECHA;
  v->IMPORTE = importe;
  v->NUMERO = static_cast<uint16_t>(numero);
  // Series 1, number 12, instalment 2 gives "Vto. Fra. 0001/0000012-02". The text is fixed here
  // and PrepararVencimiento does not renew it, so the invoice needs its number before its due
  // dates are calculated.
  v->CONCEPTO = "Vto. Fra. " + ZeroFillCode(std::to_string(GetSerieCodigo()), 4) + "/" +
                ZeroFillCode(std::to_string(Numero), 7) + "-" + ZeroFillCode(std::to_string(numero), 2);
  return v;
}

void TFacturaEntradaAlmacen::PrepararVencimiento(TVencimientoPago& v) const {
  AsignarFactura(v);
  v.Proveedor->Assign(*Proveedor);
}

std::string TFacturaEntradaAlmacen::CodigoParte() const { return Proveedor->PROVEEDOR_; }

void TFacturaEntradaAlmacen::MoverSaldo(db::Statement& statement, const std::string& parte, double debe,
                                        double haber) {
  // Works on a separate supplier because the due dates being taken back may belong to a different
  // one than the invoice has now.
  TProveedor proveedor;
  proveedor.SetCodigo(parte);
  proveedor.UpdateDebeHaber(statement, debe, haber);
  // Copies the new balance only when the codes match. If the supplier changed from A to B, taking
  // back A's amounts leaves B's figures in memory alone.
  if (proveedor.PROVEEDOR_ == Proveedor->PROVEEDOR_) {
    Proveedor->DEBE = proveedor.DEBE;
    Proveedor->HABER = proveedor.HABER;
    Proveedor->SALDO = proveedor.SALDO;
  }
}

void TFacturaEntradaAlmacen::LeerVencimiento(TVencimientoPago& v, db::Query& fila) const {
  // The due date keeps the supplier stored in its own row, while the invoice attached to it
  // carries the invoice's supplier.
  v.Proveedor->SetCodigo(fila.FieldByName("PROVEEDOR_").AsString());
  v.PAGADO = fila.FieldByName("PAGADO").AsString() == "S" ? 'S' : 'N';
  AsignarFactura(v);
}
