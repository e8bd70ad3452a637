// What a ticket must be before it becomes a final document: lines with their VAT, numbers a
// till can hold, and, when it is collected, a payment that adds up to what it costs.
#include <cmath>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "engine/cartova_methods.h"
#include "platform/db/query.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace {

// The largest quantity and price a line takes, and the largest amount a line or a ticket
// reaches: far above any sale, and low enough that sums of them stay exact to the cent.
constexpr double kMaxCantidad = 1e6;
constexpr double kMaxPrecio = 1e8;
constexpr double kMaxImporte = 1e12;

bool Valido(double v, double maximo) { return std::isfinite(v) && std::fabs(v) <= maximo; }
bool Porcentaje(double v) { return std::isfinite(v) && v >= 0 && v <= 100; }

std::string Nombre(const TLineaVenta& l, size_t i) {
  std::string n = "la línea " + std::to_string(i + 1);
  if (!l.CONCEPTO.empty()) n += " (" + l.CONCEPTO + ")";
  return n;
}

long long Centimos(double v) { return std::llround(v * 100); }

}  // namespace

void TCartovaMethods::CompletarIva(TTicket& ticket, db::Query& query) {
  for (const auto& l : ticket.GetListaLineas()) {
    if (!l || !l->Articulo->Iva || l->Articulo->Iva->IVA_ >= 1 || l->Articulo->articulo_.empty()) continue;
    TIva& iva = *l->Articulo->Iva;
    query.Close();
    query.SetSql("SELECT IVA_ FROM ARTICULO WHERE ARTICULO_ = :ARTICULO_");
    query.ParamByName("ARTICULO_").SetString(l->Articulo->articulo_);
    query.Open();
    const int codigo = query.RecordCount() > 0 ? query.FieldByName("IVA_").AsInteger() : 0;
    query.Close();
    if (codigo < 1) continue;
    iva.IVA_ = codigo;
    iva.Select(query);
  }
}

void TCartovaMethods::ComprobarTicketFinal(TTicket& ticket) {
  const TListaLineas& lineas = ticket.GetListaLineas();
  size_t n = 0;
  for (const auto& l : lineas) n += l != nullptr;
  if (n == 0) throw ETicketNoValido("El ticket no tiene líneas: no se puede cerrar un ticket vacío.");
  if (!Porcentaje(ticket.PorDto)) throw ETicketNoValido("El descuento del ticket debe estar entre 0 y 100.");
  for (size_t i = 0; i < lineas.size(); ++i) {
    if (!lineas[i]) continue;
    const TLineaVenta& l = *lineas[i];
    if (!Valido(l.CANTIDAD, kMaxCantidad))
      throw ETicketNoValido("La cantidad de " + Nombre(l, i) + " no es válida: " + FormatNumber(l.CANTIDAD) + ".");
    if (!Valido(l.PRECIO, kMaxPrecio))
      throw ETicketNoValido("El precio de " + Nombre(l, i) + " no es válido: " + FormatNumber(l.PRECIO) + ".");
    if (!Porcentaje(l.DTO)) throw ETicketNoValido("El descuento de " + Nombre(l, i) + " debe estar entre 0 y 100.");
    for (double importe : {l.BASE, l.CUANTIAIVA, l.RECARGO, l.CUANTIADTO})
      if (!Valido(importe, kMaxImporte)) throw ETicketNoValido("El importe de " + Nombre(l, i) + " no es válido.");
  }
  for (double importe : {ticket.Base, ticket.CuantiaIva, ticket.CuantiaRecargo, ticket.ImporteTotal, ticket.APagar})
    if (!Valido(importe, kMaxImporte)) throw ETicketNoValido("El importe del ticket no es válido.");
}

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
    if (!Valido(p.importe, kMaxImporte))
      throw ETicketNoValido(std::string("El importe de ") + p.nombre + " del cobro no es válido.");
    if (Centimos(p.importe) != 0 && (Centimos(p.importe) < 0) != devolucion)
      throw ETicketNoValido(std::string("El importe de ") + p.nombre + " del cobro no puede ser " +
                            (devolucion ? "positivo en una devolución." : "negativo."));
  }
  // Change is handed back in cash, out of what was paid in cash.
  if (std::llabs(Centimos(ticket.Cambio)) > std::llabs(Centimos(ticket.Contado)))
    throw ETicketNoValido("El cambio (" + FormatAmount(ticket.Cambio) +
                          ") no puede ser mayor que lo pagado en efectivo (" + FormatAmount(ticket.Contado) + ").");
  if (std::llabs(Centimos(ticket.Bonificacion)) > std::llabs(Centimos(total)))
    throw ETicketNoValido("La bonificación no puede ser mayor que el total del ticket.");
  const long long pagado = Centimos(ticket.Contado) + Centimos(ticket.Tarjeta) + Centimos(ticket.Cuenta) +
                           Centimos(ticket.Vale) - Centimos(ticket.Cambio);
  const long long aPagar = Centimos(total) - Centimos(ticket.Bonificacion);
  if (pagado != aPagar)
    throw ETicketNoValido("El cobro no cuadra: se ha pagado " + FormatAmount(pagado / 100.0) +
                          " y el ticket es de " + FormatAmount(aPagar / 100.0) + ".");
}
