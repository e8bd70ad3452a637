#include "tickets/lineas_pagadas.h"

#include <algorithm>
#include <cmath>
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

namespace {

// Quantities are kept to the thousandth.
constexpr double kMargenPagadas = 0.0005;

// Throws when the copy raises a stored line (by `enCopia`) that a final document of the sale
// sold: the same place and article.
void ComprobarPagadas(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia, db::Query& query) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  std::set<std::pair<int, std::string>> subidas;
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && enCopia[k] && std::fabs(enCopia[k]->CANTIDAD) > std::fabs(suyas[k]->CANTIDAD) + kMargenPagadas)
      subidas.emplace(static_cast<int>(k), suyas[k]->Articulo->articulo_);
  if (subidas.empty()) return;
  bool consolidadoSinCobrar = false;
  if (guardado.TicketDef > 0)
    consolidadoSinCobrar = TTicket::EstadoTicketFinal(query, guardado.TicketDef, guardado.SerieDef) ==
                           TTicket::EstadoFinal::SinCobrar;
  query.Close();
  query.SetSql(
      "SELECT 0 AS FACTURA, D.SERIE_, D.TICKET_ AS NUMERO, L.NUM_LIN_ART, L.ARTICULO_ FROM TICKET D JOIN LINEAVENTA L "
      "ON L.TICKET_ = D.TICKET_ + 0 AND L.SERIE_ = D.SERIE_ + 0 WHERE D.ID = :ID UNION ALL "
      "SELECT 1, D.SERIE_, D.FACTURA_, L.NUM_LIN_ART, L.ARTICULO_ FROM FACTURA D JOIN LINEAFACTURA L "
      "ON L.FACTURA_ = D.FACTURA_ + 0 AND L.SERIE_ = D.SERIE_ + 0 WHERE D.ID = :ID");
  query.ParamByName("ID").SetString(guardado.GUID);
  bool pagada = false;
  for (query.Open(); !query.Eof() && !pagada; query.Next()) {
    const bool factura = query.FieldByName("FACTURA").AsInteger() != 0;
    if (!factura && consolidadoSinCobrar && query.FieldByName("NUMERO").AsInteger() == guardado.TicketDef &&
        query.FieldByName("SERIE_").AsInteger() == guardado.SerieDef)
      continue;
    pagada = subidas.count({query.FieldByName("NUM_LIN_ART").AsInteger(), query.FieldByName("ARTICULO_").AsString()}) > 0;
  }
  query.Close();
  if (pagada) throw std::runtime_error(TTicket::kMesaCambiada);
}

// The stored lines at 0 (paid whole) that the copy lacks go back into it at their places.
void ConservarPagadas(const TTicket& guardado, TTicket& copia, const std::vector<const TLineaVenta*>& enCopia) {
  const TListaLineas& suyas = guardado.GetListaLineas();
  TListaLineas& lineas = copia.GetListaLineas();
  bool puestas = false;
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k] || enCopia[k] || std::fabs(suyas[k]->CANTIDAD) >= kMargenPagadas) continue;
    auto linea = std::make_unique<TLineaVenta>();
    linea->Assign(*suyas[k]);
    linea->Documento = &copia;
    linea->LineaAnulada = nullptr;
    lineas.insert(lineas.begin() + static_cast<std::ptrdiff_t>(std::min(k, lineas.size())), std::move(linea));
    puestas = true;
  }
  // The copy names its lines as they are stored from now on.
  if (puestas)
    for (size_t p = 0; p < lineas.size(); ++p)
      if (lineas[p]) lineas[p]->SetNumLinArt(static_cast<int>(p));
}

}  // namespace

void JuzgarCopia(const TTicket& guardado, TTicket& copia, db::Query& query) {
  const std::vector<const TLineaVenta*> enCopia = copia.LineasEnCopia(guardado);
  if (!guardado.GUID.empty()) ComprobarPagadas(guardado, enCopia, query);
  copia.TomarEnviado(guardado);
  ConservarPagadas(guardado, copia, enCopia);
}

void NumerarComoLaMesa(const TTicket& guardado, TTicket& cobro, const std::vector<const TLineaVenta*>& enCopia) {
  TListaLineas& lineas = cobro.GetListaLineas();
  int siguiente = static_cast<int>(guardado.GetListaLineas().size());
  for (auto& l : lineas) {
    if (!l) continue;
    const auto k = std::find(enCopia.begin(), enCopia.end(), l.get());
    l->SetNumLinArt(k != enCopia.end() ? static_cast<int>(k - enCopia.begin()) : siguiente++);
  }
}
