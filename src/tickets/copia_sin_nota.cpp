#include "tickets/copia_sin_nota.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sales/linea_venta.h"
#include "tickets/lineas_por_numero.h"
#include "tickets/ticket.h"

namespace {

constexpr double kMargenSinNota = 0.0005;  // quantities are kept to the thousandth

bool IgualCantidad(double a, double b) { return std::fabs(a - b) < kMargenSinNota; }

// The line as stored, word for word where the copy says it: a copy line that says less of the
// kitchen (a reply that carried no marks) takes the stored marks when it is written.
bool MismaLinea(const TTicket& guardado, const TLineaVenta& g, const TTicket& copia, const TLineaVenta& l) {
  if (l.Articulo->articulo_ != g.Articulo->articulo_ || !IgualCantidad(l.CANTIDAD, g.CANTIDAD)) return false;
  if (copia.VendedorDeLinea(l) != guardado.VendedorDeLinea(g)) return false;
  if (l.HoraDelDispositivo && !AnyadidaALaVez(l, g)) return false;
  // The service hands a line out with the device that added it: a line of another device (or of
  // none) under its number, at its second, is one this device added itself.
  if (l.ID_TERMINAL_LIN != g.ID_TERMINAL_LIN) return false;
  if (l.COMANDAIMPRESA && !g.COMANDAIMPRESA) return false;
  return std::fabs(l.UDS_COMANDA) <= std::fabs(g.UDS_COMANDA) + kMargenSinNota;
}

[[noreturn]] void MesaCambiada() { throw std::runtime_error(TTicket::kMesaCambiada); }

}  // namespace

void ComprobarCopiaSinNota(const TTicket& guardado, const TTicket& copia, LugarDeCopia lugar) {
  if (lugar == LugarDeCopia::ElMismo && (copia.Localizador.LOCALIZADOR_ != guardado.Localizador.LOCALIZADOR_ ||
                                         copia.Localizador.TIPO != guardado.Localizador.TIPO))
    MesaCambiada();
  // Each stored line is the copy's line under its number (tickets/lineas_por_numero.h), and the
  // only one there: a device that added a line since it was handed the table numbered it after the
  // table's.
  const std::vector<const TLineaVenta*> enCopia = ParejasPorNumero(guardado, copia);
  const std::multimap<int, const TLineaVenta*> porNumero = LineasPorNumero(copia);
  const TListaLineas& suyas = guardado.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k]) continue;
    const TLineaVenta& g = *suyas[k];
    if (porNumero.count(g.NUM_LIN_ART) > 1) MesaCambiada();
    if (enCopia[k] ? !MismaLinea(guardado, g, copia, *enCopia[k]) : !IgualCantidad(g.CANTIDAD, 0)) MesaCambiada();
  }
  // What is left names no stored line: new, unless it is a stored line's share split off.
  for (const auto& l : copia.GetListaLineas()) {
    if (!l || std::find(enCopia.begin(), enCopia.end(), l.get()) != enCopia.end()) continue;
    for (const auto& g : suyas)
      if (g && g->Articulo->articulo_ == l->Articulo->articulo_ && AnyadidaALaVez(*l, *g)) MesaCambiada();
  }
}
