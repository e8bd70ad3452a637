// The links between lines of related stock documents and the single-column updates that other
// documents apply to a stored line.
#include <functional>

#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "sales/linea_venta_fila.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/lado_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/linea_almacen_comun.h"

namespace {

using linea_almacen::kClave;
using linea_almacen::DocumentoDe;

// The half of the reference query that reads the rows of one side's table in which a line of
// that side refers to a line of `ladoReferido`.
void MitadReferencias(db::Query& q, const LadoAlmacen& lado, const LadoAlmacen& ladoReferido) {
  q.AddSql(std::string("SELECT R.ES, R.TIPO_, R.SERIE_, R.NUMERO_, R.NUM_LIN, L.ARTICULO_, L.CONCEPTO, "
                       "L.CANTIDAD, L.CANT_SERVIDA FROM ") + lado.tablaReferencias + " R");
  q.AddSql(std::string("JOIN ") + lado.tablaLineas +
           " L ON L.TIPO_=R.TIPO_ AND L.SERIE_=R.SERIE_ AND L.NUMERO_=R.NUMERO_ AND L.NUM_LIN=R.NUM_LIN ");
  q.AddSql(std::string("WHERE ES='") + lado.letra + "' AND ES_REF='" + ladoReferido.letra + "'");
  q.AddSql("AND TIPO_REF=:TIPO_ AND SERIE_REF=:SERIE_ AND NUMERO_REF=:NUMERO_ AND NUM_LIN_REF=:NUM_LIN");
}

// An order line may be referred to from either side (a customer order or a purchase order);
// quotations and delivery notes only from the line's own side.
const LadoAlmacen& LadoDelDocumento(const LadoAlmacen& propio, int tipo, const std::string& es) {
  if (tipo == tipo_documento::Pedido) return es == "E" ? LadoAlmacen::Entrada : LadoAlmacen::Salida;
  return propio;
}

}  // namespace

int TLineaAlmacen::LoadReferencias(db::Query& q) {
  ClearReferencias();
  const LadoAlmacen& lado = DocumentoDe(*this).Lado;
  const LadoAlmacen& otro = lado.salida ? LadoAlmacen::Entrada : LadoAlmacen::Salida;
  q.Close();
  q.ClearSql();
  MitadReferencias(q, lado, lado);
  q.AddSql("UNION ALL");
  MitadReferencias(q, otro, lado);
  q.AddSql("ORDER BY 5");
  EnlazarClave(q);
  if (!q.Prepared()) q.Prepare();
  q.Open();
  const int filas = q.RecordCount();
  for (q.First(); !q.Eof(); q.Next()) {
    auto r = std::make_unique<TLineaAlmacen>();
    LineaEnlazada = r.get();
    const int tipo = q.FieldByName("TIPO_").IsNull() ? 0 : q.FieldByName("TIPO_").AsInteger();
    if (tipo == tipo_documento::Presupuesto || tipo == tipo_documento::Pedido ||
        tipo == tipo_documento::Albaran) {
      const LadoAlmacen& ladoRef = LadoDelDocumento(lado, tipo, q.FieldByName("ES").AsString());
      r->PropietarioReferencia = CrearDocumentoAlmacen(ladoRef, tipo, q.FieldByName("SERIE_").AsInteger(),
                                                       q.FieldByName("NUMERO_").AsInteger());
      r->SetPropietario(r->PropietarioReferencia.get());
      r->NUM_LIN_ART = q.FieldByName("NUM_LIN").AsInteger();
      r->Articulo->articulo_ = q.FieldByName("ARTICULO_").IsNull() ? "" : q.FieldByName("ARTICULO_").AsString();
      r->CONCEPTO = q.FieldByName("CONCEPTO").IsNull() ? "" : q.FieldByName("CONCEPTO").AsString();
      r->CANTIDAD = q.FieldByName("CANTIDAD").AsDouble();
      r->CANT_SERVIDA = q.FieldByName("CANT_SERVIDA").AsDouble();
    }
    Referencias.push_back(std::move(r));
  }
  q.Close();
  return filas;
}

