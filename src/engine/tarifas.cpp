// Pricing a ticket's lines: the tariff that applies to the table or the customer, the special
// prices of the daily window, and a ticket from a device priced again line by line.
#include "engine/tarifas.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "catalogue/menu_tpv.h"
#include "engine/cartova_methods.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

constexpr long long kMsDia = 86'400'000;

// Milliseconds since the start of the moment's own day.
long long MsDelDia(TDateTime t) { return std::llround(t.TimePart().value * kMsDia) % kMsDia; }

}  // namespace

bool EnHorarioEspecial(TDateTime horaInicial, TDateTime horaFinal, TDateTime ahora) {
  long long inicio = MsDelDia(horaInicial);
  long long fin = MsDelDia(horaFinal);
  const long long momento = MsDelDia(ahora);
  // Across midnight the window is moved a day to hold the moment where it can: back when the
  // moment comes before the start, else forward when the end has passed.
  if (fin < inicio) {
    if (momento < inicio)
      inicio -= kMsDia;
    else if (fin < momento)
      fin += kMsDia;
  }
  return inicio <= momento && momento < fin;
}

TDateTime TCartovaMethods::OpcionHora(const std::string& clave) const {
  const std::string valor = GetOpcion(clave);
  // The session keeps a time alone as hh:nn:ss, anything else as a date with or without time.
  if (const auto t = TDateTime::ParseTimeOfDay(valor)) return *t;
  if (const auto t = TDateTime::Parse(valor)) return *t;
  throw std::invalid_argument("'" + valor + "' is not a valid date and time");
}

double TCartovaMethods::GetTarifaEspecial(TTicket& ticket, TLineaVenta& linea) {
  const TDateTime inicio = OpcionHora("HORA_INICIAL_TS");
  const TDateTime fin = OpcionHora("HORA_FINAL_TS");
  const bool especial = OpcionActiva("TARIFAS_ESPECIALES") && EnHorarioEspecial(inicio, fin, TDateTime::Now());

  // The customer's tariff replaces the table's, except for the cash customer, who brings none.
  const std::string& tarifa =
      OpcionActiva("TARIFA_CLIENTE") && ticket.Cliente.CLIENTE_ != OpcionEntera("CLIENTE_CONTADO")
          ? ticket.Cliente.TARIFA
          : ticket.Localizador.TARIFA;

  TArticulo& articulo = *linea.Articulo;
  TDesglose* desglose = articulo.Desgloses ? articulo.Desgloses->GetSeleccionado() : nullptr;
  if (desglose) desglose->LoadTarifas(SessionData.Query());
  db::Statement& sql = SessionData.SQL();
  double precio = articulo.GetPrecioTarifa(sql, tarifa, desglose, especial, 0);
  // A breakdown without a price in the tariff sells at its article's.
  if (precio == 0 && desglose) precio = articulo.GetPrecioTarifa(sql, tarifa, nullptr, especial, 0);
  linea.SetCodTarifa(tarifa);
  return precio;
}

namespace {

// Reads the line's article again and, when the line has no price and is no invitation, prices
// it as a new line. False when the line's breakdowns have no stock left to give it.
bool RecalcularLinea(TCartovaMethods& motor, db::Query& query, TTicket& ticket, TLineaVenta& linea) {
  TArticulo& articulo = *linea.Articulo;
  // The stored article may carry another course order and knows nothing of the breakdown the
  // device chose: both are the line's own and go back onto it, also when pricing fails.
  struct DevolverOrden {
    TArticulo& articulo;
    int orden;
    ~DevolverOrden() { articulo.SetOrdArt(orden); }
  } devolver{articulo, articulo.ordart};
  TConjuntoDesgloses elegidos;
  elegidos.Assign(*articulo.Desgloses);

  if (articulo.Select(query) == 0) return true;
  articulo.Desgloses->Assign(elegidos);
  if (linea.PRECIO != 0 || linea.INVITACION) return true;

  if (linea.EsKit && linea.CONCEPTO.empty()) {
    linea.SetConcepto(articulo.nombre);
  } else if (articulo.TieneValoresDinamicos() && motor.GetOpcion("STOCK_PROP_DIN") != "0") {
    const int modo = motor.OpcionEntera("STOCK_PROP_DIN");
    articulo.Desgloses->LimpiarSeleccion(true);
    articulo.Desgloses->AsignarStock(query, ticket.Caja().Almacen, linea.CANTIDAD, modo, nullptr, false);
    const TDesglose* desglose = articulo.Desgloses->GetSeleccionado();
    if (!desglose) return false;
    linea.SetCantidad(desglose->CantidadAsignada);
    linea.SetConcepto(std::string(text::TrimRight(articulo.nombre, text::Blanks::Control)));
  }

  linea.SetPrecio(motor.GetTarifaEspecial(ticket, linea));
  // Supplements per unit; a line of no units has none to share out.
  if (linea.EsMenu && linea.Menu) {
    linea.Menu->Articulo->SetTarifa1(linea.PRECIO);
    if (linea.CANTIDAD != 0) linea.SetPrecio(linea.PRECIO + linea.Menu->GetImporteArticulos() / linea.CANTIDAD);
  }
  if (!articulo.Extras.empty()) {
    articulo.SetTarifa1(linea.PRECIO);
    linea.SetPrecio(linea.PRECIO + articulo.GetImporteExtras());
  }
  linea.SetPorComision(linea.GetPorComisionVendedor(query));
  return true;
}

}  // namespace

void TCartovaMethods::RecalcularTicket(TTicket& ticket, bool) {
  TListaLineas& lineas = ticket.GetListaLineas();
  db::Query& query = SessionData.Query();
  // The ticket is priced again as far as it can be: whatever fails (a conversion, the database,
  // a line no stock can serve, which goes) ends the pricing at that line without a word, and the
  // ticket keeps the amounts it came with.
  try {
    for (std::size_t i = 0; i < lineas.size(); ++i) {
      TLineaVenta* linea = lineas[i].get();
      if (!linea || RecalcularLinea(*this, query, ticket, *linea)) continue;
      lineas.erase(lineas.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    std::erase_if(lineas, [](const std::unique_ptr<TLineaVenta>& l) { return !l; });
    ticket.CalcImportesLineas(OpcionActiva("IVA_INCLUIDO"), OpcionActiva("REC_INCLUIDO"),
                              OpcionActiva("USAR_OFERTAS"), SessionData.QueryTPV());
  } catch (const std::exception&) {
  }
}
