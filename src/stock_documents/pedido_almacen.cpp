// The single statements that orders and quotations of both sides share.
#include "stock_documents/pedido_almacen.h"

#include <cstdio>
#include <set>

#include "foundation/string_utils.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/row_queue.h"
#include "platform/db/rows.h"

namespace pedido_almacen {

// Both class templates' constructors call this, and the kind set here is the TIPO_ that the
// statements below bind. The order and quotation flags are derived from it, so at most one is set.
void PrepararClase(TDocumentoAlmacen& d, int tipo, const char* display, const char* codigo, const char* clase) {
  d.SetTipo(tipo);
  d.NombreDisplay = display;
  d.CodigoEntidad = codigo;
  d.NombreClase = clase;
  d.SetActualizaStock(false);
  d.SetDocumentoAlmacen(false);
  d.SetCobrado(false);
  d.SetEsPedido(tipo == tipo_documento::Pedido);
  d.SetEsPresupuesto(tipo == tipo_documento::Presupuesto);
}

void ComprobarAnticipo(double anticipoTotal, double total) {
  // Rounding both sides first keeps fractions of a cent from deciding: against a total of 100.00,
  // an advance of 100.004 passes and 100.006 becomes 100.01 and is refused. A zero or negative
  // advance passes whatever the total.
  const double anticipo = RoundDecimals(anticipoTotal, 2);
  if (anticipo > 0 && anticipo > RoundDecimals(total, 2))
    throw std::runtime_error("El anticipo no puede superar el total del documento");
}

void AvisarAnticipo(const std::exception& e) {
  const std::string texto = e.what();
  // The match is on the lower-case word in the exception's text, as in TPedidoAlmacen::Fallo, so
  // rewording ComprobarAnticipo's message without it would leave the refusal unshown here.
  if (texto.find("anticipo") != std::string::npos)
    Notifier::Current().Message(Notifier::Kind::Information, nota_almacen::kTitulo, texto);
}

std::string Descripcion(const char* nombre, const TDocumentoAlmacen& d) {
  char texto[96];
  std::snprintf(texto, sizeof texto, "%s : %04d/%07d", nombre, d.GetSerieCodigo(), d.GetNumero());
  return texto;
}

TDateTime FechaPrevistaDesde(TDateTime fechaOrigen) {
  // The whole moment is compared, not the day: a source dated today at 00:00 already lies before
  // now and gives no date.
  return fechaOrigen < TDateTime::Now() ? TDateTime() : fechaOrigen.DatePart();
}

namespace {

// Binds TIPO_, SERIE_ and NUMERO_ of a statement keyed by the document's lines.
void EnlazarDocumentoPedido(db::SqlCommand& c, int tipo, int serie, int numero) {
  c.ParamByName("TIPO_").SetInteger(tipo);
  c.ParamByName("SERIE_").SetInteger(serie);
  c.ParamByName("NUMERO_").SetInteger(numero);
}

}  // namespace

std::unique_ptr<db::Query> ConsultaDeFila(db::DataSet& r) { return std::make_unique<db::Query>(db::TransactionOf(r)); }

int EjecutarCabecera(const TDocumentoAlmacen& d, db::Statement& st, const std::vector<std::string>& lineas,
                     const std::function<void(db::Statement&)>& enlazar) {
  // The caller's statement is reused from step to step, so its previous text is cleared before the
  // new lines go in.
  st.Close();
  st.ClearSql();
  for (const auto& l : lineas) st.AddSql(l);
  st.ParamByName("TIPO_").SetInteger(d.GetTipo());
  st.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  st.ParamByName(d.Lado.columnaNumero).SetInteger(d.GetNumero());
  enlazar(st);
  return db::ExecuteAndClose(st);
}

int BorrarReferenciasYLineas(TDocumentoAlmacen& d, db::Statement& st) {
  const LadoAlmacen& otro = d.Lado.salida ? LadoAlmacen::Entrada : LadoAlmacen::Salida;
  auto borrar = [&](const char* tabla) {
    st.Close();
    st.ClearSql();
    // puerta-segura: an order's references and lines, by its key, gone with its delete: it puts back nothing
    st.AddSql(std::string("DELETE FROM ") + tabla + " ");
    st.AddSql("WHERE (NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_ ");
    st.AddSql("AND ES=:ES) ");
    // The second half finds rows where the document is the one referred to. ES and ES_REF both
    // take the document's own side letter, in either table, because its side does not change with
    // the table searched.
    st.AddSql("OR (NUMERO_REF=:NUMERO_ AND SERIE_REF=:SERIE_ AND TIPO_REF=:TIPO_ ");
    st.AddSql("AND ES_REF=:ES_REF) ");
    EnlazarDocumentoPedido(st, d.GetTipo(), d.GetSerieCodigo(), d.GetNumero());
    st.ParamByName("ES").SetString(d.Lado.letra);
    st.ParamByName("ES_REF").SetString(d.Lado.letra);
    return db::ExecuteAndClose(st);
  };
  borrar(d.Lado.tablaReferencias);
  const int filas = borrar(otro.tablaReferencias);
  d.DeleteLineas(st);
  return filas;
}

double ImportePendiente(const TDocumentoAlmacen& d, db::Query& q) {
  // Only state 2, partly served, needs the stored lines; state 0 answers from the total the copy
  // holds, without a query.
  switch (d.GetServido()) {
    case 0: return d.ImporteTotal;
    case 2: break;
    default: return 0;
  }
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT L.CANTIDAD, L.CANT_SERVIDA, L.IMPORTETOTAL, L.IMPORTEIVA, L.IMPORTERECARGO FROM ") +
           d.Lado.tablaLineas + " L");
  q.AddSql("WHERE L.TIPO_=:TIPO_ AND L.SERIE_=:SERIE_ AND L.NUMERO_=:NUMERO_");
  EnlazarDocumentoPedido(q, d.GetTipo(), d.GetSerieCodigo(), d.GetNumero());
  q.Open();
  double pendiente = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    const double cantidad = q.FieldByName("CANTIDAD").AsDouble();
    const double resto = cantidad - q.FieldByName("CANT_SERVIDA").AsDouble();
    // A line of 10 with 4 served and amounts 100 + 21 + 0 adds 6 * 121 / 10 = 72.6. A line served
    // beyond its quantity adds nothing and takes nothing off the others.
    if (resto > 0)
      pendiente += resto *
                   (q.FieldByName("IMPORTETOTAL").AsDouble() + q.FieldByName("IMPORTEIVA").AsDouble() +
                    q.FieldByName("IMPORTERECARGO").AsDouble()) /
                   cantidad;
  }
  q.Close();
  return pendiente;
}

