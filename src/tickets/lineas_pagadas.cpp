#include "tickets/lineas_pagadas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/articulo.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"
#include "tickets/vendido.h"

namespace {

// Quantities are kept to the thousandth.
constexpr double kMargenPagadas = 0.0005;

// Throws when the copy raises a stored line (by `enCopia`) that a document of the sale sold: a
// document line of the stored line's number and article.
void ComprobarPagadas(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia, db::Query& query) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  std::vector<const TLineaVenta*> subidas;
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && enCopia[k] && std::fabs(enCopia[k]->CANTIDAD) > std::fabs(suyas[k]->CANTIDAD) + kMargenPagadas)
      subidas.push_back(suyas[k].get());
  if (subidas.empty()) return;
  const venta::Vendido vendido = venta::LeerVendido(query, guardado.GUID);
  for (const TLineaVenta* l : subidas)
    if (vendido.Vende(l->NUM_LIN_ART, l->Articulo->articulo_)) throw std::runtime_error(TTicket::kMesaCambiada);
}

// The stored lines at 0 (paid whole) that the copy lacks go back into it, with their numbers.
void ConservarPagadas(const TTicket& guardado, TTicket& copia, const std::vector<const TLineaVenta*>& enCopia) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  TListaLineas& lineas = copia.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k] || enCopia[k] || std::fabs(suyas[k]->CANTIDAD) >= kMargenPagadas) continue;
    auto linea = std::make_unique<TLineaVenta>();
    linea->Assign(*suyas[k]);
    linea->Documento = &copia;
    linea->LineaAnulada = nullptr;
    lineas.insert(lineas.begin() + static_cast<std::ptrdiff_t>(std::min(k, lineas.size())), std::move(linea));
  }
}

}  // namespace

void JuzgarCopia(const TTicket& guardado, TTicket& copia, const std::vector<const TLineaVenta*>& enCopia,
                 db::Query& query) {
  if (!guardado.GUID.empty()) ComprobarPagadas(guardado, enCopia, query);
  copia.TomarEnviado(guardado, enCopia);
  // The lines put back below carry their stored numbers already.
  NumerarComoLaMesa(guardado, copia, enCopia, query);
  ConservarPagadas(guardado, copia, enCopia);
}

int PrimerNumeroNuncaUsado(const TTicket& guardado, db::Query& query) {
  int siguiente = 0;
  for (const auto& l : guardado.GetListaLineas())
    if (l) siguiente = std::max(siguiente, l->NUM_LIN_ART + 1);
  if (guardado.GUID.empty()) return siguiente;
  return std::max(siguiente, venta::LeerVendido(query, guardado.GUID).SiguienteNumero());
}

void NumerarComoLaMesa(const TTicket& guardado, TTicket& cobro, const std::vector<const TLineaVenta*>& enCopia,
                       db::Query& query) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  std::map<const TLineaVenta*, int> suyo;
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && enCopia[k]) suyo.emplace(enCopia[k], suyas[k]->NUM_LIN_ART);
  std::vector<TLineaVenta*> nuevas;
  for (auto& l : cobro.GetListaLineas()) {
    if (!l) continue;
    const auto s = suyo.find(l.get());
    if (s != suyo.end())
      l->SetNumLinArt(s->second);
    else
      nuevas.push_back(l.get());
  }
  if (nuevas.empty()) return;
  // A line the device numbered with a number the table never used keeps it (the first under it),
  // so that the same copy asked again names it as stored; the others take the numbers after.
  const int nuncaUsado = PrimerNumeroNuncaUsado(guardado, query);
  std::set<int> propios;
  std::vector<TLineaVenta*> sinNumero;
  for (TLineaVenta* l : nuevas)
    if (l->NUM_LIN_ART < nuncaUsado || !propios.insert(l->NUM_LIN_ART).second) sinNumero.push_back(l);
  int siguiente = nuncaUsado;
  for (TLineaVenta* l : sinNumero) {
    while (propios.count(siguiente)) ++siguiente;
    l->SetNumLinArt(siguiente++);
  }
}
