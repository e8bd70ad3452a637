// What an invoice over delivery notes does the same on both sides: the sales invoice over sales
// notes (FACTURA) and the purchase invoice over purchase notes (FACTURACOMPRA). The steps run over
// a description of the side that carries its tables, columns and texts as data: numbering under
// the series lock, the notes an invoice holds and their invoice columns, the totals of a note,
// the due dates split from the notes and grouped by payment method, the advances of the notes
// booked against the invoice.
#pragma once

#include <algorithm>
#include <cfenv>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/modo_redondeo.h"
#include "foundation/string_utils.h"
#include "platform/date_time.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "portfolio/forma_pago.h"
#include "portfolio/movimiento_cartera.h"
#include "portfolio/vencimiento.h"
#include "portfolio/vto_anticipo.h"
#include "stock_documents/albaran_almacen.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/lado_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_facturada.h"

// The rounding of two decimals with halves away from zero that invoices use step by step.
double SimpleRound2(double x);

struct LadoFactura {
  const LadoAlmacen& notas;        // the side of the notes it invoices
  const char* tabla;               // FACTURA / FACTURACOMPRA
  const char* columnaSerie;        // SERIE_ / SERIEFAC_ of the invoice row
  const char* columnaFacturaNota;  // NUMEROFAC_ / FACTURA_ of the note row
  const char* columnaPagadoNota;   // COBRADO / PAGADO of the note row
  const char* liberarNota;         // what releasing a note also resets (sales: FINALIZADO)
  bool ligarConFecha;              // linking writes the note's own date back (sales)
  bool soloAlbaranes;              // only delivery notes are loaded (others only counted)
  const char* tablaVencimientos;   // VENCIMIENTOCOBRO / VENCIMIENTOPAGO
  const char* columnaLiquidado;    // COBRADO / PAGADO of the due-date row
  const char* tablaAnticipos;      // VTOANTICOBRO / VTOANTIPAGO
  const char* columnaParte;        // CLIENTE_ / PROVEEDOR_
  const char* columnaUsado;        // HABER / DEBE: what a due date drew on an advance
  const char* tiposAnticipo;       // the kinds of documents whose advances reach the invoice
  const char* liquidados;          // "cobrados" / "pagados" in the refusal to delete
  const char* conceptoAnticipo;    // concept of the due date that carries the advance
  const char* columnaTotal;        // IMPORTETOTAL / TOTAL of the invoice row
  const char* columnaPagado;       // COBRADO / PAGADO of the invoice row
  const char* columnaFirma;        // FV_FIRMA / FC_FIRMA
  const char* columnaFechaFirma;   // FV_FECHAFIRMA / FC_FECHAFIRMA
  const char* columnaSincronizado;  // an update stores the row as not synchronised (sales only)
  bool vencimientosAlDebe;         // the due dates post to the party's DEBE and the advances to its
                                   // HABER (sales), or the other way round (purchases)
  bool actualizarCallaErrores;     // an update answers a failure with the rows counted so far
                                   // instead of throwing it (sales)
  bool actualizarRehaceVencimientos;  // an update with another total makes the stored due dates
                                      // again (purchases); the sales update leaves due dates,
                                      // advances and balance to its caller
  std::vector<std::string> columnas;  // the invoice row's columns, in the order of its insert
  std::vector<std::string> fijas;     // what an update leaves as stored (the paid flag is added
                                      // by the update itself when it may change)
  std::vector<std::pair<std::string, std::string>> parametros;  // columns bound under another name

  // The parameter a column is bound through.
  std::string Parametro(const std::string& columna) const;
  bool Fija(const std::string& columna) const;

  static const LadoFactura Venta;
  static const LadoFactura Compra;
};

