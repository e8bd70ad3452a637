#include "tickets/vendido.h"

#include <algorithm>
#include <cmath>

#include "platform/db/query.h"

namespace venta {
namespace {

long long CentimosVendido(db::SqlCommand& q, const char* columna) {
  return std::llround(q.FieldByName(columna).AsDouble() * 100);
}

// Whether the ticket row `q` stands on carries no payment at all: no amount paid in any way and no
// room charged (its room, whatever amount was noted for it).
bool SinPago(db::SqlCommand& q) {
  for (const char* c : {"CONTADO", "TARJETA", "CUENTA", "VALE", "OTRASFP", "POSARIN", "BONIFICACION"})
    if (q.FieldByName(c).AsDouble() != 0) return false;
  return q.FieldByName("HABITACION_POSARIN").AsString().empty();
}

// Whether the ticket row `q` stands on is a bill an invoice took its table from (CuentaFacturada).
bool Facturada(db::SqlCommand& q) { return q.FieldByName("FACTURADO").AsString() == "S"; }

// A document of one kind as read, with what tells a bill from a sale.
struct DocumentoLeido {
  Documento documento;
  bool sinPago = false;    // a ticket that carries no payment at all
  bool facturada = false;  // a ticket an invoice took its table from
};

// The documents of one kind with GUID `guid`, each with its lines: of the rows of a line (the
// line, then its set menu's dishes and its extras, all under its number), the line's own, written
// first. A document without lines is read too. The documents are found by their GUID first and
// their lines by key: the document's key is written "+ 0" so that the engine cannot take the line
// table as the outer side of the join and read it whole (it did where the indexes' statistics
// were never computed, as on a database made empty), which a collection would do while every
// device of its till waits for the series.
void LeerDocumentos(db::SqlCommand& q, bool factura, const std::string& guid, std::vector<DocumentoLeido>& leidos) {
  const std::string d = factura ? "FACTURA" : "TICKET", l = factura ? "LINEAFACTURA" : "LINEAVENTA",
                    k = factura ? "FACTURA_" : "TICKET_";
  // What else pays a ticket: other payment methods and a room charge (its room, whatever amount
  // was noted for it).
  const std::string otros = factura ? "" : "D.OTRASFP, D.POSARIN, D.HABITACION_POSARIN, D.FACTURADO, ";
  q.Close();
  q.SetSql("SELECT D.SERIE_, D." + k + " AS NUMERO, D.IMPORTETOTAL, D.CLIENTE_, D.CONTADO, D.TARJETA, D.VALE, " +
           "D.CUENTA, D.CAMBIO, D.BONIFICACION, " + otros + "L.NUM_LIN_ART, L.ARTICULO_, L.CANTIDAD, L.PRECIO, L.HORA FROM " +
           d + " D LEFT JOIN " + l + " L ON L." + k + " = D." + k + " + 0 AND L.SERIE_ = D.SERIE_ + 0 AND " +
           "L.NUM_LIN = (SELECT MIN(M.NUM_LIN) FROM " + l + " M WHERE M." + k + " = L." + k +
           " AND M.SERIE_ = L.SERIE_ AND M.NUM_LIN_ART = L.NUM_LIN_ART) WHERE D.ID = :ID ORDER BY D.SERIE_, D." + k);
  q.ParamByName("ID").SetString(guid);
  const size_t primero = leidos.size();
  for (q.Execute(); !q.Eof(); q.Next()) {
    const int serie = q.FieldByName("SERIE_").AsInteger();
    const int numero = q.FieldByName("NUMERO").AsInteger();
    if (leidos.size() == primero || leidos.back().documento.serie != serie || leidos.back().documento.numero != numero) {
      DocumentoLeido leido;
      Documento& nuevo = leido.documento;
      nuevo.factura = factura;
      nuevo.serie = serie;
      nuevo.numero = numero;
      nuevo.total = CentimosVendido(q, "IMPORTETOTAL");
      nuevo.pago = {q.FieldByName("CLIENTE_").AsInteger(), CentimosVendido(q, "CONTADO"), CentimosVendido(q, "TARJETA"),
                    CentimosVendido(q, "VALE"),            CentimosVendido(q, "CUENTA"),  CentimosVendido(q, "CAMBIO"),
                    CentimosVendido(q, "BONIFICACION")};
      leido.sinPago = !factura && SinPago(q);
      leido.facturada = !factura && Facturada(q);
      leidos.push_back(std::move(leido));
    }
    if (q.FieldByName("NUM_LIN_ART").IsNull()) continue;
    leidos.back().documento.lineas.emplace_back(
        q.FieldByName("NUM_LIN_ART").AsInteger(), q.FieldByName("ARTICULO_").AsString(),
        std::llround(q.FieldByName("CANTIDAD").AsDouble() * 1000), std::llround(q.FieldByName("PRECIO").AsDouble() * 10000));
    leidos.back().documento.momentos.emplace_back(
        q.FieldByName("NUM_LIN_ART").AsInteger(), q.FieldByName("ARTICULO_").AsString(),
        q.FieldByName("HORA").IsNull() ? std::string() : q.FieldByName("HORA").AsDateTime().FormatDateTime());
  }
  q.Close();
}

// `q` closed and given `texto`, whose parameters `parametroNumero` and `parametroSerie` name final
// ticket `numero` of series `serie`.
void SobreFinal(db::SqlCommand& q, const char* texto, const char* parametroNumero, const char* parametroSerie,
                int numero, int serie) {
  q.Close();
  q.SetSql(texto);
  q.ParamByName(parametroNumero).SetInteger(numero);
  q.ParamByName(parametroSerie).SetInteger(serie);
}

// Whether a parked table names final ticket `numero` of series `serie` as its own.
bool NombradoPorUnaMesa(db::SqlCommand& q, int numero, int serie) {
  SobreFinal(q, "SELECT FIRST 1 TICKET_ FROM TICKET_APARCADO WHERE TICKET_DEF = :TICKET_DEF AND SERIE_DEF = :SERIE_DEF",
             "TICKET_DEF", "SERIE_DEF", numero, serie);
  q.Execute();
  const bool nombrado = q.RecordCount() > 0;
  q.Close();
  return nombrado;
}

// The rule of the header: a ticket without any payment is the table's bill when its total is not
// zero, an invoice took its table from it, or a parked table names it.
bool EsCuenta(db::SqlCommand& q, bool sinPago, bool facturada, long long total, int numero, int serie) {
  return sinPago && (total != 0 || facturada || NombradoPorUnaMesa(q, numero, serie));
}

}  // namespace

Final LeerFinal(db::SqlCommand& sql, int numero, int serie) {
  SobreFinal(sql,
             "SELECT IMPORTETOTAL, CONTADO, TARJETA, CUENTA, VALE, OTRASFP, POSARIN, BONIFICACION, HABITACION_POSARIN, "
             "FACTURADO FROM TICKET WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_",
             "TICKET_", "SERIE_", numero, serie);
  sql.Execute();
  if (sql.Eof()) {
    sql.Close();
    return Final::NoGuardado;
  }
  const long long total = CentimosVendido(sql, "IMPORTETOTAL");
  const bool sinPago = SinPago(sql), facturada = Facturada(sql);
  sql.Close();
  return EsCuenta(sql, sinPago, facturada, total, numero, serie) ? Final::Cuenta : Final::Venta;
}

void CuentaFacturada(db::SqlCommand& sql, int numero, int serie) {
  SobreFinal(sql, "UPDATE TICKET SET FACTURADO = 'S' WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_", "TICKET_", "SERIE_",
             numero, serie);
  sql.Execute();
  sql.Close();
}

void CuentaTraspasada(db::SqlCommand& sql, int numero, int serie, const std::string& guid) {
  SobreFinal(sql, "UPDATE TICKET SET ID = :ID WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_", "TICKET_", "SERIE_",
             numero, serie);
  sql.ParamByName("ID").SetString(guid);
  sql.Execute();
  sql.Close();
}

std::string Documento::Nombre() const {
  return std::string(factura ? "la factura " : "el ticket ") + std::to_string(serie) + "/" + std::to_string(numero);
}

bool Vendido::Vende(int numero, const std::string& articulo) const {
  for (const Documento& d : documentos_)
    for (const Linea& l : d.lineas)
      if (std::get<0>(l) == numero && std::get<1>(l) == articulo) return true;
  return false;
}

std::string Vendido::Lista() const {
  std::string lista;
  for (const Documento& d : documentos_) lista += (lista.empty() ? "" : ", ") + d.Nombre();
  return lista;
}

std::string Vendido::Cobrado() const { return documentos_.empty() ? std::string() : documentos_.front().Nombre(); }

Vendido LeerVendido(db::SqlCommand& sql, const std::string& guid) { return LeerVendidoDeCopia(sql, guid, 0, 0); }

Vendido LeerVendidoDeCopia(db::SqlCommand& sql, const std::string& guid, int numero, int serie) {
  Vendido vendido;
  if (guid.empty()) return vendido;
  std::vector<DocumentoLeido> leidos;
  LeerDocumentos(sql, false, guid, leidos);
  LeerDocumentos(sql, true, guid, leidos);
  for (DocumentoLeido& leido : leidos) {
    Documento& d = leido.documento;
    for (const Linea& l : d.lineas) vendido.siguiente_ = std::max(vendido.siguiente_, std::get<0>(l) + 1);
    const bool suCuenta = numero > 0 && !d.factura && d.numero == numero && d.serie == serie && leido.sinPago;
    if (suCuenta || EsCuenta(sql, leido.sinPago, leido.facturada, d.total, d.numero, d.serie)) continue;
    std::sort(d.lineas.begin(), d.lineas.end());
    vendido.documentos_.push_back(std::move(d));
  }
  return vendido;
}

}  // namespace venta