void TLineaAlmacen::InsertReferencia(db::Statement& st, TLineaAlmacen* a, TLineaAlmacen* b) {
  if (!a || !b) {
    st.Close();
    return;
  }
  const TDocumentoAlmacen& da = DocumentoDe(*a);
  const TDocumentoAlmacen& db_ = DocumentoDe(*b);
  FilaLinea f;
  f("TIPO_REF", db_.GetTipo())("SERIE_REF", db_.GetSerieCodigo())("NUMERO_REF", db_.GetNumero())
   ("NUM_LIN_REF", b->NUM_LIN_ART)
   ("TIPO_", da.GetTipo())("SERIE_", da.GetSerieCodigo())("NUMERO_", da.GetNumero())
   ("NUM_LIN", a->NUM_LIN_ART)
   ("ES", std::string(da.Lado.letra))("ES_REF", std::string(db_.Lado.letra));
  f.Insertar(st, da.Lado.tablaReferencias);
}

void TLineaAlmacen::UpdateReferencias(db::Statement& st) {
  if (Referencias.empty()) return;
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  st.Close();
  st.ClearSql();
  // puerta-segura: the line's own references, rewritten with the line in its document's store
  st.AddSql(std::string("DELETE FROM ") + d.Lado.tablaReferencias + " ");
  st.AddSql("WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
  EnlazarClave(st);
  st.Execute();
  st.Close();
  for (auto& r : Referencias) {
    LineaEnlazada = r.get();
    InsertReferencia(st, this, r.get());
  }
}

namespace {

// Whether the line's row of the key bound as kClave is there. Its quantities move by what each
// document adds: an update of them that changed nothing while the line is there ran while another
// connection was moving them, and runs again (db::ExecuteOnExistingRow).
std::string ExisteLinea(const TLineaAlmacen& l) {
  return std::string("SELECT 1 FROM ") + DocumentoDe(l).Lado.tablaLineas + " WHERE " + kClave;
}

// Adds `cantidad` to the stored column of the line's row; the rows affected.
int Sumar(const TLineaAlmacen& l, db::Statement& st, const std::string& columna, double cantidad,
          const std::function<void(db::SqlCommand&)>& enlazarClave) {
  st.Close();
  st.ClearSql();
  st.AddSql(std::string("UPDATE ") + DocumentoDe(l).Lado.tablaLineas + " SET ");
  // A NULL quantity counts as 0: NULL plus anything stays NULL, and every later addition would be
  // lost with it.
  st.AddSql(columna + "=COALESCE(" + columna + ",0)+:" + columna);
  st.AddSql(std::string("WHERE ") + kClave);
  st.ParamByName(columna).SetDouble(cantidad);
  enlazarClave(st);
  const int filas = db::ExecuteOnExistingRow(st, ExisteLinea(l));
  st.Close();
  return filas;
}

}  // namespace

int TLineaAlmacen::IncCantServida(db::Statement& st, double cantidad) {
  return Sumar(*this, st, "CANT_SERVIDA", cantidad, [this](db::SqlCommand& c) { EnlazarClave(c); });
}

int TLineaAlmacen::IncCantPedida(db::Statement& st, double cantidad) {
  return Sumar(*this, st, "CANT_PEDIDA", cantidad, [this](db::SqlCommand& c) { EnlazarClave(c); });
}

int TLineaAlmacen::ServirCantidad(db::Statement& st, double cantidad) {
  const LadoAlmacen& lado = DocumentoDe(*this).Lado;
  st.Close();
  st.ClearSql();
  // SERVIDO first: its rule reads the served quantity as it was plus what is served now. A NULL
  // served quantity counts as 0, as in Sumar.
  st.AddSql(std::string("UPDATE ") + lado.tablaLineas + " SET ");
  st.AddSql("SERVIDO=CASE WHEN COALESCE(CANT_SERVIDA,0)+:CANTIDAD=0 THEN 0 "
            "WHEN COALESCE(CANT_SERVIDA,0)+:CANTIDAD<CANTIDAD THEN 2 "
            "WHEN COALESCE(CANT_SERVIDA,0)+:CANTIDAD=CANTIDAD THEN 1 ELSE SERVIDO END, ");
  st.AddSql("CANT_SERVIDA=COALESCE(CANT_SERVIDA,0)+:CANTIDAD");
  st.AddSql(std::string("WHERE ") + kClave);
  st.ParamByName("CANTIDAD").SetDouble(cantidad);
  EnlazarClave(st);
  const int filas = db::ExecuteOnExistingRow(st, ExisteLinea(*this));
  st.Close();
  if (filas > 0) {
    db::Query q(st.transaction());
    q.SetSql(std::string("SELECT CANT_SERVIDA, SERVIDO FROM ") + lado.tablaLineas + " WHERE " + kClave);
    EnlazarClave(q);
    q.Open();
    if (!q.Eof()) {
      CANT_SERVIDA = q.Fields(0).AsDouble();
      SERVIDO = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInteger();
    }
    q.Close();
  }
  return filas;
}

int TLineaAlmacen::UpdateComprado(db::Statement& st, double cantidad) {
  if (!EsSalida()) return 0;
  CANT_COMPRADA = cantidad;
  FilaLinea f;
  f("CANT_COMPRADA", cantidad)("COMPRADO", COMPRADO);
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  f("NUMERO_", d.GetNumero())("SERIE_", d.GetSerieCodigo())("TIPO_", d.GetTipo())("NUM_LIN", NUM_LIN_ART);
  const int filas = f.Actualizar(st, "LINEASALIDA", kClave);
  // The mark this copy wrote is the one it knows: storing the copy later leaves it as it is.
  if (filas > 0) compradoCargado_.Escrita(CompradoEscrito());
  return filas;
}

int TLineaAlmacen::UpdateRapel(db::Statement& st) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  FilaLinea f;
  f("RAPEL_GENERADO", RAPEL_GENERADO)
   ("RAPEL_CODIGO", RAPEL_CODIGO > 0 ? Variant(RAPEL_CODIGO) : Variant::Null())
   ("NUMERO_", d.GetNumero())("SERIE_", d.GetSerieCodigo())("TIPO_", d.GetTipo())("NUM_LIN", NUM_LIN_ART);
  return f.Actualizar(st, "LINEASALIDA", kClave);
}

