#include "tickets/lineas_por_numero.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace {

[[noreturn]] void CopiaIlegible() { throw std::runtime_error(TTicket::kMesaCambiada); }

}  // namespace

bool AnyadidaALaVez(const TLineaVenta& suya, const TLineaVenta& guardada) {
  return suya.HoraDelDispositivo && suya.HORA.FormatDateTime() == guardada.HORA.FormatDateTime();
}

std::multimap<int, const TLineaVenta*> LineasPorNumero(const TTicket& copia, const TListaLineas* otras) {
  const TListaLineas& suyas = copia.GetListaLineas();
  const bool numerada = std::any_of(suyas.begin(), suyas.end(), [](const auto& l) { return l && l->NUM_LIN_ART >= 0; });
  std::multimap<int, const TLineaVenta*> porNumero;
  for (size_t i = 0; i < suyas.size(); ++i) {
    if (!suyas[i]) continue;
    const int numero = numerada ? suyas[i]->NUM_LIN_ART : static_cast<int>(i);
    if (numero >= 0) porNumero.emplace(numero, suyas[i].get());
  }
  if (otras)
    for (const auto& l : *otras)
      if (l && l->NUM_LIN_ART >= 0) porNumero.emplace(l->NUM_LIN_ART, l.get());
  return porNumero;
}

std::vector<const TLineaVenta*> ParejasPorNumero(const TTicket& guardado, const TTicket& copia,
                                                 const TListaLineas* otras) {
  const std::multimap<int, const TLineaVenta*> porNumero = LineasPorNumero(copia, otras);
  const TListaLineas& suyas = guardado.GetListaLineas();
  std::vector<const TLineaVenta*> parejas(suyas.size(), nullptr);
  // Copy lines under a kept line's number that are not that line: of another article (a line the
  // device added, numbered by its place, which a line deleted before it made this number's), or a
  // second of its article (the same, added beside a line of that article).
  std::vector<const TLineaVenta*> sinNumero;
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k]) continue;
    const auto [desde, hasta] = porNumero.equal_range(suyas[k]->NUM_LIN_ART);
    std::vector<const TLineaVenta*> suArticulo;
    for (auto l = desde; l != hasta; ++l)
      (l->second->Articulo->articulo_ == suyas[k]->Articulo->articulo_ ? suArticulo : sinNumero).push_back(l->second);
    if (desde == hasta) continue;
    // Only lines of other articles under it: the copy numbers its lines otherwise than the table.
    if (suArticulo.empty()) CopiaIlegible();
    if (suArticulo.size() == 1) {
      parejas[k] = suArticulo.front();
      continue;
    }
    // Two of its article under its number: the stored line is the one that says it was added at
    // its moment, and each other says a moment of its own; else the line was split on the device,
    // and which part is which cannot be told.
    for (const TLineaVenta* l : suArticulo) {
      if (!l->HoraDelDispositivo) CopiaIlegible();
      if (!AnyadidaALaVez(*l, *suyas[k])) {
        sinNumero.push_back(l);
      } else if (parejas[k]) {
        CopiaIlegible();
      } else {
        parejas[k] = l;
      }
    }
    if (!parejas[k]) CopiaIlegible();
  }
  // A line that cannot be named by its number is named by its article and moment: the device
  // wrote it before, and it was stored then under a number of the table's, which no copy line
  // names now. It is that stored line when exactly one such is left; none, it is new; more, or
  // two copy lines for one, cannot be told apart.
  std::vector<size_t> dondeVa(sinNumero.size(), suyas.size());
  for (size_t i = 0; i < sinNumero.size(); ++i)
    for (size_t k = 0; k < suyas.size(); ++k) {
      if (!suyas[k] || parejas[k] || suyas[k]->Articulo->articulo_ != sinNumero[i]->Articulo->articulo_ ||
          !AnyadidaALaVez(*sinNumero[i], *suyas[k]))
        continue;
      if (dondeVa[i] != suyas.size()) CopiaIlegible();
      dondeVa[i] = k;
    }
  for (size_t i = 0; i < sinNumero.size(); ++i) {
    if (dondeVa[i] == suyas.size()) continue;
    if (parejas[dondeVa[i]]) CopiaIlegible();
    parejas[dondeVa[i]] = sinNumero[i];
  }
  return parejas;
}

std::vector<const TLineaVenta*> ParejasPorNumeroOLugar(const TTicket& guardado, const TTicket& copia,
                                                       const TListaLineas* otras) {
  try {
    return ParejasPorNumero(guardado, copia, otras);
  } catch (const std::runtime_error&) {
    // The copy's lines in the order of their numbers, which must be its places 0, 1, 2...
    const std::multimap<int, const TLineaVenta*> porNumero = LineasPorNumero(copia, otras);
    std::vector<const TLineaVenta*> suyas;
    for (const auto& [numero, l] : porNumero) {
      if (numero != static_cast<int>(suyas.size())) throw;
      suyas.push_back(l);
    }
    const TListaLineas& guardadas = guardado.GetListaLineas();
    std::vector<const TLineaVenta*> mesa;  // the stored lines in order, and where each is
    std::vector<size_t> donde;
    for (size_t k = 0; k < guardadas.size(); ++k)
      if (guardadas[k]) {
        mesa.push_back(guardadas[k].get());
        donde.push_back(k);
      }
    const auto pagada = [&](size_t j) { return std::fabs(mesa[j]->CANTIDAD) < 0.0005; };
    const auto misma = [&](size_t i, size_t j) { return suyas[i]->Articulo->articulo_ == mesa[j]->Articulo->articulo_; };
    // maneras[i][j]: in how many ways (0, 1, or 2 for more) the copy's lines from i on are the
    // stored lines from j on with lines paid whole left out.
    const size_t n = suyas.size(), m = mesa.size();
    std::vector<std::vector<int>> maneras(n + 1, std::vector<int>(m + 1, 0));
    maneras[n][m] = 1;
    for (size_t j = m; j-- > 0;) maneras[n][j] = pagada(j) ? maneras[n][j + 1] : 0;
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        maneras[i][j] = std::min(2, (pagada(j) ? maneras[i][j + 1] : 0) + (misma(i, j) ? maneras[i + 1][j + 1] : 0));
    if (maneras[0][0] != 1) throw;
    std::vector<const TLineaVenta*> parejas(guardadas.size(), nullptr);
    for (size_t i = 0, j = 0; i < n; ++j)
      if (misma(i, j) && maneras[i + 1][j + 1] > 0) parejas[donde[j]] = suyas[i++];
    return parejas;
  }
}
