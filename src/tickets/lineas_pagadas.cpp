#include "tickets/lineas_pagadas.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/articulo.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

void ComprobarLineasPagadas(const TTicket& guardado, const TTicket& copia, db::Query& query) {
  if (guardado.GUID.empty()) return;
  // The stored lines the copy raises, by their number and article. Quantities are kept to the
  // thousandth.
  const std::vector<const TLineaVenta*> enCopia = copia.LineasEnCopia(guardado);
  const TListaLineas& suyas = guardado.GetListaLineas();
  std::set<std::pair<int, std::string>> subidas;
  for (size_t k = 0; k < suyas.size(); ++k)
    if (suyas[k] && enCopia[k] && std::fabs(enCopia[k]->CANTIDAD) > std::fabs(suyas[k]->CANTIDAD) + 0.0005)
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
