// The header amounts of a ticket, always derived from its lines, and the stock its lines move.
#include <cmath>
#include <stdexcept>

#include "catalogue/articulo_propio.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/kit.h"
#include "catalogue/magnitud.h"
#include "catalogue/menu_tpv.h"
#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "stock/almacen.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

TDesglose* Seleccionado(const TArticulo& a) {
  return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
}

bool ConRecargo(const TTicket& t) { return t.Cliente.CONRECARGO || t.Caja().Serie.CONRECARGO; }

}  // namespace

// The steps every totals operation ends with: the customer's discount, then the total, VAT and
// surcharge rounded to cents, the base taking the rounding difference so that the three always
// add up to the total.
static void Cerrar(TTicket& t) {
  const double dto = t.Cliente.DTO;
  if (dto != 0) {
    t.PorDto = dto;
    t.ImporteDto = t.Base * dto / 100;
    t.Base -= t.Base * dto / 100;
    t.CuantiaIva -= t.CuantiaIva * dto / 100;
    t.CuantiaRecargo -= t.CuantiaRecargo * dto / 100;
  } else {
    t.PorDto = 0;
    t.ImporteDto = 0;
  }
  t.ImporteTotal = RoundDecimals(t.Base + t.CuantiaIva + t.CuantiaRecargo, 2);
  t.CuantiaIva = RoundDecimals(t.CuantiaIva, 2);
  t.CuantiaRecargo = RoundDecimals(t.CuantiaRecargo, 2);
  t.Base = t.ImporteTotal - (t.CuantiaIva + t.CuantiaRecargo);
}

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
  Cerrar(*this);
  APagar = ImporteTotal - Bonificacion;
  Notificar(OnCambio);
}

void TTicket::CalcImportesLineas(bool preciosConIva, bool recargoIncluido, bool reaplicarOfertas,
                                 db::Query& query) {
  ImportePosarin = 0;
  HabitacionPosarin.clear();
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
    linea.PorRecargo = 0;
    linea.RECARGO = 0;
    const TDesglose* desglose = Seleccionado(art);
    const double f = desglose ? desglose->CalcFactorStock() : 1.0;
    const double d = linea.PRECIO * linea.DTO / 100;
    const double g = (linea.PRECIO - d) * f * linea.CANTIDAD;
    // Prices that include VAT and surcharge hold both on one base: the base is what remains
    // once both rates are taken off, and each amount is its rate of that base.
    const bool recargoDentro = preciosConIva && recargoIncluido && recargo && !exento;
    if (!preciosConIva && !exento) {
      linea.IVA = ivaArt;
      linea.CUANTIAIVA = g * linea.IVA / 100;
      linea.BASE = g;
    } else {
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
  Cerrar(*this);
}

void TTicket::ResetTotales() {
  Base = CuantiaIva = CuantiaRecargo = ImporteTotal = 0;
  Cerrar(*this);
  APagar = ImporteTotal - Bonificacion;
  Notificar(OnCambio);
}

// Takes out of the till's warehouse what the lines sold, times `signo` (-1 puts it back): the
// article (by boxes or times its factor), its breakdown's own stock, the articles of its extras,
// the parts of its kit and the dishes of its set menu (each dish's whole units for every menu
// the line sold, with the dish's breakdown, combination parts and extras). Taking out and
// putting back are exact opposites.
void TTicket::MoverStock(db::Statement& statement, double signo) {
  TAlmacen almacen;
  almacen.SetCodigo(Caja().Almacen.ALMACEN_);
  db::Query aux(statement.transaction());
  auto sacar = [&](TArticulo& articulo, double cantidad) {
    almacen.SetArticulo(&articulo);
    almacen.DescontarStock(statement, cantidad);
    almacen.SetArticulo(nullptr);
  };
  auto extras = [&](TArticulo& articulo, double cantidad) {
    for (const auto& e : articulo.Extras)
      if (e && e->Articulo) sacar(**e->Articulo, cantidad * e->Factor);
  };
  for (const auto& l : lineas_) {
    if (!l) continue;
    TArticulo& art = *l->Articulo;
    const double q = l->CANTIDAD * signo;
    TDesglose* b = Seleccionado(art);
    if (!b) {
      const bool porCajas = art.Magnitud && art.Magnitud->PORCAJAS;
      sacar(art, porCajas ? q : q * art.factor);
    } else {
      if (b->TieneValoresFijos() && !l->Kit) sacar(art, q * b->FACTOR);
      b->ActualizarStock(statement, almacen, q * (b->FACTOR != 0 ? b->FACTOR : art.factor));
    }
    extras(art, q);
    if (l->Kit)
      for (int i = 0; i < l->Kit->CountComponentes(); ++i) {
        TArticulo& c = *l->Kit->GetComponente(i);
        sacar(c, q * c.factor);
      }
    if (!l->Menu) continue;
    for (int g = 0; g < l->Menu->CountGrupos(); ++g) {
      TGrupo& grupo = *l->Menu->GetGrupo(g);
      for (int i = 0; i < grupo.CountArticulos(); ++i) {
        TArticulo& plato = *grupo.GetArticulo(i);
        const double qp = std::trunc(plato.Cantidad) * q;
        sacar(plato, qp * plato.factor);
        if (TDesglose* bp = Seleccionado(plato))
          bp->ActualizarStock(statement, almacen, qp * plato.factor);
        if (plato.EsCombinado(aux)) {
          TCombinado combinado;
          combinado.SetCodigo(plato.articulo_);
          combinado.LoadComponentes(aux);
          for (int c = 0; c < combinado.CountComponentes(); ++c) {
            TArticulo& parte = *combinado.GetComponente(c);
            sacar(parte, qp * parte.factor * plato.factor);
          }
        }
        extras(plato, qp);
      }
    }
  }
}

void TTicket::ActualizarStock(db::Statement& statement) {
  MoverStock(statement, 1);
  ActualizarRapeles(statement);
  Notificar(OnCambio);
}

void TTicket::RevertirStock(db::Statement& statement) {
  MoverStock(statement, -1);
  RevertirRapeles(statement);
  Notificar(OnCambio);
}