int TLineaAlmacen::LoadDescuentos(db::Query& q) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT DTO,DTO2,DTO3,DTO4, ");
  q.AddSql("IMPDTO,IMPDTO2,IMPDTO3,IMPDTO4,IMPORTEDTO, ");
  q.AddSql("IMPORTETOTAL ");
  q.AddSql(std::string("FROM ") + d.Lado.tablaLineas + " ");
  q.AddSql(std::string("WHERE ") + kClave);
  EnlazarClave(q);
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    DTO = q.FieldByName("DTO").AsDouble();
    ImporteDto = q.FieldByName("IMPDTO").AsDouble();
    DTO2 = q.FieldByName("DTO2").AsDouble();
    IMPDTO2 = q.FieldByName("IMPDTO2").AsDouble();
    DTO3 = q.FieldByName("DTO3").AsDouble();
    IMPDTO3 = q.FieldByName("IMPDTO3").AsDouble();
    DTO4 = q.FieldByName("DTO4").AsDouble();
    IMPDTO4 = q.FieldByName("IMPDTO4").AsDouble();
    CUANTIADTO = q.FieldByName("IMPORTEDTO").AsDouble();
    ImporteNeto = q.FieldByName("IMPORTETOTAL").AsDouble();
  }
  q.Close();
  return filas;
}

int TLineaAlmacen::LoadImagen(db::Query& q) {
  const TDocumentoAlmacen& d = DocumentoDe(*this);
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT LSIMG FROM ") + d.Lado.tablaLineas + " L");
  q.AddSql("WHERE L.NUMERO_=:NUMERO_ AND L.SERIE_=:SERIE_ AND L.TIPO_=:TIPO_ AND L.NUM_LIN=:NUM_LIN");
  EnlazarClave(q);
  q.Open();
  const int filas = q.RecordCount();
  if (filas > 0) {
    q.First();
    db::Field& f = q.FieldByName("LSIMG");
    if (!f.IsNull()) Imagen = Picture::Decode(f.AsString());
  }
  q.Close();
  return filas;
}