namespace {

// Holds the row of line `numLin` of `d` (see BloquearLinea).
void BloquearFilaLinea(const TDocumentoAlmacen& d, int numLin, db::Transaction& tr) {
  const char* tabla = d.Lado.tablaLineas;
  // The queue's key must be spelled the same for every caller wanting this row. The table name
  // keeps equal kinds, series and numbers of the two sides apart.
  db::QueueForRow(tr, std::string(tabla) + " " + std::to_string(d.GetTipo()) + " " +
                          std::to_string(d.GetSerieCodigo()) + " " + std::to_string(d.GetNumero()) + " " +
                          std::to_string(numLin));
  // A lock that met the row while another connection was changing it, and changed nothing, is
  // taken again while the line is there.
  db::Retener(tr, {tabla,
                   {{"TIPO_", Variant(d.GetTipo())},
                    {"SERIE_", Variant(d.GetSerieCodigo())},
                    {"NUMERO_", Variant(d.GetNumero())},
                    {"NUM_LIN", Variant(numLin)}}});
}

}  // namespace

void BloquearLinea(const TLineaAlmacen& linea, db::Transaction& tr) {
  BloquearFilaLinea(*linea.Propietario(), linea.NUM_LIN_ART, tr);
}

bool LeerLineaTomada(const TDocumentoAlmacen& d, int numLin, db::Transaction& tr, LineaTomada& tomada) {
  // The row is held before it is read; read first, the quantities could change while the lock was
  // waited for.
  BloquearFilaLinea(d, numLin, tr);
  db::Query q(tr);
  // Fields are read by position below, so the order of this list matters. The literal 0 keeps five
  // columns on the entry side, which has no CANT_COMPRADA.
  q.SetSql(std::string("SELECT CANTIDAD, CANT_SERVIDA, CANT_PEDIDA, SERVIDO, ") +
           (d.Lado.salida ? "CANT_COMPRADA" : "0") + " FROM " + d.Lado.tablaLineas +
           " WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND NUMERO_=:NUMERO_ AND NUM_LIN=:NUM_LIN");
  EnlazarDocumentoPedido(q, d.GetTipo(), d.GetSerieCodigo(), d.GetNumero());
  q.ParamByName("NUM_LIN").SetInteger(numLin);
  q.Open();
  const bool hay = !q.Eof();
  if (hay) {
    auto numero = [&](int i) { return q.Fields(i).IsNull() ? 0.0 : q.Fields(i).AsDouble(); };
    tomada.cantidad = numero(0);
    tomada.servida = numero(1);
    tomada.pedida = numero(2);
    tomada.servido = q.Fields(3).IsNull() ? 0 : q.Fields(3).AsInteger();
    tomada.comprada = numero(4);
  }
  q.Close();
  return hay;
}

