// The numbers a stored ticket may hold: quantities, prices, discounts and amounts a till can
// total, bill and collect; and the codes it names, which must be on file. A ticket outside them
// is never stored, in whatever form: a table whose parked ticket held them could then be neither
// billed, collected nor parked again.
#include <cmath>
#include <set>
#include <string>
#include <type_traits>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "foundation/excepciones.h"
#include "platform/db/query.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

// The largest quantity and price a line takes, and the largest amount a line or a ticket
// reaches: far above any sale, and low enough that sums of them stay exact to the cent.
constexpr double kMaxCantidad = 1e6;
constexpr double kMaxPrecio = 1e8;
constexpr double kMaxImporte = 1e12;
// How far a line's discount per unit may stand from what its percentage gives: the cent a device
// rounds it to.
constexpr double kToleranciaDto = 0.01 + 1e-9;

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

bool LimiteValido(double v, double maximo) { return std::isfinite(v) && std::fabs(v) <= maximo; }
bool PorcentajeValido(double v) { return std::isfinite(v) && v >= 0 && v <= 100; }

std::string NombreLineaLimite(const TLineaVenta& l, size_t i) {
  std::string n = "la línea " + std::to_string(i + 1);
  if (!l.CONCEPTO.empty()) n += " (" + l.CONCEPTO + ")";
  return n;
}

}  // namespace

bool TTicket::ImporteValido(double importe) { return LimiteValido(importe, kMaxImporte); }

void TTicket::ComprobarLimites() const {
  if (!PorcentajeValido(PorDto)) throw ETicketNoValido("El descuento del ticket debe estar entre 0 y 100.");
  for (size_t i = 0; i < lineas_.size(); ++i) {
    if (!lineas_[i]) continue;
    const TLineaVenta& l = *lineas_[i];
    if (!LimiteValido(l.CANTIDAD, kMaxCantidad))
      throw ETicketNoValido("La cantidad de " + NombreLineaLimite(l, i) + " no es válida: " + FormatNumber(l.CANTIDAD) + ".");
    if (!LimiteValido(l.PRECIO, kMaxPrecio))
      throw ETicketNoValido("El precio de " + NombreLineaLimite(l, i) + " no es válido: " + FormatNumber(l.PRECIO) + ".");
    if (!PorcentajeValido(l.DTO)) throw ETicketNoValido("El descuento de " + NombreLineaLimite(l, i) + " debe estar entre 0 y 100.");
    for (double importe : {l.BASE, l.CUANTIAIVA, l.RECARGO, l.CUANTIADTO})
      if (!ImporteValido(importe)) throw ETicketNoValido("El importe de " + NombreLineaLimite(l, i) + " no es válido.");
    // A discount takes off at most the whole price (to the cent): more would pay the customer
    // for the line, a negative line by other means, and one of the other sign would raise it.
    const double dtoConSigno = std::signbit(l.PRECIO) ? -l.ImporteDto : l.ImporteDto;
    if (dtoConSigno < -kToleranciaDto || dtoConSigno > std::fabs(l.PRECIO) + kToleranciaDto)
      throw ETicketNoValido("El descuento de " + NombreLineaLimite(l, i) + " (" + FormatAmount(l.ImporteDto) +
                            " por unidad) no puede ser mayor que su precio (" + FormatAmount(l.PRECIO) +
                            ") ni de otro signo.");
    // The line is charged its discount per unit; its percentage only names it. A percentage that
    // the amount does not give (to the cent a device rounds it to) would be stored as a
    // discount the customer never had.
    const double porUnidad = l.PRECIO * l.DTO / 100;
    if (l.DTO != 0 && std::fabs(l.ImporteDto - porUnidad) > kToleranciaDto)
      throw ETicketNoValido("El descuento de " + NombreLineaLimite(l, i) + " no cuadra: el " + FormatNumber(l.DTO) + " % de " +
                            FormatAmount(l.PRECIO) + " son " + FormatAmount(porUnidad) +
                            " por unidad y la línea descuenta " + FormatAmount(l.ImporteDto) + ".");
  }
  for (double importe : {Base, CuantiaIva, CuantiaRecargo, ImporteTotal, APagar})
    if (!ImporteValido(importe)) throw ETicketNoValido("El importe del ticket no es válido.");
}

void TTicket::ComprobarCodigos(db::Query& query) const {
  const int comensales = Localizador.NCOMENSALES;
  if (comensales < 0 || comensales > kMaxComensales)
    throw ETicketNoValido("El número de comensales (" + std::to_string(comensales) + ") debe estar entre 0 y " +
                          std::to_string(kMaxComensales) + ".");
  // A ticket of no till on file is one no till's closing takes in, and none collects.
  if (!ExisteCodigo(query, "SELECT CAJA_ FROM CAJA WHERE CAJA_ = :CODIGO", Caja().CAJA_))
    throw ETicketNoValido("La caja " + std::to_string(Caja().CAJA_) + " no existe.");
  const std::string& almacen = Caja().Almacen.ALMACEN_;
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
  if (!vendedorExiste(Vendedor.GetVendedor()))
    throw ETicketNoValido("El vendedor " + Vendedor.GetVendedor() + " no existe.");
  for (size_t i = 0; i < lineas_.size(); ++i) {
    if (!lineas_[i]) continue;
    const TLineaVenta& l = *lineas_[i];
    if (!vendedorExiste(l.Vendedor.GetVendedor()))
      throw ETicketNoValido("El vendedor " + l.Vendedor.GetVendedor() + " de " + NombreLineaLimite(l, i) + " no existe.");
    // A line without a VAT code (0) takes none; any other code must be a rate on file, or the
    // line would be sold at 0 % under a rate nobody declares.
    const int iva = l.Articulo->Iva ? l.Articulo->Iva->IVA_ : 0;
    if (iva < 1 || ivas.count(iva)) continue;
    if (!ExisteCodigo(query, "SELECT IVA_ FROM IVA WHERE IVA_ = :CODIGO", iva))
      throw ETicketNoValido("El tipo de IVA " + std::to_string(iva) + " de " + NombreLineaLimite(l, i) + " no existe.");
    ivas.insert(iva);
  }
}
