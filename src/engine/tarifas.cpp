// Pricing a ticket's lines: the tariff that applies to the table or the customer, the special
// prices of the daily window.
#include "engine/tarifas.h"

#include <cmath>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/desglose.h"
#include "engine/cartova_methods.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"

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