bool QuedaPorTomar(TDocumentoAlmacen& d, db::Transaction& tr) {
  bool pedidas = false;
  for (auto& l : d.Lineas) {
    if (l->PEDIDO == 1) continue;
    LineaTomada tomada;
    // A line the copy loaded as stored and gone since (its quotation deleted at this moment, which
    // is waited for) leaves nothing to order.
    if (!LeerLineaTomada(d, l->NUM_LIN_ART, tr, tomada)) return l->NumLinGuardada < 0;
    // The first line with something left settles the answer, and later lines are neither read nor
    // held. With stored lines of 5 (5 ordered) and 8 (3 ordered), the first is marked ordered in
    // the copy and the second returns true.
    if (tomada.cantidad - tomada.pedida > 0) return true;
    l->CANT_PEDIDA = tomada.pedida;
    l->PEDIDO = 1;
    pedidas = true;
  }
  // Reached when no line had anything left: false if this pass marked one, true if the copy had
  // none to check.
  return !pedidas;
}

bool LineasTomadasAlDia(const TDocumentoAlmacen& d, db::Transaction& tr) {
  const bool presupuesto = d.GetTipo() == tipo_documento::Presupuesto;
  // Quantities ordered count only on a quotation; on an order just the served quantity is
  // compared.
  auto sabida = [&](const LineaTomada& tomada, double servida, double pedida) {
    return MismaCantidad(tomada.servida, servida) && (!presupuesto || MismaCantidad(tomada.pedida, pedida));
  };
  std::set<int> guardadas;
  for (const auto& l : d.Lineas) {
    // A line never stored has no row another session could have taken from.
    if (l->NumLinGuardada < 0) continue;
    guardadas.insert(l->NumLinGuardada);
    LineaTomada tomada;
    if (!LeerLineaTomada(d, l->NumLinGuardada, tr, tomada)) return false;
    // If the copy loaded a line of 10 with 0 served and sets it to 3, while the row now says 4
    // served, the rewrite is refused. With the quantity left at 10 the same difference passes.
    if (!MismaCantidad(tomada.cantidad, l->CANTIDAD) && !sabida(tomada, l->CANT_SERVIDA, l->CANT_PEDIDA))
      return false;
  }
  // A line the copy drops goes with everything taken of it: only as the copy last knew it.
  for (const auto& [numero, tomado] : d.TomadoGuardado) {
    if (guardadas.count(numero)) continue;
    LineaTomada tomada;
    // A dropped line whose row is already gone passes, since nothing is left to delete. In the
    // pair, first is the quantity served and second the quantity ordered.
    if (LeerLineaTomada(d, numero, tr, tomada) && !sabida(tomada, tomado.first, tomado.second)) return false;
  }
  return true;
}

TLineaAlmacen& NuevaLinea(TDocumentoAlmacen& d, TLineaAlmacen& origen) {
  auto nueva = std::make_unique<TLineaAlmacen>();
  nueva->Assign(origen);
  nueva->SetPropietario(&d);
  // The source line's links to other documents are not the new line's.
  nueva->ClearReferencias();
  // The size is taken before the line is appended, so the first line gets number 0.
  nueva->SetNumLinArt(static_cast<int>(d.Lineas.size()));
  // This points at the source line without owning it, so the source document must stay alive until
  // the reference rows are written.
  nueva->LineaEnlazada = &origen;
  d.Lineas.push_back(std::move(nueva));
  // The reference is to the line itself, not to its slot in the list, so it stays valid when more
  // lines are appended.
  return *d.Lineas.back();
}

}  // namespace pedido_almacen