// An invoice that holds an advance total but no due date to carry it.
class EFacturaSinVencimientos : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace factura_almacen {

// A flag as stored: "S" or "N".
Variant SN(bool v);

// "General\AgruparVencimientosFP" of the working database's CONFIG table: whether the due dates
// of notes sharing a payment method are merged; true when the option is missing.
bool AgruparVencimientosFP(db::Transaction& transaction);

// The first free invoice number of the series at or above `inicio`. The series row is locked
// first until the caller's transaction ends, so two connections never take the same number.
int PrimerNumeroLibre(db::Query& query, const LadoFactura& lado, int serie, int inicio);

// Whether the invoice has stored due dates and its stored total differs from `total`.
bool ImporteCambiado(db::Query& query, const LadoFactura& lado, int serie, int numero, double total);

// Releases every note row stored as invoiced by the invoice, one by one, each only while it still
// names the invoice; rows affected. A note row another transaction holds (a store of the note at
// that moment) is waited out (db::RetryIfLocked); one still held past the wait throws ECopiaAntigua
// for the note, with the notes released before it left for the caller's save point to undo.
int LiberarNotas(db::Statement& statement, const LadoFactura& lado, int serie, int numero);
// Marks one note row as invoiced by the invoice, while no other invoice holds it; 1. A note row
// another invoice holds, or gone, throws ECopiaAntigua for the note (the copy the invoice holds
// is stale) with nothing written.
int LigarNota(db::Statement& statement, const LadoFactura& lado, int serie, int numero, TDateTime fecha,
              bool facturaPagada, TDocumentoAlmacen& nota);

// The sums of a note's lines: amount, VAT, surcharge, withholding and levies (each line's amount
// rounded, the rest as they stand).
struct SumasNota {
  double neto = 0, iva = 0, recargo = 0, retencion = 0, tasas = 0;
  // The base the note's lines make: amount plus withholding less levies.
  double Base() const { return (retencion + neto) - tasas; }
};
// With `recalcular` each line's amounts are computed first.
SumasNota Sumar(const TDocumentoAlmacen& nota, bool recalcular);

// Deletes the advance references the invoice made on the side.
void BorrarReferencias(db::Statement& statement, const LadoFactura& lado, int serie, int numero);
// One reference per advance with an amount; rows written.
int InsertarReferencia(db::Statement& statement, const LadoFactura& lado, int serie, int numero,
                       const TVtoAnticipo& anticipo);

// What the stored due dates of an invoice had posted to their party, taken back by DeshacerVencimientos.
struct AsientoFactura {
  bool hay = false;     // there were due dates with movements
  std::string parte;    // their party's code as text
  double debe = 0, haber = 0;
};
// Gives the advances back (a relative update of USADO) what the invoice's due dates drew on them,
// sums what the due dates' movements posted, and deletes the due dates. `filas` receives the rows
// deleted.
AsientoFactura DeshacerVencimientos(db::Statement& statement, const LadoFactura& lado, int serie, int numero,
                                    int& filas);

// Deletes the invoice's row; rows deleted.
int BorrarFila(db::Statement& statement, const LadoFactura& lado, int serie, int numero);
// Whether a direct invoice's notes are deleted with it ("No", keeping them, is the safe answer).
bool PreguntarBorrarNotas();

// ---- the notes an invoice holds ----

// Frees the invoice's hold on its notes in memory: with `borrar` each note is deleted (a note's
// delete takes back what it applied to stock, as stored: stock_guardado.h); then each forgets the
// invoice and is told of the change.
template <class Nota>
void SoltarNotas(std::vector<std::unique_ptr<Nota>>& notas, db::Statement& statement, bool borrar) {
  if (borrar)
    for (const auto& a : notas) a->Delete(statement);
  for (const auto& a : notas) {
    a->SetSerieFac(0);
    a->NumeroFactura = 0;
    a->SetFechaFac(TDateTime());
    if (a->OnCambio) a->OnCambio(nullptr);
  }
}

// Appends a copy of the caller's note to the invoice's list and marks the caller's note invoiced
// (and finished) by the invoice, taking over its carriage VAT. The copy stands for the stored
// version the caller's note stands for, and each of its lines for the stored line the caller's
// stands for (its stored number, which Assign leaves out): NotasAlDia compares both. The fit is
// checked by the caller.
template <class Nota>
void TomarNota(std::vector<std::unique_ptr<Nota>>& lista, Nota& albaran, const TFacturaDocumento* factura,
               TIva& ivaPortes) {
  auto copia = std::make_unique<Nota>();
  copia->Assign(albaran);
  copia->Version = albaran.Version;
  copia->Tipo = albaran.Tipo;
  copia->Numero = albaran.Numero;
  copia->SetCobrado(albaran.GetCobrado());
  copia->SetAnticipo(albaran.ANTICIPO);
  copia->SetAnticipoTotal(albaran.ANTICIPOTOTAL);
  for (size_t i = 0; i < copia->Lineas.size() && i < albaran.Lineas.size(); ++i)
    if (copia->Lineas[i] && albaran.Lineas[i]) copia->Lineas[i]->NumLinGuardada = albaran.Lineas[i]->NumLinGuardada;
  copia->Factura = factura;
  lista.push_back(std::move(copia));
  albaran.Factura = factura;
  albaran.SetFacturado(true);
  albaran.SetFinalizado(true);
  if (albaran.IvaPortes) ivaPortes.Assign(*albaran.IvaPortes);
}

// Holds the stored row of each note the invoice holds, compared with the version the held copy
// stands for (TVersionGuardada::ComprobarBloqueando), and then, under that hold, what the
// invoice's totals take of the copy with the note as stored (nota_facturada::ComoGuardada: its
// lines, its discount, financial surcharge and carriage): the invoice's totals and due dates are
// made from those copies, so a note another connection stored since refuses the invoice's store or
// rewrite, ECopiaAntigua for the note, before the note is linked or released. So does a copy that
// differs from its note as stored while its version matches: a store of the note that was refused
// and rolled back wrote nothing, yet the copy keeps what that store would have written (a line, a
// carriage), and the invoice's own copy of a note it covers may be edited where the note itself
// may not. A note another connection's store holds past the lock wait is refused alike. A copy
// that stands for no stored version (never loaded nor stored by itself) is not compared: nothing
// to compare, as ComprobarBloqueando has. The rows stay held until the transaction ends, and each
// copy then stands for its row as this transaction writes it.
template <class Nota>
void NotasAlDia(db::Transaction& transaction, const std::vector<std::unique_ptr<Nota>>& notas) {
  db::Query query(transaction);
  for (const auto& a : notas) {
    TFilaDocumento fila;
    if (!a->FilaGuardada(fila)) continue;
    const bool conocida = a->Version.Conocida();
    bool alDia = false;
    try {
      alDia = a->Version.ComprobarBloqueando(transaction, fila);
    } catch (const db::Error& e) {
      // Held by another connection's store past the wait: the copy cannot be known current.
      if (!e.IsLockConflict()) throw;
    }
    if (!alDia || (conocida && !nota_facturada::ComoGuardada(query, *a))) throw ECopiaAntigua(a->GetDescripcion());
  }
}

// Reloads the notes stored as invoiced by the invoice, each loading itself; rows found.
template <class Nota>
int CargarNotas(db::Query& query, const LadoFactura& lado, int serie, int numero, const TFacturaDocumento* factura,
                std::vector<std::unique_ptr<Nota>>& lista) {
  for (auto& a : lista) a->Factura = nullptr;
  lista.clear();
  query.Close();
  query.SetSql(std::string("select TIPO_,SERIE_,") + lado.notas.columnaNumero + " from " + lado.notas.tablaCabecera +
               " where " + lado.columnaFacturaNota + "=:FACTURA AND SERIEFAC_ = :SERIEFAC_ order by TIPO_,SERIE_," +
               lado.notas.columnaNumero);
  query.ParamByName("FACTURA").SetInteger(numero);
  query.ParamByName("SERIEFAC_").SetInteger(serie);
  query.Open();
  int filas = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    ++filas;
    const int tipo = query.FieldByName("TIPO_").AsInteger();
    if (lado.soloAlbaranes && tipo != tipo_documento::Albaran) continue;
    // A delivery note loads as one; a row of another kind as a plain document of the side.
    auto doc = CrearDocumentoAlmacen(lado.notas, tipo == tipo_documento::Albaran ? tipo : 0,
                                     query.FieldByName("SERIE_").AsInteger(),
                                     query.FieldByName(lado.notas.columnaNumero).AsInteger());
    doc->SetTipo(tipo);
    auto* nota = dynamic_cast<Nota*>(doc.get());
    if (!nota) throw std::logic_error("an invoiced note of the wrong side");
    doc.release();
    nota->Factura = factura;
    lista.emplace_back(nota);
  }
  query.Close();
  for (auto& a : lista) a->Select(query);
  query.Close();
  return filas;
}

