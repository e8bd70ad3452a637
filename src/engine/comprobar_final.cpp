// What a ticket must be before it becomes a final document: lines with their VAT, numbers a
// till can hold, and, when it is collected, a payment that adds up to what it costs.
#include <cmath>
#include <set>
#include <string>
#include <type_traits>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "engine/cartova_methods.h"
#include "platform/db/query.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "stock/almacen.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

long long Centimos(double v) { return std::llround(v * 100); }

}  // namespace

// Gives each line that lacks a VAT code the one on its article's row, then loads that VAT through
// Select. ConsolidarTicket runs it before CalcularTotales.
void TCartovaMethods::CompletarIva(TTicket& ticket, db::Query& query) {
  for (const auto& l : ticket.GetListaLineas()) {
    // Passed over: null entries, lines that already have a VAT code, and lines with no article
    // code to look up.
    if (!l || !l->Articulo->Iva || l->Articulo->Iva->IVA_ >= 1 || l->Articulo->articulo_.empty()) continue;
    TIva& iva = *l->Articulo->Iva;
    query.Close();
    query.SetSql("SELECT IVA_ FROM ARTICULO WHERE ARTICULO_ = :ARTICULO_");
    query.ParamByName("ARTICULO_").SetString(l->Articulo->articulo_);
    query.Open();
    const int codigo = query.RecordCount() > 0 ? query.FieldByName("IVA_").AsInteger() : 0;
    query.Close();
    // An article with no row reads as 0: the line keeps the VAT it came with, and nothing is
    // thrown.
    if (codigo < 1) continue;
    iva.IVA_ = codigo;
    iva.Select(query);
  }
}

// Null entries are not counted, so a list holding nothing else is refused as empty.
void TCartovaMethods::ComprobarTicketFinal(TTicket& ticket) {
  const TListaLineas& lineas = ticket.GetListaLineas();
  size_t n = 0;
  for (const auto& l : lineas) n += l != nullptr;
  if (n == 0) throw ETicketNoValido("El ticket no tiene líneas: no se puede cerrar un ticket vacío.");
  ticket.ComprobarLimites();
}

void TCartovaMethods::ComprobarCodigos(TTicket& ticket, db::Query& query) { ticket.ComprobarCodigos(query); }

// Throws ETicketNoValido at the first rule broken. It reads ImporteTotal as it stands, so the
// totals must be calculated before.
void TCartovaMethods::ComprobarPago(const TTicket& ticket) {
  const double total = ticket.ImporteTotal;
  const struct {
    double importe;
    const char* nombre;
  } pagos[] = {{ticket.Contado, "efectivo"},     {ticket.Tarjeta, "tarjeta"}, {ticket.Cuenta, "cuenta"},
               {ticket.Vale, "vale"},            {ticket.Cambio, "cambio"},   {ticket.Bonificacion, "bonificación"}};
  // A sale is paid with amounts of its own sign: a return gives money back.
  const bool devolucion = total < 0;
  for (const auto& p : pagos) {
    if (!TTicket::ImporteValido(p.importe))
      throw ETicketNoValido(std::string("El importe de ") + p.nombre + " del cobro no es válido.");
    // An amount that rounds to zero cents passes with either sign. A total of zero counts as a
    // sale, so negative amounts are refused.
    if (Centimos(p.importe) != 0 && (Centimos(p.importe) < 0) != devolucion)
      throw ETicketNoValido(std::string("El importe de ") + p.nombre + " del cobro no puede ser " +
                            (devolucion ? "positivo en una devolución." : "negativo."));
  }
  // Change is handed back in cash, out of what was paid in cash.
  if (std::llabs(Centimos(ticket.Cambio)) > std::llabs(Centimos(ticket.Contado)))
    throw ETicketNoValido("El cambio (" + FormatAmount(ticket.Cambio) +
                          ") no puede ser mayor que lo pagado en efectivo (" + FormatAmount(ticket.Contado) + ").");
  // Magnitudes are compared because a return's amounts are negative: -12.00 against a total of
  // -10.00 is refused.
  if (std::llabs(Centimos(ticket.Bonificacion)) > std::llabs(Centimos(total)))
    throw ETicketNoValido("La bonificación no puede ser mayor que el total del ticket.");
  const long long pagado = Centimos(ticket.Contado) + Centimos(ticket.Tarjeta) + Centimos(ticket.Cuenta) +
                           Centimos(ticket.Vale) - Centimos(ticket.Cambio);
  const long long aPagar = Centimos(total) - Centimos(ticket.Bonificacion);
  // The match must be exact to the cent: 30.00 in cash less 12.00 change is 1800, as is a total of
  // 20.00 less a 2.00 bonificación.
  if (pagado != aPagar)
    throw ETicketNoValido("El cobro no cuadra: se ha pagado " + FormatAmount(pagado / 100.0) +
                          " y el ticket es de " + FormatAmount(aPagar / 100.0) + ".");
}
