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

// More diners than any room seats.
constexpr int kMaxComensales = 9999;

// Whether `sql` finds a row for the code bound as :CODIGO.
template <class Codigo>
bool ExisteCodigo(db::Query& q, const char* sql, const Codigo& codigo) {
  q.Close();
  q.SetSql(sql);
  if constexpr (std::is_same_v<Codigo, int>)
    q.ParamByName("CODIGO").SetInteger(codigo);
  else
    q.ParamByName("CODIGO").SetString(codigo);
  q.Open();
  const bool hay = q.RecordCount() > 0;
  q.Close();
  return hay;
}

std::string NombreLineaCodigo(const TLineaVenta& l, size_t i) {
  std::string n = "la línea " + std::to_string(i + 1);
  if (!l.CONCEPTO.empty()) n += " (" + l.CONCEPTO + ")";
  return n;
}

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
  ticket.ComprobarLimites();
}

void TCartovaMethods::ComprobarCodigos(TTicket& ticket, db::Query& query) {
  const int comensales = ticket.Localizador.NCOMENSALES;
  if (comensales < 0 || comensales > kMaxComensales)
    throw ETicketNoValido("El número de comensales (" + std::to_string(comensales) + ") debe estar entre 0 y " +
                          std::to_string(kMaxComensales) + ".");
  const std::string& almacen = ticket.Caja().Almacen.ALMACEN_;
  if (!almacen.empty() && !ExisteCodigo(query, "SELECT ALMACEN_ FROM ALMACEN WHERE ALMACEN_ = :CODIGO", almacen))
    throw ETicketNoValido("El almacén " + almacen + " no existe.");
  // Each distinct code is looked up once: a table of fifty lines mostly repeats a few.
  std::set<std::string> vendedores;
  std::set<int> ivas;
  const auto vendedorExiste = [&](const std::string& v) {
    if (v.empty() || vendedores.count(v)) return true;
    if (!ExisteCodigo(query, "SELECT VENDEDOR_ FROM VENDEDOR WHERE VENDEDOR_ = :CODIGO", v)) return false;
    vendedores.insert(v);
    return true;
  };
  if (!vendedorExiste(ticket.Vendedor.GetVendedor()))
    throw ETicketNoValido("El vendedor " + ticket.Vendedor.GetVendedor() + " no existe.");
  const TListaLineas& lineas = ticket.GetListaLineas();
  for (size_t i = 0; i < lineas.size(); ++i) {
    if (!lineas[i]) continue;
    const TLineaVenta& l = *lineas[i];
    if (!vendedorExiste(l.Vendedor.GetVendedor()))
      throw ETicketNoValido("El vendedor " + l.Vendedor.GetVendedor() + " de " + NombreLineaCodigo(l, i) + " no existe.");
    // A line without a VAT code (0) takes none; any other code must be a rate on file, or the
    // line would be sold at 0 % under a rate nobody declares.
    const int iva = l.Articulo->Iva ? l.Articulo->Iva->IVA_ : 0;
    if (iva < 1 || ivas.count(iva)) continue;
    if (!ExisteCodigo(query, "SELECT IVA_ FROM IVA WHERE IVA_ = :CODIGO", iva))
      throw ETicketNoValido("El tipo de IVA " + std::to_string(iva) + " de " + NombreLineaCodigo(l, i) + " no existe.");
    ivas.insert(iva);
  }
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
    if (!TTicket::ImporteValido(p.importe))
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