// ---- due dates ----

// Reloads the invoice's stored due dates in instalment order (V is the side's due date); `leer`
// completes each from its row. Rows read.
template <class V>
int CargarVencimientos(db::Query& query, const LadoFactura& lado, int serie, int numero,
                       std::vector<std::unique_ptr<V>>& lista, const std::function<void(V&, db::Query&)>& leer) {
  lista.clear();
  query.Close();
  query.ClearSql();
  // Each due date is loaded with the record version its columns were read at: a write from its
  // copy is held at it (portfolio/vencimiento_guardado.h).
  query.AddSql(std::string("SELECT V.*, C.*, V.RDB$RECORD_VERSION AS VERSION_VTO FROM VENCIMIENTO V JOIN ") +
               lado.tablaVencimientos + " C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
  query.AddSql("WHERE C.SERIE_=:SERIE_ AND C.FACTURA_=:FACTURA_");
  query.AddSql("ORDER BY NUMERO ASC;");
  query.ParamByName("SERIE_").SetInteger(serie);
  query.ParamByName("FACTURA_").SetInteger(numero);
  query.Open();
  int filas = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    auto v = std::make_unique<V>();
    v->LoadFromDataSet(query);
    leer(*v, query);
    lista.push_back(std::move(v));
    ++filas;
  }
  query.Close();
  return filas;
}

