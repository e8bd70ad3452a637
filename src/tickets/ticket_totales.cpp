// The header amounts of a ticket, always derived from its lines, and the stock its lines move.
#include <cmath>
#include <stdexcept>

#include "catalogue/articulo_propio.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "sales/stock_lineas.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

// Null when the article has no breakdowns; CalcImportesYTotales then takes a stock factor of 1.
TDesglose* Seleccionado(const TArticulo& a) {
  return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
}

bool ConRecargo(const TTicket& t) { return t.Cliente.CONRECARGO || t.Caja().Serie.CONRECARGO; }

}  // namespace

// Each line refreshes its own amounts before they are added. Listeners of OnAntesCalcTotales run
// before the sums are cleared, those of OnCambio once APagar is set.
void TTicket::CalcTotales(db::Query&) {
  Notificar(OnAntesCalcTotales);
  Base = CuantiaIva = CuantiaRecargo = ImporteTotal = 0;
  for (const auto& l : lineas_) {
    if (!l) continue;
    l->CalcImportes();
    Base += l->BASE;
    CuantiaIva += l->CUANTIAIVA;
    CuantiaRecargo += l->RECARGO;
  }
  CerrarTotales();
  APagar = ImporteTotal - Bonificacion;
  Notificar(OnCambio);
}

// Drops the room charge and the bonus, so the whole total is due again, where CalcTotales keeps
// subtracting Bonificacion.
void TTicket::CalcImportesLineas(bool preciosConIva, bool recargoIncluido, bool reaplicarOfertas,
                                 db::Query& query) {
  ImportePosarin = 0;
  HabitacionPosarin.clear();
  // Offers are taken off before they are applied again; a ticket neither new nor modified keeps
  // those it has, even if the caller asks.
  if (reaplicarOfertas && (Nuevo || Modificado)) {
    QuitarOfertas();
    AplicarOfertas(query);
  }
  CalcImportesYTotales(preciosConIva, recargoIncluido);
  APagar = ImporteTotal;
  Bonificacion = 0;
}

void TTicket::CalcImportesYTotales(bool preciosConIva, bool recargoIncluido) {
  const bool exento = Cliente.EXENTOIVA;
  const bool recargo = ConRecargo(*this);
  double iva = 0, base = 0, rec = 0;
  for (const auto& l : lineas_) {
    if (!l) continue;
    TLineaVenta& linea = *l;
    const TArticulo& art = *linea.Articulo;
    const double ivaArt = art.Iva ? art.Iva->IVA : 0;
    const double recArt = art.Iva ? art.Iva->REC : 0;
    // Cleared first because the surcharge block below may be skipped, and an amount left from an
    // earlier calculation would then enter the total.
    linea.PorRecargo = 0;
    linea.RECARGO = 0;
    const TDesglose* desglose = Seleccionado(art);
    const double f = desglose ? desglose->CalcFactorStock() : 1.0;
    const double d = linea.PRECIO * linea.DTO / 100;
    // The line's amount after discount: price 10, discount 10 and quantity 2 with factor 1 give d
    // = 1 and g = 18.
    const double g = (linea.PRECIO - d) * f * linea.CANTIDAD;
    // Prices that include VAT and surcharge hold both on one base: the base is what remains
    // once both rates are taken off, and each amount is its rate of that base.
    const bool recargoDentro = preciosConIva && recargoIncluido && recargo && !exento;
    if (!preciosConIva && !exento) {
      linea.IVA = ivaArt;
      linea.CUANTIAIVA = g * linea.IVA / 100;
      linea.BASE = g;
    } else {
      // With both rates inside, 126.2 at VAT 21 and surcharge 5.2 gives t = 26.2, base 100 and VAT
      // 21. An exempt customer has t = 0, so the base is all of g.
      const double t = exento ? 0 : ivaArt + (recargoDentro ? recArt : 0);
      linea.BASE = g / (1 + t / 100);
      linea.IVA = 0;
      linea.CUANTIAIVA = 0;
      if (!exento) {
        linea.IVA = ivaArt;
        linea.CUANTIAIVA = recargoDentro ? linea.BASE * ivaArt / 100 : g - linea.BASE;
      }
    }
    if (!exento && recargo) {
      linea.PorRecargo = recArt;
      if (recargoDentro) {
        // Taken as the remainder so that the three amounts add up to g: 126.2 - 100 - 21 = 5.2.
        linea.RECARGO = g - linea.BASE - linea.CUANTIAIVA;
      } else if (!recargoIncluido) {
        linea.RECARGO = recArt * linea.BASE / 100;
      } else {
        const double antes = linea.BASE;
        linea.BASE = linea.BASE / (1 + recArt / 100);
        linea.RECARGO = antes - linea.BASE;
      }
    }
    linea.ImporteNeto = linea.CANTIDAD * linea.PRECIO - linea.CANTIDAD * d;
    iva += linea.CUANTIAIVA;
    base += linea.BASE;
    rec += linea.RECARGO;
  }
  CuantiaIva = exento ? 0 : iva;
  Base = base;
  CuantiaRecargo = recargo ? rec : 0;
  CerrarTotales();
}

void TTicket::ResetTotales() {
  Base = CuantiaIva = CuantiaRecargo = ImporteTotal = 0;
  CerrarTotales();
  APagar = ImporteTotal - Bonificacion;
  Notificar(OnCambio);
}

void TTicket::MoverStock(db::Statement& statement, double signo) {
  MoverStockLineas(lineas_, Caja().Almacen.ALMACEN_, statement, signo);
}

// Stock moves first, then the rebates, on the same statement; an exception in either leaves before
// OnCambio is notified.
void TTicket::ActualizarStock(db::Statement& statement) {
  MoverStock(statement, 1);
  ActualizarRapeles(statement);
  Notificar(OnCambio);
}

// Repeats the steps of ActualizarStock in the same order with the sign turned.
void TTicket::RevertirStock(db::Statement& statement) {
  MoverStock(statement, -1);
  RevertirRapeles(statement);
  Notificar(OnCambio);
}
