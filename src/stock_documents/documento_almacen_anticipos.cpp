// The advances of a stock document: those paid on it (its own) and those of other documents
// applied to it, with their REFERENCIASVTO rows. One algorithm over the side: the advance kind,
// its table and number column, the side letter and the party.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/string_utils.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/notifier.h"
#include "portfolio/concepto_cartera.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vto_anticipo.h"
#include "portfolio/vencimiento.h"
#include "portfolio/vencimiento_guardado.h"
#include "sales/version_guardada.h"
#include "stock_documents/documento_almacen.h"
#include "tills/serie.h"

namespace {

const char* TablaAnticipos(const LadoAlmacen& l) { return l.salida ? "VTOANTICOBRO" : "VTOANTIPAGO"; }
const char* ColumnaParte(const LadoAlmacen& l) { return l.salida ? "CLIENTE_" : "PROVEEDOR_"; }

TDocumentoAnticipo DocumentoDe(const TDocumentoAlmacen& d, const std::string& parte) {
  return {true, d.GetTipo(), d.GetSerieCodigo(), d.GetNumero(), parte};
}

std::string TextoAnticipo(db::DataSet& r, const char* c) {
  db::Field* f = r.FindField(c);
  return f && !f->IsNull() ? f->AsString() : std::string();
}
int EnteroAnticipo(db::DataSet& r, const char* c) {
  db::Field* f = r.FindField(c);
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

// The portfolio concept (and, on the exit side, the seller) of an advance's first movement after
// its origin, read per row, so that each advance or application comes as one row whatever the
// movements booked on it.
std::string ColumnasMovimiento(const LadoAlmacen& lado, const char* vencimiento) {
  const std::string primero = std::string("FROM MOVIMIENTOCARTERA M WHERE M.VENCIMIENTO_=") + vencimiento +
                              " AND M.NUMERO>1 ORDER BY M.NUMERO";
  return "(SELECT FIRST 1 M.CONCEPTO_ " + primero + ") AS CON_CARTERA" +
         (lado.salida ? ", (SELECT FIRST 1 M.VENDEDOR_ " + primero + ") AS MOV_VENDEDOR_" : std::string());
}

// The numbers of the own advance due dates of `d` as stored.
std::vector<int> NumerosAnticiposPropios(db::Query& q, const TDocumentoAlmacen& d) {
  const std::string numero = d.Lado.columnaNumero;
  q.Close();
  q.ClearSql();
  q.AddSql(std::string("SELECT V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN ") + TablaAnticipos(d.Lado) +
           " C ON C.VENCIMIENTO_=V.VENCIMIENTO_");
  q.AddSql("WHERE C.TIPO_=:TIPO_ AND C.SERIE_=:SERIE_ AND C." + numero + "=:" + numero);
  q.ParamByName("TIPO_").SetInteger(d.GetTipo());
  q.ParamByName("SERIE_").SetInteger(d.GetSerieCodigo());
  q.ParamByName(numero).SetInteger(d.GetNumero());
  q.Open();
  std::vector<int> numeros;
  for (q.First(); !q.Eof(); q.Next()) numeros.push_back(q.Fields(0).AsInteger());
  q.Close();
  return numeros;
}

// What advance `vencimiento` of side `lado` has given, as stored: its applications to documents or
// what invoices drew on it, whichever is more (an invoice draws what its notes applied); and its
// amount and text.
struct DadoPorAnticipo {
  std::string concepto;
  double importe = 0;
  double dado = 0;
};
DadoPorAnticipo LeerDado(db::Transaction& transaction, const LadoAlmacen& lado, int vencimiento) {
  db::Query q(transaction);
  const char* dado = "(SELECT COALESCE(SUM(R.IMPORTE_REF), 0) FROM REFERENCIASVTO R WHERE "
                     "R.VENCIMIENTO_=V.VENCIMIENTO_ AND R.ES=:ES AND ";
  q.SetSql(std::string("SELECT V.CONCEPTO, ABS(COALESCE(V.IMPORTE, 0)), MAXVALUE(") + dado +
           "COALESCE(R.FACTURA_REF, 0)<=0), " + dado + "R.FACTURA_REF>0)) FROM VENCIMIENTO V WHERE "
           "V.VENCIMIENTO_=:VENCIMIENTO_");
  q.ParamByName("ES").SetString(lado.letra);
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  q.Open();
  DadoPorAnticipo d;
  if (!q.Eof()) {
    d.concepto = q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
    d.importe = RoundDecimals(q.Fields(1).AsDouble(), 2);
    d.dado = RoundDecimals(q.Fields(2).AsDouble(), 2);
  }
  q.Close();
  return d;
}

}  // namespace

int TDocumentoAlmacen::ClearAnticipos() {
  const int n = static_cast<int>(Anticipos.size());
  Anticipos.clear();
  return n;
}

int TDocumentoAlmacen::ClearAnticiposAplicados() {
  const int n = static_cast<int>(AnticiposAplicados.size());
  AnticiposAplicados.clear();
  return n;
}

// One row per own advance and one per application of an advance to this document: an advance
// applied here twice, or applied by this order to two notes, is listed once per application, so
// that storing the document again writes each application back.
int TDocumentoAlmacen::LoadAnticipos(db::Query& q) {
  ClearAnticipos();
  ClearAnticiposAplicados();
  db::Query movimientos(q.transaction());
  const std::string numero = Lado.columnaNumero;
  q.Close();
  q.ClearSql();
  // Each own advance's due date is loaded with the record version its columns were read at.
  q.AddSql("SELECT V.*, C.*, V.RDB$RECORD_VERSION AS VERSION_VTO, " + ColumnasMovimiento(Lado, "V.VENCIMIENTO_") +
           ", ");
  q.AddSql("CAST (NULL AS INTEGER) AS TIPO_REF, CAST (NULL AS INTEGER) AS SERIE_REF, CAST (NULL AS "
           "INTEGER) AS NUMDOC_REF, CAST (NULL AS INTEGER) AS FACTURA_REF, CAST (NULL AS DOUBLE "
           "PRECISION) AS IMPORTE_REF");
  q.AddSql("FROM VENCIMIENTO V ");
  q.AddSql(std::string("JOIN ") + TablaAnticipos(Lado) + " C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
  q.AddSql("WHERE C.TIPO_=:TIPO_ AND C.SERIE_=:SERIE_ AND C." + numero + "=:" + numero);
  q.AddSql("ORDER BY C.NUMERO ASC");
  q.ParamByName("TIPO_").SetInteger(Tipo);
  q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  q.ParamByName(numero).SetInteger(Numero);
  q.Open();
  int filas = q.RecordCount();
  for (q.First(); !q.Eof(); q.Next()) {
    auto a = NuevoAnticipo();
    a->LoadFromDataSet(q);
    if (db::Field* f = q.FindField("CON_CARTERA"); f && !f->IsNull()) a->CON_CARTERA = f->AsInteger();
    a->LoadMovimientos(movimientos);
    a->Documento = DocumentoDe(*this, CodigoParte());
    Anticipos.push_back(std::move(a));
  }
  q.Close();
  VersionesAnticipos.clear();
  RecordarAnticipos();

  if (Tipo != tipo_documento::Pedido && Tipo != tipo_documento::Albaran) return filas;
  q.ClearSql();
  q.AddSql("SELECT R.*,V.*, VA.*, " + ColumnasMovimiento(Lado, "R.VENCIMIENTO_") + " FROM REFERENCIASVTO R ");
  q.AddSql("JOIN VENCIMIENTO V ON R.VENCIMIENTO_=V.VENCIMIENTO_");
  q.AddSql(std::string("JOIN ") + TablaAnticipos(Lado) + " VA ON V.VENCIMIENTO_=VA.VENCIMIENTO_ ");
  const std::string es = std::string(" AND ES='") + Lado.letra + "'";
  if (Tipo == tipo_documento::Albaran) {
    q.AddSql("WHERE R.TIPO_REF=:TIPO_REF AND R.SERIE_REF=:SERIE_REF AND R.NUMDOC_REF=:NUMDOC_REF" + es);
    q.ParamByName("TIPO_REF").SetInteger(Tipo);
    q.ParamByName("SERIE_REF").SetInteger(GetSerieCodigo());
    q.ParamByName("NUMDOC_REF").SetInteger(Numero);
  } else {
    q.AddSql("WHERE R.TIPODOC_=:TIPODOC_ AND R.SERIE_=:SERIE_ AND R.NUMERODOC_=:NUMERODOC_" + es);
    q.ParamByName("TIPODOC_").SetInteger(Tipo);
    q.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
    q.ParamByName("NUMERODOC_").SetInteger(Numero);
  }
  q.Open();
  filas += q.RecordCount();
  for (q.First(); !q.Eof(); q.Next()) {
    auto a = NuevoAnticipo();
    a->LoadFromDataSet(q);
    if (db::Field* f = q.FindField("CON_CARTERA"); f && !f->IsNull()) a->CON_CARTERA = f->AsInteger();
    a->Documento = {true, EnteroAnticipo(q, "TIPO_"), EnteroAnticipo(q, "SERIE_"), EnteroAnticipo(q, numero.c_str()),
                    TextoAnticipo(q, ColumnaParte(Lado))};
    a->LoadMovimientos(movimientos);
    AnticiposAplicados.push_back(std::move(a));
  }
  q.Close();
  return filas;
}

namespace {

// What was booked on an advance besides its origin and its own collection (the first movement
// after the origin, which storing the advance books again): each kept as it was, to be booked
// again once the advance's due date is back.
std::vector<std::unique_ptr<TMovimientoCartera>> MovimientosReservados(TVtoAnticipo& a) {
  std::vector<std::unique_ptr<TMovimientoCartera>> reservados;
  const TMovimientoCartera* cobro = nullptr;
  for (auto& m : a.Movimientos)
    if (m && m->NUMERO > 1 && (!cobro || m->NUMERO < cobro->NUMERO)) cobro = m.get();
  for (auto& m : a.Movimientos)
    if (m && m->NUMERO > 1 && m.get() != cobro) reservados.push_back(std::move(m));
  return reservados;
}

}  // namespace

void TDocumentoAlmacen::SaveAnticipos(db::Statement& st) {
  db::Query q(st.transaction());
  // An advance stored already is updated in place from the copy (ActualizarAnticipo): what was
  // booked on it since, its posting and what invoices drew stay. A new one is inserted, which books
  // its origin; one whose due date went meanwhile is booked again with the movements the copy
  // holds, under their own numbers and figures.
  const std::vector<int> guardados = NumerosAnticiposPropios(q, *this);
  std::vector<bool> enSuSitio;
  std::vector<std::vector<std::unique_ptr<TMovimientoCartera>>> reservados;
  for (auto& a : Anticipos) {
    if (!a->Documento.Asignado || a->Documento.Numero == 0) a->Documento = DocumentoDe(*this, CodigoParte());
    const int tipo = a->Documento.Tipo;
    a->CONCEPTO = std::string("Anticipo ") +
                  (tipo == tipo_documento::Pedido ? "Pedido " : tipo == tipo_documento::Albaran ? "Albarán " : "") +
                  PadLeftZeros(std::to_string(a->Documento.Serie), 4) + "/" +
                  PadLeftZeros(std::to_string(a->Documento.Numero), 7);
    const bool guardado =
        a->VENCIMIENTO_ > 0 && std::find(guardados.begin(), guardados.end(), a->VENCIMIENTO_) != guardados.end();
    enSuSitio.push_back(guardado);
    if (guardado) {
      reservados.emplace_back();
      ActualizarAnticipo(st, *a);
      continue;
    }
    reservados.push_back(MovimientosReservados(*a));
    a->Insert(st);
  }
  InsertReferenciasVto(st);
  for (size_t i = 0; i < Anticipos.size(); ++i) {
    auto& a = Anticipos[i];
    for (auto& m : reservados[i]) {
      m->Vencimiento = a.get();
      m->Insert(st);
      a->Movimientos.push_back(std::move(m));
    }
    if (a->Movimientos.empty()) continue;
    const bool conCobro = std::any_of(a->Movimientos.begin(), a->Movimientos.end(),
                                      [](const auto& m) { return m && m->NUMERO > 1; });
    if (enSuSitio[i] && conCobro) continue;
    std::unique_ptr<TMovimientoCartera> m;
    if (Lado.salida)
      m = std::make_unique<TMvtoCarteraCobro>();
    else
      m = std::make_unique<TMvtoCarteraPago>();
    m->Vencimiento = a.get();
    m->NUMERO = static_cast<uint16_t>(m->GetNextNumero(q));
    m->FECHA = a->FECHA;
    m->ConceptoCartera->SetCodigo(a->CON_CARTERA);
    m->ConceptoCartera->Select(q);
    m->CONCEPTO = a->CONCEPTO;
    m->SetImporte(a->IMPORTE);
    m->CONTRAPARTIDA = m->ConceptoCartera->Contrapartida;
    if (Lado.salida) m->VENDEDOR_ = a->VENDEDOR_;
    q.Close();
    q.ClearSql();
    q.AddSql("SELECT SUM(IMPORTE_REF) AS SUMA FROM REFERENCIASVTO ");
    q.AddSql(std::string("WHERE VENCIMIENTO_=:VENCIMIENTO_ AND ES='") + Lado.letra +
             "' AND (FACTURA_REF IS NOT NULL OR FACTURA_REF>0)");
    q.ParamByName("VENCIMIENTO_").SetInteger(a->VENCIMIENTO_);
    q.Open();
    m->USADO = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsDouble();
    q.Close();
    m->Insert(st);
    a->Movimientos.push_back(std::move(m));
    std::stable_sort(a->Movimientos.begin(), a->Movimientos.end(),
                     [](const auto& x, const auto& y) { return x->NUMERO < y->NUMERO; });
  }
  RecordarAnticipos();
}

void TDocumentoAlmacen::ActualizarAnticipo(db::Statement& st, TVtoAnticipo& a) {
  // Held by QuitarAnticiposParaGuardar: what it has given is read as it stands and stays so.
  const DadoPorAnticipo dado = LeerDado(st.transaction(), Lado, a.VENCIMIENTO_);
  if (RoundDecimals(std::abs(a.IMPORTE), 2) < dado.dado) {
    char texto[200];
    std::snprintf(texto, sizeof texto,
                  "No se puede bajar el anticipo %s a %.2f: ya ha dado %.2f a otros documentos o facturas",
                  SieteDigitos(a.VENCIMIENTO_).c_str(), a.IMPORTE, dado.dado);
    throw std::runtime_error(texto);
  }
  a.GuardarCambios(st);
  // The origin and the advance's own collection (its first movement after the origin) follow
  // the advance's date, text and amount; any other movement is not the copy's to write.
  TMovimientoCartera* cobro = nullptr;
  for (auto& m : a.Movimientos)
    if (m && m->NUMERO > 1 && (!cobro || m->NUMERO < cobro->NUMERO)) cobro = m.get();
  for (auto& m : a.Movimientos) {
    if (!m || (m->NUMERO != 1 && m.get() != cobro)) continue;
    m->Vencimiento = &a;
    m->FECHA = a.FECHA;
    m->CONCEPTO = a.CONCEPTO;
    if (m->DEBE != 0)
      m->DEBE = a.IMPORTE;
    else if (m->HABER != 0)
      m->HABER = a.IMPORTE;
    if (m.get() == cobro && Lado.salida) m->VENDEDOR_ = a.VENDEDOR_;
    m->GuardarCambios(st);
  }
}

void TDocumentoAlmacen::RecordarAnticipos() {
  for (const auto& a : Anticipos) {
    if (!a || a->VENCIMIENTO_ <= 0) continue;
    std::vector<int64_t>& conocidas = VersionesAnticipos[a->VENCIMIENTO_];
    for (const int64_t v : a->VersionesConocidas())
      if (std::find(conocidas.begin(), conocidas.end(), v) == conocidas.end()) conocidas.push_back(v);
  }
}

namespace {

// Before `importe` of advance `vencimiento` is applied to a document of side `lado`: the advance
// is held until the transaction ends (another document applying it waits), and what it has given
// to other documents so far (their applications, or what invoices drew on it, whichever is more:
// an invoice draws what its notes applied) leaves room for `importe` within its amount. Otherwise,
// or when the advance is gone, what the copy knew of the advance is stale: ECopiaAntigua for the
// advance, nothing written.
void AplicarSinPasarse(db::Transaction& transaction, const LadoAlmacen& lado, int vencimiento, double importe) {
  const std::string nombre = "Anticipo " + SieteDigitos(vencimiento);
  if (!TVencimiento::Retener(transaction, vencimiento)) throw ECopiaAntigua(nombre);
  const DadoPorAnticipo d = LeerDado(transaction, lado, vencimiento);
  const double cabe = RoundDecimals(d.importe - d.dado, 2);
  if (RoundDecimals(importe, 2) > cabe) throw ECopiaAntigua(d.concepto.empty() ? nombre : d.concepto);
}

}  // namespace

int TDocumentoAlmacen::InsertReferenciasVto(db::Statement& st) {
  int n = 0;
  for (auto& a : AnticiposAplicados) {
    if (a->IMPORTE_REF == 0) continue;
    // What an invoice drew on the advance is the invoice's reference.
    if (a->FACTURA_REF > 0) continue;
    // A customer advance is referenced only with a document to point at.
    if (Lado.salida && a->NUMDOC_REF <= 0) continue;
    // The application of this document's advance to another document is that document's row.
    if (a->NUMDOC_REF > 0 && !AplicadoAEste(*a)) continue;
    AplicarSinPasarse(st.transaction(), Lado, a->VENCIMIENTO_, a->IMPORTE_REF);
    st.Close();
    st.ClearSql();
    st.AddSql("INSERT INTO REFERENCIASVTO (VENCIMIENTO_, SERIE_, ");
    st.AddSql("NUMERODOC_, TIPODOC_, TIPO_REF, SERIE_REF, NUMDOC_REF, ");
    st.AddSql("FACTURA_REF, IMPORTE_REF, ES) ");
    st.AddSql("VALUES (:VENCIMIENTO_, :SERIE_, :NUMERODOC_, :TIPODOC_, ");
    st.AddSql(":TIPO_REF, :SERIE_REF, :NUMDOC_REF, :FACTURA_REF, :IMPORTE_REF, :ES)");
    st.ParamByName("VENCIMIENTO_").SetInteger(a->VENCIMIENTO_);
    if (a->Documento.Asignado) {
      st.ParamByName("SERIE_").SetInteger(a->Documento.Serie);
      st.ParamByName("NUMERODOC_").SetInteger(a->Documento.Numero);
      st.ParamByName("TIPODOC_").SetInteger(a->Documento.Tipo);
    } else {
      st.ParamByName("SERIE_").SetNull();
      st.ParamByName("NUMERODOC_").SetNull();
      st.ParamByName("TIPODOC_").SetNull();
    }
    st.ParamByName("TIPO_REF").SetInteger(a->TIPO_REF);
    st.ParamByName("SERIE_REF").SetInteger(a->SERIE_REF);
    st.ParamByName("NUMDOC_REF").SetInteger(a->NUMDOC_REF);
    st.ParamByName("FACTURA_REF").SetNull();
    st.ParamByName("IMPORTE_REF").SetDouble(a->IMPORTE_REF);
    st.ParamByName("ES").SetString(Lado.letra);
    st.Execute();
    st.Close();
    ++n;
  }
  return n;
}

int TDocumentoAlmacen::DeleteReferenciasVto(db::Statement& st) { return BorrarReferenciasVto(st, "", true); }

bool TDocumentoAlmacen::AplicadoAEste(const TVtoAnticipo& a) const {
  return a.TIPO_REF == Tipo && a.SERIE_REF == GetSerieCodigo() && a.NUMDOC_REF == Numero;
}

int TDocumentoAlmacen::BorrarReferenciasVto(db::Statement& st, const char* condicion, bool tambienDesde) {
  int filas = 0;
  const char* hacia = "WHERE TIPO_REF=:TIPO AND SERIE_REF=:SERIE AND NUMDOC_REF=:DOC AND ES=:ES";
  const char* desde = "WHERE TIPODOC_=:TIPO AND SERIE_=:SERIE AND NUMERODOC_=:DOC AND ES=:ES";
  for (const char* donde : {hacia, desde}) {
    if (donde == desde && !tambienDesde) continue;
    // An application removed changes what its advance has given and whether it may be dropped:
    // the advance is held first, as an application written is (AplicarSinPasarse), so that its
    // version moves on for every copy that knew it. Those naming this document as where the
    // advance was paid go with its own advances, held already.
    if (donde == hacia) {
      std::vector<int> aplicados;
      {
        db::Query q(st.transaction());
        q.SetSql(std::string("SELECT DISTINCT VENCIMIENTO_ FROM REFERENCIASVTO ") + donde + condicion +
                 " ORDER BY VENCIMIENTO_");
        q.ParamByName("TIPO").SetInteger(Tipo);
        q.ParamByName("SERIE").SetInteger(GetSerieCodigo());
        q.ParamByName("DOC").SetInteger(Numero);
        q.ParamByName("ES").SetString(Lado.letra);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) aplicados.push_back(q.Fields(0).AsInteger());
        q.Close();
      }
      for (const int v : aplicados) TVencimiento::Retener(st.transaction(), v);
    }
    st.Close();
    st.ClearSql();
    // puerta-segura: a document's advance references by its key, rewritten once its advances are held and read
    st.AddSql("DELETE FROM REFERENCIASVTO ");
    st.AddSql(std::string(donde) + condicion);
    st.ParamByName("TIPO").SetInteger(Tipo);
    st.ParamByName("SERIE").SetInteger(GetSerieCodigo());
    st.ParamByName("DOC").SetInteger(Numero);
    st.ParamByName("ES").SetString(Lado.letra);
    st.Execute();
    filas += st.RowsAffected();
    st.Close();
  }
  return filas;
}

int TDocumentoAlmacen::DeleteVencimientosAnticipo(db::Statement& st) {
  const int filas = BorrarVencimientosAnticipo(st);
  DeleteReferenciasVto(st);
  return filas;
}

namespace {

// The own advance due dates of `d` as stored, each held until the transaction ends
// (TVencimiento::Retener): their numbers and remittance marks.
struct AnticipoGuardado {
  int vencimiento;
  bool remesado;
};
std::vector<AnticipoGuardado> RetenerAnticiposPropios(db::Query& q, const TDocumentoAlmacen& d) {
  const std::vector<int> numeros = NumerosAnticiposPropios(q, d);
  std::vector<AnticipoGuardado> guardados;
  for (const int v : numeros) {
    if (!TVencimiento::Retener(q.transaction(), v)) continue;
    q.Close();
    q.SetSql("SELECT REMESADO FROM VENCIMIENTO WHERE VENCIMIENTO_=:VENCIMIENTO_");
    q.ParamByName("VENCIMIENTO_").SetInteger(v);
    q.Open();
    guardados.push_back({v, !q.IsEmpty() && q.Fields(0).AsString() == "S"});
    q.Close();
  }
  return guardados;
}

// Why the own advance `vencimiento` of `d`, held, may not be dropped by a store: it was drawn on by an
// invoice, or it carries money (remitted, posted, a movement after its origin, its own collection
// included, or applied to another document); empty when it may go. Read from the rows as stored.
std::string RazonParaQuedarse(db::Query& q, int vencimiento, const TDocumentoAlmacen& d) {
  q.Close();
  q.SetSql("SELECT FIRST 1 SERIE_REF, FACTURA_REF FROM REFERENCIASVTO WHERE VENCIMIENTO_=:VENCIMIENTO_ AND "
           "ES=:ES AND FACTURA_REF>0");
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  q.ParamByName("ES").SetString(d.Lado.letra);
  q.Open();
  char texto[160];
  if (!q.IsEmpty()) {
    std::snprintf(texto, sizeof texto, "No se puede quitar el anticipo %s ya que lo ha tomado la factura %04d/%07d",
                  SieteDigitos(vencimiento).c_str(), q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger(),
                  q.Fields(1).AsInteger());
    q.Close();
    return texto;
  }
  q.Close();
  q.SetSql("SELECT 1 FROM VENCIMIENTO V WHERE V.VENCIMIENTO_=:VENCIMIENTO_ AND (V.REMESADO='S' OR "
           "V.CONTABILIZADO='S' OR EXISTS (SELECT 1 FROM MOVIMIENTOCARTERA M WHERE M.VENCIMIENTO_=V.VENCIMIENTO_ "
           "AND M.NUMERO>1) OR EXISTS (SELECT 1 FROM REFERENCIASVTO R WHERE R.VENCIMIENTO_=V.VENCIMIENTO_ AND "
           "NOT (R.TIPO_REF IS NOT DISTINCT FROM :TIPO AND R.SERIE_REF IS NOT DISTINCT FROM :SERIE AND "
           "R.NUMDOC_REF IS NOT DISTINCT FROM :NUMERO)))");
  q.ParamByName("VENCIMIENTO_").SetInteger(vencimiento);
  q.ParamByName("TIPO").SetInteger(d.GetTipo());
  q.ParamByName("SERIE").SetInteger(d.GetSerieCodigo());
  q.ParamByName("NUMERO").SetInteger(d.GetNumero());
  q.Open();
  const bool lleva = !q.IsEmpty();
  q.Close();
  if (!lleva) return {};
  std::snprintf(texto, sizeof texto, "No se puede quitar un anticipo %s y/o remesado (%s)",
                d.Lado.salida ? "cobrado" : "pagado", SieteDigitos(vencimiento).c_str());
  return texto;
}

}  // namespace

int TDocumentoAlmacen::QuitarAnticiposParaGuardar(db::Statement& st) {
  // Every own advance stored is held, in the order of its due date's number. One the copy holds
  // stays, to be updated in place by SaveAnticipos with only what the copy changed; its hold is its
  // copy's, so that a copy that knew it goes on knowing it. One the copy leaves out is held only
  // while its due date carries a version the copy knew of it (loaded, or held or written by its
  // last store), and goes only when it carries nothing that its delete would refuse to take back.
  std::vector<int> quitados;
  {
    db::Transaction& tr = st.transaction();
    db::Query q(tr);
    for (const int v : NumerosAnticiposPropios(q, *this)) {
      const auto propio =
          std::find_if(Anticipos.begin(), Anticipos.end(), [&](const auto& a) { return a && a->VENCIMIENTO_ == v; });
      if (propio != Anticipos.end()) {
        (*propio)->RetenerParaEscribir(tr);
        continue;
      }
      const auto conocidas = VersionesAnticipos.find(v);
      if (conocidas == VersionesAnticipos.end() || conocidas->second.empty()) {
        // An advance this copy never saw (made since by another session): stale, unless it is gone.
        if (!TVencimiento::Retener(tr, v)) continue;
        throw ECopiaAntigua(GetDescripcion());
      }
      const db::Retencion r = vencimiento_guardado::RetenerEnVersion(tr, v, conocidas->second);
      if (r == db::Retencion::NoGuardada) continue;
      if (r != db::Retencion::Retenida) throw ECopiaAntigua(GetDescripcion());
      if (const std::string razon = RazonParaQuedarse(q, v, *this); !razon.empty()) throw std::runtime_error(razon);
      quitados.push_back(v);
    }
  }
  int filas = 0;
  for (const int v : quitados) {
    st.Close();
    // puerta-segura: an own advance the copy left out, deleted once held at a version the copy knew of it
    st.SetSql("DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_=:VENCIMIENTO_");
    st.ParamByName("VENCIMIENTO_").SetInteger(v);
    filas += db::ExecuteAndClose(st);
  }
  // Only the rows this document writes: the applications of advances to it. Those naming it as
  // where the advance was paid were written by the documents the advance was applied to.
  BorrarReferenciasVto(st, " AND COALESCE(FACTURA_REF, 0)<=0", false);
  return filas;
}

bool TDocumentoAlmacen::AnticiposSinPago(db::Query& q, const char* titulo) {
  bool pago = false;
  for (const AnticipoGuardado& g : RetenerAnticiposPropios(q, *this)) {
    q.Close();
    q.SetSql("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM MOVIMIENTOCARTERA WHERE "
             "VENCIMIENTO_=:VENCIMIENTO_ AND NUMERO>1)");
    q.ParamByName("VENCIMIENTO_").SetInteger(g.vencimiento);
    q.Open();
    pago = pago || g.remesado || !q.IsEmpty();
    q.Close();
  }
  if (!pago) return true;
  char texto[200];
  std::snprintf(texto, sizeof texto, "No se puede eliminar %s %04d/%07d ya que tiene anticipos %s y/o remesados",
                Tipo == tipo_documento::Albaran ? "el albarán" : "el pedido", GetSerieCodigo(), Numero,
                Lado.salida ? "cobrados" : "pagados");
  Notifier::Current().Message(Notifier::Kind::Warning, titulo, texto);
  return false;
}

int TDocumentoAlmacen::BorrarVencimientosAnticipo(db::Statement& st) {
  const std::string numero = Lado.columnaNumero;
  st.Close();
  st.ClearSql();
  // puerta-segura: a document's own advances gone with its delete, once AnticiposSinPago found none carrying money
  st.AddSql("DELETE FROM VENCIMIENTO WHERE VENCIMIENTO_ IN (");
  st.AddSql(std::string("SELECT V.VENCIMIENTO_ FROM VENCIMIENTO V JOIN ") + TablaAnticipos(Lado) +
            " C ON C.VENCIMIENTO_=V.VENCIMIENTO_ ");
  st.AddSql("WHERE C.TIPO_=:TIPO_ AND C.SERIE_=:SERIE_ AND C." + numero + "=:" + numero + ")");
  st.ParamByName("TIPO_").SetInteger(Tipo);
  st.ParamByName("SERIE_").SetInteger(GetSerieCodigo());
  st.ParamByName(numero).SetInteger(Numero);
  st.Execute();
  const int filas = st.RowsAffected();
  st.Close();
  return filas;
}