// Rebuilds `lista` from the notes' payment methods (V is the side's due date). Each note adds its
// instalments while the total is not yet covered. With `agrupar`, notes whose payment methods
// share a code (and are not of manual amounts) merge their instalments position by position, but
// only when both made as many; an advance total becomes a due date of its own, numbered 1 and put
// last, the others numbered from 2. Then the rounding residue goes to the last due date, or, with
// an advance, the advance is spread evenly over the instalments and the residue goes to the
// instalment before the advance. `nuevo` makes a due date of the invoice (amount, number). The
// instalments the notes made; the thread's rounding direction is put back afterwards.
template <class V, class Nota>
int CalcularVencimientos(std::vector<std::unique_ptr<Nota>>& notas, const TFacturaDocumento* factura, double total,
                         double anticipo, bool agrupar, db::Query& query, std::vector<std::unique_ptr<V>>& lista,
                         const std::function<std::unique_ptr<V>(double, int)>& nuevo, const char* conceptoAnticipo) {
  const ModoRedondeo modo(FE_UPWARD);
  lista.clear();
  const size_t n = notas.size();
  std::vector<std::vector<TVencimiento*>> grupos(n);
  std::vector<bool> conGrupo(n, false);
  int hechos = 0;
  for (size_t i = 0; i < n; ++i) {
    Nota& a = *notas[i];
    double cubierto = 0;
    for (const auto& v : lista) cubierto += v->IMPORTE;
    if (RoundDecimals(total - cubierto, 2) == 0) continue;
    conGrupo[i] = true;
    a.Factura = factura;
    a.VencimientosFactura = &grupos[i];
    hechos += a.CalcVencimientos(&lista, query, cubierto);
    a.VencimientosFactura = nullptr;
  }

  if (agrupar) {
    // The list gives up its due dates; those of the groups that survive the merge come back.
    std::vector<std::unique_ptr<V>> todos = std::move(lista);
    lista.clear();
    for (size_t i = 0; i < n; ++i) {
      const TFormaPago* fp = notas[i]->FormaPago.get();
      if (!conGrupo[i] || !fp || fp->TIPOIMPORTES == 'M') continue;
      for (size_t j = 0; j < n; ++j) {
        const TFormaPago* otra = notas[j]->FormaPago.get();
        if (j == i || !conGrupo[j] || !otra || !fp->Equals(*otra)) continue;
        if (grupos[i].size() != grupos[j].size()) continue;  // unequal splits stay apart
        for (size_t k = 0; k < grupos[i].size(); ++k) grupos[i][k]->IMPORTE += grupos[j][k]->IMPORTE;
        conGrupo[j] = false;  // its due dates are freed with `todos`
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (!conGrupo[i]) continue;
      for (TVencimiento* p : grupos[i]) {
        auto it = std::find_if(todos.begin(), todos.end(), [&](const auto& u) { return u.get() == p; });
        if (it != todos.end()) lista.push_back(std::move(*it));
      }
    }
    for (size_t k = 0; k < lista.size(); ++k) {
      lista[k]->NUMERO = static_cast<uint16_t>(anticipo == 0 ? k + 1 : k + 2);
      lista[k]->IMPORTE = SimpleRound2(lista[k]->IMPORTE);
    }
    if (anticipo != 0) {
      if (lista.empty()) lista.push_back(nuevo(SimpleRound2(total - anticipo), 2));
      auto deAnticipo = nuevo(SimpleRound2(anticipo), 1);
      deAnticipo->CONCEPTO = conceptoAnticipo;
      lista.push_back(std::move(deAnticipo));
    }
  }

  auto suma = [&] {
    double s = 0;
    for (const auto& v : lista) s += SimpleRound2(v->IMPORTE);
    return s;
  };
  const double s = suma();
  if (!lista.empty() && total - s != 0) {
    const size_t cuenta = lista.size();
    if (anticipo == 0 || cuenta < 2) {
      lista.back()->IMPORTE += total - s;
    } else {
      const double parte = SimpleRound2(anticipo / static_cast<double>(cuenta - 1));
      for (size_t k = 0; k + 1 < cuenta; ++k) lista[k]->IMPORTE -= parte;
      const double s2 = suma();
      lista[cuenta - 2]->IMPORTE += total - s2;
    }
  }
  return hechos;
}

// Writes the due dates through `insertar` and answers the sum they post: all of them without an
// advance; with one, the advance's due date (the last) first, then every other whose rounded
// amount is not 0. `deAnticipo` receives the advance's due date (null without an advance).
template <class V>
double InsertarVencimientos(std::vector<std::unique_ptr<V>>& lista, bool conAnticipo,
                            const std::function<void(V&)>& insertar, V*& deAnticipo) {
  double importe = 0;
  deAnticipo = nullptr;
  if (!conAnticipo) {
    for (const auto& v : lista) {
      insertar(*v);
      importe += v->IMPORTE;
    }
    return importe;
  }
  if (lista.empty()) return 0;
  deAnticipo = lista.back().get();
  insertar(*deAnticipo);
  importe += deAnticipo->IMPORTE;
  for (size_t k = 0; k + 1 < lista.size(); ++k) {
    const double r = SimpleRound2(lista[k]->IMPORTE);
    if (r == 0) continue;
    insertar(*lista[k]);
    importe += r;
  }
  return importe;
}

// ---- advances ----

// Draws `importe` on an advance's payment movement (a relative update of its USADO, so that what
// other invoices drew meanwhile stays), only while the advance still covers it: a drawing past the
// advance's amount (its due date's) throws ECopiaAntigua for `anticipo` (what the copy knew of the advance is
// stale) with nothing written. A drawing of 0 or less is made as it stands.
void TomarDeAnticipo(db::Statement& statement, int vencimiento, int numero, double importe,
                     const std::string& anticipo);

// Books the advances paid on the invoice's notes, and those of other documents applied to them,
// against the invoice: `tomados` is rebuilt from them (so a second run neither repeats a reference
// nor draws an advance twice), the invoice's references are rewritten, and each advance is drawn
// once on its payment movement onto `destino`, never past its amount (TomarDeAnticipo). A (the
// side's advance) comes from the notes as loaded by CrearDocumentoAlmacen. The amount drawn.
template <class A, class Nota>
double TomarAnticipos(db::Statement& statement, const LadoFactura& lado, int serie, int numero,
                      const std::vector<std::unique_ptr<Nota>>& notas, std::vector<std::unique_ptr<A>>& tomados,
                      TVencimiento& destino) {
  db::Query query(statement.transaction());
  tomados.clear();
  auto reescribir = [&] {
    db::Statement referencias(statement.transaction());
    BorrarReferencias(referencias, lado, serie, numero);
    for (const auto& a : tomados)
      if (a->IMPORTE_REF != 0) InsertarReferencia(referencias, lado, serie, numero, *a);
  };
  for (const auto& a : notas) {
    auto nota = CrearDocumentoAlmacen(lado.notas, a->GetTipo() ? a->GetTipo() : tipo_documento::Albaran,
                                      a->GetSerieCodigo(), a->Numero);
    nota->LoadAnticipos(query);
    auto recoger = [&](std::vector<std::unique_ptr<TVtoAnticipo>>& lista, bool propios) {
      if (lista.empty()) return;
      for (auto& v : lista) {
        auto* propio = dynamic_cast<A*>(v.get());
        if (!propio) continue;
        v.release();
        std::unique_ptr<A> anticipo(propio);
        anticipo->SetSerieRef(serie);
        anticipo->SetFacturaRef(numero);
        if (propios) anticipo->SetImporteRef(anticipo->IMPORTE);
        tomados.push_back(std::move(anticipo));
      }
      lista.clear();
      reescribir();
    };
    recoger(nota->Anticipos, true);
    recoger(nota->AnticiposAplicados, false);
  }

  double usadoTotal = 0;
  std::set<int> hechos;
  for (const auto& a : tomados) {
    if (!hechos.insert(a->VENCIMIENTO_).second) continue;
    a->LoadMovimientos(query);
    for (const auto& m : a->Movimientos) {
      if (m->NUMERO <= 1) continue;
      const double usado = a->GetSumaUsado(query, 0, serie, 0, numero, lado.notas.letra[0]);
      TomarDeAnticipo(statement, a->VENCIMIENTO_, m->NUMERO, usado, a->CONCEPTO);
      destino.AplicarAnticipo(query, *m, usado);
      usadoTotal += usado;
      break;
    }
  }
  return usadoTotal;
}

// Reloads the advances booked against the invoice: those referenced to it, then those of orders
// applied to each of its delivery notes; one advance per reference row, so that an advance
// applied to two of the invoice's notes is listed once for each. A is the side's advance.
template <class A>
void CargarAnticipos(db::Query& query, const LadoFactura& lado, int serie, int numero,
                     std::vector<std::unique_ptr<A>>& anticipos) {
  anticipos.clear();
  auto leer = [&](db::Query& q, bool siempreDocumento) {
    for (q.First(); !q.Eof(); q.Next()) {
      auto a = std::make_unique<A>();
      a->LoadFromDataSet(q);
      if (db::Field* f = q.FindField("CON_CARTERA"); f && !f->IsNull()) a->SetConceptoCartera(f->AsInteger());
      const int tipo = q.FieldByName("TIPODOC_").AsInteger();
      if (siempreDocumento || tipo == tipo_documento::Albaran) {
        a->Documento.Asignado = true;
        a->Documento.Tipo = tipo;
        a->Documento.Serie = q.FieldByName("SERIE_").AsInteger();
        a->Documento.Numero = q.FieldByName("NUMERODOC_").AsInteger();
        a->Documento.Parte = q.FieldByName(lado.columnaParte).AsString();
      }
      anticipos.push_back(std::move(a));
    }
  };
  auto cabecera = [&](db::Query& q, const char* sangria) {
    q.Close();
    q.ClearSql();
    // The portfolio concept of the advance's first movement after its origin, read per row: an
    // advance not paid yet has none and is still booked, and one with several later movements
    // still comes once per reference.
    q.AddSql("SELECT V.*, C.*, R.*, (SELECT FIRST 1 M.CONCEPTO_ FROM MOVIMIENTOCARTERA M WHERE "
             "M.VENCIMIENTO_=V.VENCIMIENTO_ AND M.NUMERO>1 ORDER BY M.NUMERO) AS CON_CARTERA FROM VENCIMIENTO V ");
    q.AddSql(std::string("JOIN ") + lado.tablaAnticipos + " C ON V.VENCIMIENTO_=C.VENCIMIENTO_");
    q.AddSql(std::string(sangria) + "JOIN REFERENCIASVTO R ON R.VENCIMIENTO_=V.VENCIMIENTO_");
  };
  cabecera(query, " ");
  query.AddSql(std::string("WHERE R.SERIE_REF=:SERIE_REF AND R.FACTURA_REF=:FACTURA_REF AND ") + lado.tiposAnticipo);
  query.AddSql("ORDER BY R.TIPODOC_, R.SERIE_, R.NUMERODOC_ ASC;");
  query.ParamByName("SERIE_REF").SetInteger(serie);
  query.ParamByName("FACTURA_REF").SetInteger(numero);
  query.Open();
  leer(query, false);
  query.Close();

  // The advances of orders referenced to the invoice's delivery notes.
  db::Query notas(query.transaction());
  notas.ClearSql();
  notas.AddSql(std::string("SELECT SERIE_, ") + lado.notas.columnaNumero + " FROM " + lado.notas.tablaCabecera + " ");
  notas.AddSql(std::string("WHERE TIPO_=10 AND SERIEFAC_=:SERIE_FACTURA AND ") + lado.columnaFacturaNota +
               "=:NUMERO_FACTURA");
  notas.AddSql(std::string("ORDER BY TIPO_, SERIE_, ") + lado.notas.columnaNumero + " ASC;");
  notas.ParamByName("SERIE_FACTURA").SetInteger(serie);
  notas.ParamByName("NUMERO_FACTURA").SetInteger(numero);
  notas.Open();
  for (notas.First(); !notas.Eof(); notas.Next()) {
    cabecera(query, "");
    query.AddSql("WHERE R.TIPO_REF=10 AND R.SERIE_REF=:SERIE_REF AND R.NUMDOC_REF=:NUMDOC_REF AND R.TIPODOC_=9");
    query.AddSql("ORDER BY R.TIPODOC_, R.SERIE_, R.NUMERODOC_ ASC;");
    query.ParamByName("SERIE_REF").SetInteger(notas.FieldByName("SERIE_").AsInteger());
    query.ParamByName("NUMDOC_REF").SetInteger(notas.FieldByName(lado.notas.columnaNumero).AsInteger());
    query.Open();
    leer(query, true);
    query.Close();
  }
  notas.Close();
}

}  // namespace factura_almacen
