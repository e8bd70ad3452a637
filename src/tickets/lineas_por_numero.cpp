#include "tickets/lineas_por_numero.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <stdexcept>

#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace {

[[noreturn]] void CopiaIlegible() { throw std::runtime_error(TTicket::kMesaCambiada); }

// A stored line paid whole: at 0, which a device may hide (quantities are kept to the thousandth).
bool PagadaEntera(const TLineaVenta& l) { return std::fabs(l.CANTIDAD) < 0.0005; }

}  // namespace

bool AnyadidaALaVez(const TLineaVenta& suya, const TLineaVenta& guardada) {
  return suya.HoraDelDispositivo && suya.HORA.FormatDateTime() == guardada.HORA.FormatDateTime();
}

bool Contradice(const TLineaVenta& suya, const TLineaVenta& guardada) {
  return suya.HoraDelDispositivo && !guardada.HORA.IsZero() && !AnyadidaALaVez(suya, guardada);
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

namespace {

// How much a door lets the copy say beyond the numbers the table keeps.
enum class Lectura {
  // A copy from a device the service has no note of, and a copy the door has numbered already:
  // each line under its number, and nothing else read.
  PorNumero,
  // A copy made from the service's own replies, which number lines by their places: a line under
  // a number the table never used may say a stored line's article and moment.
  Entregada,
  // And edited since: a stored line's number may hold only lines the device added, once the
  // device deleted that line.
  Editada,
};

bool NombraArticulo(const std::multimap<int, const TLineaVenta*>& porNumero, const std::string& articulo) {
  return std::any_of(porNumero.begin(), porNumero.end(),
                     [&](const auto& l) { return l.second->Articulo->articulo_ == articulo; });
}

std::vector<const TLineaVenta*> Emparejar(const TTicket& guardado, const TTicket& copia, const TListaLineas* otras,
                                          Lectura lectura) {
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
    if (suArticulo.empty()) {
      // Only lines of other articles under it. A copy that names the stored line's article nowhere
      // deleted that line and added the others, which the device numbered by their places: a swap
      // of two lines keeps both articles in the copy. A line paid whole is never deleted (a device
      // hides it, and numbers by places past it). Else the copy numbers its lines otherwise than
      // the table.
      if (lectura != Lectura::Editada || PagadaEntera(*suyas[k]) ||
          NombraArticulo(porNumero, suyas[k]->Articulo->articulo_))
        CopiaIlegible();
      continue;
    }
    // The one line of its article under its number is that line, unless it says a moment other
    // than the line's: the device deleted the line and added one of its article, which took the
    // number of its place (a device is handed each line's moment, and keeps it).
    if (suArticulo.size() == 1) {
      if (Contradice(*suArticulo.front(), *suyas[k]))
        sinNumero.push_back(suArticulo.front());
      else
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
  // The service hands a table's lines out numbered by their places, where a set menu's dishes and
  // a line's extras take numbers of their own: a line under a number the table never used that
  // says a stored line's moment is named by it as well.
  if (lectura != Lectura::PorNumero) {
    std::vector<int> numeros;
    for (const auto& g : suyas)
      if (g) numeros.push_back(g->NUM_LIN_ART);
    for (const auto& [numero, l] : porNumero)
      if (l->HoraDelDispositivo && std::find(numeros.begin(), numeros.end(), numero) == numeros.end())
        sinNumero.push_back(l);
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

// The copy read by its places: its lines, in the order of their numbers (each number once, gaps
// left by a set menu's dishes and extras allowed), are the table's lines in the table's order, each
// of the same article, where the table's lines at 0 may be left out (a device hides them) and lines
// after the table's last are new (a device adds at the end). Of the readings that name the most
// stored lines there must be exactly one. Throws CopiaIlegible otherwise.
std::vector<const TLineaVenta*> PorLugares(const TTicket& guardado, const TTicket& copia, const TListaLineas* otras) {
  const std::multimap<int, const TLineaVenta*> porNumero = LineasPorNumero(copia, otras);
  std::vector<const TLineaVenta*> suyas;
  for (auto l = porNumero.begin(); l != porNumero.end(); ++l) {
    if (l != porNumero.begin() && std::prev(l)->first == l->first) CopiaIlegible();
    suyas.push_back(l->second);
  }
  const TListaLineas& guardadas = guardado.GetListaLineas();
  std::vector<const TLineaVenta*> mesa;  // the stored lines in order, and where each is
  std::vector<size_t> donde;
  for (size_t k = 0; k < guardadas.size(); ++k)
    if (guardadas[k]) {
      mesa.push_back(guardadas[k].get());
      donde.push_back(k);
    }
  const auto pagada = [&](size_t j) { return PagadaEntera(*mesa[j]); };
  const auto misma = [&](size_t i, size_t j) {
    return suyas[i]->Articulo->articulo_ == mesa[j]->Articulo->articulo_ && !Contradice(*suyas[i], *mesa[j]);
  };
  // lectura[i][j]: of the readings of the copy's lines from i on as the stored lines from j on, the
  // most stored lines one names (-1: none reads) and in how many ways (1, or 2 for more).
  struct Mejor {
    int nombradas = -1;
    int maneras = 0;
    void Con(Mejor otra, int mas) {
      if (otra.nombradas < 0) return;
      otra.nombradas += mas;
      if (otra.nombradas > nombradas) *this = otra;
      else if (otra.nombradas == nombradas) maneras = std::min(2, maneras + otra.maneras);
    }
  };
  const size_t n = suyas.size(), m = mesa.size();
  std::vector<std::vector<Mejor>> lectura(n + 1, std::vector<Mejor>(m + 1));
  for (size_t i = 0; i <= n; ++i) lectura[i][m] = {0, 1};
  for (size_t j = m; j-- > 0;)
    for (size_t i = n + 1; i-- > 0;) {
      if (pagada(j)) lectura[i][j].Con(lectura[i][j + 1], 0);
      if (i < n && misma(i, j)) lectura[i][j].Con(lectura[i + 1][j + 1], 1);
    }
  if (lectura[0][0].nombradas < 0 || lectura[0][0].maneras != 1) CopiaIlegible();
  std::vector<const TLineaVenta*> parejas(guardadas.size(), nullptr);
  for (size_t i = 0, j = 0; i < n && j < m; ++j)
    if (misma(i, j) && lectura[i + 1][j + 1].nombradas >= 0 &&
        lectura[i + 1][j + 1].nombradas + 1 == lectura[i][j].nombradas)
      parejas[donde[j]] = suyas[i++];
  return parejas;
}

// The copy read by its lines' moments alone, where neither its numbers nor its order name the
// stored lines (a device numbers a line it adds by a place of its own, which can be a number the
// table keeps for another line, after the service handed the table out numbered by places): the
// copy's lines of one article that say one moment are the stored lines of that article and moment,
// in the order of the table and of the copy's numbers (each its own), when there are as many of
// each, and new when there are none. Throws
// CopiaIlegible when there are fewer (which was deleted cannot be told) or more (a share split off
// on the device, which the kitchen would get again). A line saying no moment is new where no stored
// line of its article is left unnamed (even one at 0: which it is cannot be told), else refused.
std::vector<const TLineaVenta*> PorMomentos(const TTicket& guardado, const TTicket& copia, const TListaLineas* otras) {
  std::vector<const TLineaVenta*> lineas;
  for (const auto& l : copia.GetListaLineas())
    if (l) lineas.push_back(l.get());
  if (otras)
    for (const auto& l : *otras)
      if (l) lineas.push_back(l.get());
  const TListaLineas& suyas = guardado.GetListaLineas();
  std::vector<const TLineaVenta*> parejas(suyas.size(), nullptr);
  std::vector<bool> leida(lineas.size(), false);
  for (size_t i = 0; i < lineas.size(); ++i) {
    if (leida[i] || !lineas[i]->HoraDelDispositivo) continue;
    const std::string& articulo = lineas[i]->Articulo->articulo_;
    const std::string momento = lineas[i]->HORA.FormatDateTime();
    std::vector<const TLineaVenta*> mias;
    for (size_t j = i; j < lineas.size(); ++j)
      if (!leida[j] && lineas[j]->HoraDelDispositivo && lineas[j]->Articulo->articulo_ == articulo &&
          lineas[j]->HORA.FormatDateTime() == momento) {
        leida[j] = true;
        mias.push_back(lineas[j]);
      }
    std::vector<size_t> guardadas;
    for (size_t k = 0; k < suyas.size(); ++k)
      if (suyas[k] && suyas[k]->Articulo->articulo_ == articulo && AnyadidaALaVez(*lineas[i], *suyas[k]))
        guardadas.push_back(k);
    if (guardadas.empty()) continue;
    if (guardadas.size() != mias.size()) CopiaIlegible();
    // Lines alike but for their places go by the numbers the copy gives them, each its own (the
    // part's own lines come before those it leaves to the others in the list, not in the table).
    if (mias.size() > 1) {
      std::stable_sort(mias.begin(), mias.end(),
                       [](const TLineaVenta* a, const TLineaVenta* b) { return a->NUM_LIN_ART < b->NUM_LIN_ART; });
      for (size_t t = 0; t < mias.size(); ++t)
        if (mias[t]->NUM_LIN_ART < 0 || (t > 0 && mias[t]->NUM_LIN_ART == mias[t - 1]->NUM_LIN_ART)) CopiaIlegible();
    }
    for (size_t t = 0; t < mias.size(); ++t) parejas[guardadas[t]] = mias[t];
  }
  for (const TLineaVenta* l : lineas) {
    if (l->HoraDelDispositivo) continue;
    for (size_t k = 0; k < suyas.size(); ++k)
      if (suyas[k] && !parejas[k] && suyas[k]->Articulo->articulo_ == l->Articulo->articulo_) CopiaIlegible();
  }
  return parejas;
}

// What makes a line that a reading takes for new one that could be a stored line.
enum class Dudas {
  // A line read as new that says the article and moment of a stored line: it would be that line,
  // or a share of it split off on the device (a line of two beers made two lines of one), whose
  // units the kitchen has had and would get again.
  Partidas,
  // And, for a reading that takes lines for deleted, a line saying no moment of the article of a
  // line read as deleted: it could be that line.
  YBorradas,
};

// A reading holds only where no line it reads as new could be a stored line (`dudas`).
std::vector<const TLineaVenta*> SinNuevasDudosas(std::vector<const TLineaVenta*> parejas, const TTicket& guardado,
                                                 const TTicket& copia, const TListaLineas* otras,
                                                 Dudas dudas = Dudas::YBorradas) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  const auto dudosa = [&](const TLineaVenta& l) {
    if (std::find(parejas.begin(), parejas.end(), &l) != parejas.end()) return false;
    for (size_t k = 0; k < suyas.size(); ++k) {
      if (!suyas[k] || suyas[k]->Articulo->articulo_ != l.Articulo->articulo_) continue;
      if (AnyadidaALaVez(l, *suyas[k])) return true;
      if (dudas == Dudas::YBorradas && !l.HoraDelDispositivo && !parejas[k] && !PagadaEntera(*suyas[k]))
        return true;
    }
    return false;
  };
  for (const auto& l : copia.GetListaLineas())
    if (l && dudosa(*l)) CopiaIlegible();
  if (otras)
    for (const auto& l : *otras)
      if (l && dudosa(*l)) CopiaIlegible();
  return parejas;
}

}  // namespace

std::vector<const TLineaVenta*> ParejasPorNumero(const TTicket& guardado, const TTicket& copia,
                                                 const TListaLineas* otras) {
  return Emparejar(guardado, copia, otras, Lectura::PorNumero);
}

std::vector<const TLineaVenta*> ParejasPorNumeroOLugar(const TTicket& guardado, const TTicket& copia,
                                                       const TListaLineas* otras) {
  // The readings in the order of what they take on trust: the numbers and moments the service
  // handed out, then the order of the lines, then lines deleted under their numbers, then the
  // moments alone.
  try {
    return SinNuevasDudosas(Emparejar(guardado, copia, otras, Lectura::Entregada), guardado, copia, otras,
                            Dudas::Partidas);
  } catch (const std::runtime_error&) {
  }
  try {
    return SinNuevasDudosas(PorLugares(guardado, copia, otras), guardado, copia, otras);
  } catch (const std::runtime_error&) {
  }
  try {
    return SinNuevasDudosas(Emparejar(guardado, copia, otras, Lectura::Editada), guardado, copia, otras);
  } catch (const std::runtime_error&) {
  }
  return SinNuevasDudosas(PorMomentos(guardado, copia, otras), guardado, copia, otras);
}
