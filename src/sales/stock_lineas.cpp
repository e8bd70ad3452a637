/*
 * Turns each line into signed quantities that pass through one shared warehouse object: `sacar`
 * discounts a single article, and `extras` calls it for the articles attached to another. Within a
 * line the article or its breakdown goes first, then extras, kit parts and menu dishes. The sign
 * is folded into the quantities, so taking out and putting back follow the same path.
 */
#include "sales/stock_lineas.h"

#include <cmath>

#include "catalogue/articulo_propio.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/extra_articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/kit.h"
#include "catalogue/magnitud.h"
#include "catalogue/menu_tpv.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "stock/almacen.h"

namespace {

TDesglose* Seleccionado(const TArticulo& a) {
  return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
}

}  // namespace

void MoverStockLineas(const TListaLineas& lineas, const std::string& codigoAlmacen,
                      db::Statement& statement, double signo) {
  TAlmacen almacen;
  almacen.SetCodigo(codigoAlmacen);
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
  for (const auto& l : lineas) {
    if (!l) continue;
    TArticulo& art = *l->Articulo;
    const double q = l->CANTIDAD * signo;
    TDesglose* b = Seleccionado(art);
    if (!b) {
      const bool porCajas = art.Magnitud && art.Magnitud->PORCAJAS;
      // Sold by boxes, a quantity of 3 takes out 3; otherwise 3 with factor 0.5 takes out 1.5.
      sacar(art, porCajas ? q : q * art.factor);
    } else {
      if (b->TieneValoresFijos() && !l->Kit) sacar(art, q * b->FACTOR);
      // A breakdown FACTOR of 0 falls back to the article's own factor.
      b->ActualizarStock(statement, almacen, q * (b->FACTOR != 0 ? b->FACTOR : art.factor));
    }
    extras(art, q);
    if (l->Kit)
      for (int i = 0; i < l->Kit->CountComponentes(); ++i) {
        TArticulo& c = *l->Kit->GetComponente(i);
        sacar(c, q * c.factor);
      }
    if (!l->Menu) continue;
    // A fixed menu's dishes already hold the menus ordered; the line's quantity only says
    // whether they are sold or given back.
    const double porMenu = (l->CANTIDAD < 0 ? -1.0 : 1.0) * signo;
    for (int g = 0; g < l->Menu->CountGrupos(); ++g) {
      TGrupo& grupo = *l->Menu->GetGrupo(g);
      for (int i = 0; i < grupo.CountArticulos(); ++i) {
        TArticulo& plato = *grupo.GetArticulo(i);
        // Trunc cuts toward zero: a dish quantity of 2.7 on a line of -1 with `signo` 1 gives -2,
        // which puts 2 back.
        const double qp = std::trunc(plato.Cantidad) * porMenu;
        sacar(plato, qp * plato.factor);
        if (TDesglose* bp = Seleccionado(plato))
          bp->ActualizarStock(statement, almacen, qp * plato.factor);
        if (plato.EsCombinado(aux)) {
          TCombinado combinado;
          combinado.SetCodigo(plato.articulo_);
          combinado.LoadComponentes(aux);
          for (int c = 0; c < combinado.CountComponentes(); ++c) {
            TArticulo& parte = *combinado.GetComponente(c);
            // Both factors multiply: 2 dishes of factor 0.5, with a part of factor 3, take out 3
            // of that part.
            sacar(parte, qp * parte.factor * plato.factor);
          }
        }
        extras(plato, qp);
      }
    }
  }
}
