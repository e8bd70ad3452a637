/*
 * Reduces a ticket's lines and payment to whole numbers, so that sales compare exactly despite the
 * noise of doubles.
 */
#include "engine/venta_cobrada.h"

#include <algorithm>
#include <cmath>

#include "catalogue/articulo.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace venta {

Linea LineaDe(const TLineaVenta& l) {
  // Articulo must be set; a quantity of 1.5 at 2.35 gives 1500 and 23500.
  return {l.NUM_LIN_ART, l.Articulo->articulo_, std::llround(l.CANTIDAD * 1000), std::llround(l.PRECIO * 10000)};
}

std::vector<Linea> LineasDe(const TTicket& ticket) {
  std::vector<Linea> lineas;
  for (const auto& l : ticket.GetListaLineas())
    if (l) lineas.push_back(LineaDe(*l));
  // Makes the result independent of the order of the ticket's list.
  std::sort(lineas.begin(), lineas.end());
  return lineas;
}

Pago PagoDe(const TTicket& t) {
  // Rounds because truncating would lose a cent: 19.99 * 100 falls just under 1999.
  auto centimos = [](double importe) { return std::llround(importe * 100); };
  return {t.Cliente.CLIENTE_,     centimos(t.Contado), centimos(t.Tarjeta),      centimos(t.Vale),
          centimos(t.Cuenta),     centimos(t.Cambio),  centimos(t.Bonificacion)};
}

std::string ParteYaCobrada(const std::string& documento) {
  return "Esta parte ya se había cobrado como " + documento +
         "; si es la de otro comensal, recupere la mesa de nuevo para cobrarla.";
}

}  // namespace venta
