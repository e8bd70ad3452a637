#include "tickets/copia_sin_nota.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace {

constexpr double kMargenSinNota = 0.0005;  // quantities are kept to the thousandth

bool IgualCantidad(double a, double b) { return std::fabs(a - b) < kMargenSinNota; }

// The line as stored, word for word where the copy says it: a copy line that says less of the
// kitchen (a reply that carried no marks) takes the stored marks when it is written.
bool MismaLinea(const TTicket& guardado, const TLineaVenta& g, const TTicket& copia, const TLineaVenta& l) {
  if (l.Articulo->articulo_ != g.Articulo->articulo_ || !IgualCantidad(l.CANTIDAD, g.CANTIDAD)) return false;
  if (copia.VendedorDeLinea(l) != guardado.VendedorDeLinea(g)) return false;
  if (l.HoraDelDispositivo && l.HORA.FormatDateTime() != g.HORA.FormatDateTime()) return false;
  if (l.COMANDAIMPRESA && !g.COMANDAIMPRESA) return false;
  return std::fabs(l.UDS_COMANDA) <= std::fabs(g.UDS_COMANDA) + kMargenSinNota;
}

[[noreturn]] void MesaCambiada() { throw std::runtime_error(TTicket::kMesaCambiada); }

}  // namespace

void ComprobarCopiaSinNota(const TTicket& guardado, const TTicket& copia, LugarDeCopia lugar) {
  if (lugar == LugarDeCopia::ElMismo && (copia.Localizador.LOCALIZADOR_ != guardado.Localizador.LOCALIZADOR_ ||
                                         copia.Localizador.TIPO != guardado.Localizador.TIPO))
    MesaCambiada();
  // The copy's lines by the number each carries. Among numbered lines, one without a number is a
  // line the device added; a copy that numbers none counts each by its place.
  const TListaLineas& suyas = copia.GetListaLineas();
  const bool numerada = std::any_of(suyas.begin(), suyas.end(), [](const auto& l) { return l && l->NUM_LIN_ART >= 0; });
  std::multimap<int, const TLineaVenta*> porNumero;
  for (size_t i = 0; i < suyas.size(); ++i)
    if (suyas[i]) porNumero.emplace(numerada ? suyas[i]->NUM_LIN_ART : static_cast<int>(i), suyas[i].get());
  std::map<std::string, std::vector<std::string>> momentos;  // article -> moments of its stored lines
  for (const auto& g : guardado.GetListaLineas()) {
    if (!g) continue;
    momentos[g->Articulo->articulo_].push_back(g->HORA.FormatDateTime());
    const auto [desde, hasta] = porNumero.equal_range(g->NUM_LIN_ART);
    const auto n = std::distance(desde, hasta);
    if (n > 1 || (n == 0 && !IgualCantidad(g->CANTIDAD, 0)) ||
        (n == 1 && !MismaLinea(guardado, *g, copia, *desde->second)))
      MesaCambiada();
    porNumero.erase(desde, hasta);
  }
  // What is left names no stored line: new, unless it is a stored line's share split off.
  for (const auto& [numero, l] : porNumero) {
    (void)numero;
    if (!l->HoraDelDispositivo) continue;
    const auto m = momentos.find(l->Articulo->articulo_);
    if (m == momentos.end()) continue;
    for (const std::string& momento : m->second)
      if (momento == l->HORA.FormatDateTime()) MesaCambiada();
  }
}
