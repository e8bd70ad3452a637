#include "engine/venta_cobrada.h"

#include <algorithm>
#include <cmath>

#include "catalogue/articulo.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace venta {
namespace {

Linea ClaveLinea(int numero, const std::string& articulo, double cantidad, double precio) {
  return {numero, articulo, std::llround(cantidad * 1000), std::llround(precio * 10000)};
}

// The documents of one kind: `sql` returns per line of each document its series, number, total
// and the line's own columns, ordered by series and number.
void Leer(db::Query& q, const std::string& sql, const std::string& guid, bool factura, Pendiente pendiente,
          std::vector<Documento>& documentos) {
  q.Close();
  q.SetSql(sql);
  q.ParamByName("ID").SetString(guid);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int serie = q.FieldByName("SERIE_").AsInteger();
    const int numero = q.FieldByName("NUMERO").AsInteger();
    if (!factura && numero == pendiente.numero && serie == pendiente.serie) continue;
    if (documentos.empty() || documentos.back().factura != factura || documentos.back().serie != serie ||
        documentos.back().numero != numero) {
      Documento d;
      d.factura = factura;
      d.serie = serie;
      d.numero = numero;
      d.total = std::llround(q.FieldByName("IMPORTETOTAL").AsDouble() * 100);
      auto centimos = [&](const char* columna) { return std::llround(q.FieldByName(columna).AsDouble() * 100); };
      d.pago = {q.FieldByName("CLIENTE_").AsInteger(), centimos("CONTADO"), centimos("TARJETA"), centimos("VALE"),
                centimos("CUENTA"),                     centimos("CAMBIO"),  centimos("BONIFICACION")};
      documentos.push_back(std::move(d));
    }
    documentos.back().lineas.push_back(ClaveLinea(q.FieldByName("NUM_LIN_ART").AsInteger(),
                                                  q.FieldByName("ARTICULO_").AsString(),
                                                  q.FieldByName("CANTIDAD").AsDouble(), q.FieldByName("PRECIO").AsDouble()));
  }
  q.Close();
}

// The lines of the documents of one kind: of the rows of a line (the line, then its set menu's
// dishes and its extras, all under its number), the line's own, written first. The documents are
// found by their GUID first and their lines by key: the document's key is written "+ 0" so that
// the engine cannot take the line table as the outer side of the join and read it whole (it did
// where the indexes' statistics were never computed, as on a database made empty), which a
// collection would do while every device of its till waits for the series.
std::string Consulta(const char* documento, const char* lineas, const char* clave) {
  const std::string d = documento, l = lineas, k = clave;
  return "SELECT D.SERIE_, D." + k + " AS NUMERO, D.IMPORTETOTAL, D.CLIENTE_, D.CONTADO, D.TARJETA, D.VALE, "
         "D.CUENTA, D.CAMBIO, D.BONIFICACION, L.NUM_LIN_ART, L.ARTICULO_, L.CANTIDAD, L.PRECIO "
         "FROM " + d + " D JOIN " + l + " L ON L." + k + " = D." + k + " + 0 AND L.SERIE_ = D.SERIE_ + 0 "
         "WHERE D.ID = :ID AND L.NUM_LIN = (SELECT MIN(M.NUM_LIN) FROM " + l + " M WHERE M." + k + " = L." + k +
         " AND M.SERIE_ = L.SERIE_ AND M.NUM_LIN_ART = L.NUM_LIN_ART) ORDER BY D.SERIE_, D." + k;
}

}  // namespace

std::vector<Linea> LineasDe(const TTicket& ticket) {
  std::vector<Linea> lineas;
  for (const auto& l : ticket.GetListaLineas())
    if (l) lineas.push_back(ClaveLinea(l->NUM_LIN_ART, l->Articulo->articulo_, l->CANTIDAD, l->PRECIO));
  std::sort(lineas.begin(), lineas.end());
  return lineas;
}

Pago PagoDe(const TTicket& t) {
  auto centimos = [](double importe) { return std::llround(importe * 100); };
  return {t.Cliente.CLIENTE_,     centimos(t.Contado), centimos(t.Tarjeta),      centimos(t.Vale),
          centimos(t.Cuenta),     centimos(t.Cambio),  centimos(t.Bonificacion)};
}

std::string Documento::Nombre() const {
  return std::string(factura ? "la factura " : "el ticket ") + std::to_string(serie) + "/" + std::to_string(numero);
}

std::vector<Documento> Documentos(db::Query& query, const std::string& guid, Pendiente pendiente) {
  std::vector<Documento> documentos;
  if (guid.empty()) return documentos;
  Leer(query, Consulta("TICKET", "LINEAVENTA", "TICKET_"), guid, false, pendiente, documentos);
  Leer(query, Consulta("FACTURA", "LINEAFACTURA", "FACTURA_"), guid, true, pendiente, documentos);
  for (Documento& d : documentos) std::sort(d.lineas.begin(), d.lineas.end());
  return documentos;
}

}  // namespace venta
