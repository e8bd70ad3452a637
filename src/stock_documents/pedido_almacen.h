// What orders and quotations of both sides share on top of their delivery note: a customer order
// and a purchase order, a sales quotation and a purchase quotation run the same steps over their
// side's tables (LadoAlmacen) and differ only in their party, their own columns and their
// messages. The steps are written once here: free functions for single statements, and two class
// templates, TPedidoAlmacen and TPresupuestoAlmacen, that put an order or a quotation on top of a
// side's delivery note (TAlbaranVenta or TAlbaranCompra) and leave the differences to hooks.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits.
#pragma once

#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/iva.h"
#include "platform/date_time.h"
#include "platform/db/fila_de_copia.h"
#include "platform/db/lock_retry.h"
#include "platform/db/query.h"
#include "platform/db/savepoint.h"
#include "platform/notifier.h"
#include "platform/variant.h"
#include "portfolio/forma_pago.h"
#include "sales/linea_venta_fila.h"
#include "stock/almacen.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/linea_almacen.h"
#include "stock_documents/nota_almacen.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

namespace pedido_almacen {

// Gives an order (kind 9) or a quotation (kind 8) its kind, names and flags: it moves no stock,
// is no stock document, is not collected.
void PrepararClase(TDocumentoAlmacen& d, int tipo, const char* display, const char* codigo, const char* clase);
// An advance above the document's total (both rounded to cents) is refused.
void ComprobarAnticipo(double anticipoTotal, double total);
// A failure that speaks of the advance is shown alone; the others are not shown.
void AvisarAnticipo(const std::exception& e);
// "<nombre> : 0001/0000012" with the series code and the number.
std::string Descripcion(const char* nombre, const TDocumentoAlmacen& d);
// The expected date an order takes from its source's date: none when that lies before now, else
// its day.
TDateTime FechaPrevistaDesde(TDateTime fechaOrigen);

// A query of its own on the database and transaction of the row's dataset (for what a header
// loads besides the row); throws std::invalid_argument when the row has no database behind it.
std::unique_ptr<db::Query> ConsultaDeFila(db::DataSet& fila);
// Runs an UPDATE of the document's header row: the lines of SQL text (ending in the key's WHERE
// on TIPO_, SERIE_ and the side's number column), the key bound, then `enlazar` for the rest. The
// rows affected.
int EjecutarCabecera(const TDocumentoAlmacen& d, db::Statement& statement, const std::vector<std::string>& lineas,
                     const std::function<void(db::Statement&)>& enlazar);
// Deletes every reference row naming the document, in its side's table and then in the other
// side's (an order's lines are linked with orders of the other side), then the lines. The rows of
// the second reference delete.
int BorrarReferenciasYLineas(TDocumentoAlmacen& d, db::Statement& statement);
// What is still to be received or served of an order, from its stored lines: the total when
// nothing is served, the pending share of each partly served line's amounts, 0 when all is.
double ImportePendiente(const TDocumentoAlmacen& d, db::Query& query);

// Holds the stored row of a source line until the caller's transaction ends (calls of this
// process queue in arrival order; another process's holder is waited out as a lock conflict), so
// that two documents taking what is left of one line take turns and each sees what the other took.
void BloquearLinea(const TLineaAlmacen& linea, db::Transaction& transaction);
// What the documents made from a stored source line have taken of it, as its row holds it.
struct LineaTomada {
  double cantidad = 0;  // CANTIDAD
  double servida = 0;   // CANT_SERVIDA (NULL as 0)
  double pedida = 0;    // CANT_PEDIDA (NULL as 0)
  double comprada = 0;  // CANT_COMPRADA (NULL as 0; the exit side's only)
  int servido = 0;      // SERVIDO
};
// Whether a stored quantity is the one a copy holds (the entry side's loaders round theirs to 10
// decimals).
inline bool MismaCantidad(double guardada, double copia) { return std::fabs(guardada - copia) < 1e-9; }
// Holds the stored row of line `numLin` of the order or quotation `d` as BloquearLinea does and
// reads it: what was served or ordered of it since a copy was loaded is then what the caller
// sees, and no other document takes from the line until the caller's transaction ends. False
// (and `tomada` as it was) when the row is not stored.
bool LeerLineaTomada(const TDocumentoAlmacen& d, int numLin, db::Transaction& transaction, LineaTomada& tomada);
// Whether a quotation copy ordered whole still has anything to order: each line the copy has not
// marked ordered is read under its lock (LeerLineaTomada). False when some such line is ordered
// whole as stored and none is left with a quantity to order: another session ordered everything
// since the copy was loaded (those lines are marked ordered in the copy); false too when a line
// the copy loaded as stored is gone (the quotation was deleted). A copy with no such line, or a
// line never stored, has nothing to compare: true. The locks stay held.
bool QuedaPorTomar(TDocumentoAlmacen& d, db::Transaction& transaction);
// Whether the copy of order or quotation `d` may rewrite its stored lines: each stored line it
// holds or drops is read under its lock (LeerLineaTomada). A line whose quantity the copy changes
// must still have, as stored, what the copy says was served from it (and, on a quotation, ordered
// from it); a line the copy drops, what the copy last knew of it (TomadoGuardado). False when
// such a line differs, or one the copy holds is gone: another session served or ordered from the
// line since the copy was loaded, and the copy would set its quantity (below what was served, it
// may be) or delete it without knowing it. A line the copy leaves at its quantity is rewritten
// keeping what is stored of it.
bool LineasTomadasAlDia(const TDocumentoAlmacen& d, db::Transaction& transaction);
// A new line of `d` copied from `origen` (without the source's own references), appended,
// numbered with its place and linked to `origen` (its reference rows are written by
// nota_almacen::EscribirReferenciasEnlazadas, which numbers it anew when that place's number is
// taken).
TLineaAlmacen& NuevaLinea(TDocumentoAlmacen& d, TLineaAlmacen& origen);

}  // namespace pedido_almacen

// An order of either side on top of the side's delivery note `Nota`: its stored form (the note's
// plus its own columns and advances), deletion with the links of its lines, the pending amount,
// and the ordering of quotation lines into it. What each side adds is given by the hooks.
template <class Nota>
class TPedidoAlmacen : public Nota {
 public:
  // Rewrites a stored order as the note does, then its own columns, storing the state 1 once the
  // order is served or partly served. Nothing of the order's own is written when the note's part
  // is refused. The rows of the order's own update; 0 when refused or failed, nothing then stored
  // and the flags as they were. What the quotation lines have ordered is left as it stands.
  int Update(db::Statement& statement) override;
  // Deletes the order's references (both tables, both ways), lines, own advances and due-date
  // references and the header; an own advance that carries a payment refuses it with a warning
  // and 0, nothing deleted (TDocumentoAlmacen::AnticiposSinPago), and so does a copy older than
  // the stored order, with the stale-copy warning (TDocumento::AlDia). Moves no stock and leaves what
  // the quotation lines have ordered as it stands; errors reach the caller. The header rows
  // deleted.
  int Delete(db::Statement& statement) override;
  // The references naming the order in both reference tables, then the lines; the rows of the
  // second delete.
  int DeleteReferenciasYLineas(db::Statement& statement) override {
    return pedido_almacen::BorrarReferenciasYLineas(*this, statement);
  }
  // "Pedido de Venta : 0001/0000012"
  std::string GetDescripcion() override { return pedido_almacen::Descripcion(NombreDocumento(), *this); }
  // The note's header, then the order's dates, served state, state, its side's own columns (the
  // prospect loaded), advances and finished flag. Database errors reach the caller.
  int SetDatos(db::DataSet& fila) override;
  // The note's plain header, then the order's state and its side's own columns of the row.
  int LoadByKey(db::Query& query) override;
  // What is still to be served or received of the order, from its stored lines.
  virtual double GetImportePendiente(db::Query& query) { return pedido_almacen::ImportePendiente(*this, query); }

  void SetEstadoPedido(int v) { ESTADOPEDIDO = v; }
  int GetEstadoPedido() const { return ESTADOPEDIDO; }

  int ESTADOPEDIDO = 0;

 protected:
  // Kind 9 with its names, no stock flags, an order.
  TPedidoAlmacen(const char* display, const char* codigo, const char* clase);

  // Insert of a new order: the advance check, the note's insert (`guardarNota`, 0 stops), the
  // states, the order's own columns and its advances, all or nothing; the flags cleared and the
  // change notified once stored. An advance above the total is refused with a message. The rows of
  // the order's own update; 0 when refused or failed, the object then staying new.
  int GuardarPedido(db::Statement& statement, const std::function<int()>& guardarNota);
  // Orders `cantidad` (above 0, and not limited to what the line has still to order) of a
  // quotation line of this side; an order without lines takes its header from the quotation, one
  // with lines must match it (PrepararCabecera). The quotation line's PEDIDO is left alone. 1 when
  // the line was added, else 0 (nothing written); a stale copy of the quotation, or a quotation
  // line gone since (read under its lock), is refused with the warning.
  int PedirLineaDe(TLineaAlmacen* origen, db::Query& query, double cantidad);
  // Orders whatever the quotation still has to order, line by line, as each line's row says under
  // its lock; 1 when the header was filled or matched, else 0. A copy whose every line still to
  // order was ordered whole since it was loaded is refused: the user is warned, 0, nothing written
  // (pedido_almacen::QuedaPorTomar).
  int PedirDocumento(TDocumentoAlmacen& origen, db::Query& query);

  // What CopiarCabecera takes of the source besides series, date, seller and warehouse.
  static constexpr unsigned kDto = 1;        // PORDTO
  static constexpr unsigned kCompleta = 2;   // PORTES, NUMBULTOS, payment method, PORRECFINANCIERO
  static constexpr unsigned kIvaPortes = 4;  // the carriage VAT
  // The header an empty order takes from its source: new and modified, the source's series
  // (loaded), now as its date, the seller, the warehouse and what `copia` says; then numbered as
  // the first free order of the series (the counter is not moved). The party is the side's.
  void CopiarCabecera(const TDocumentoAlmacen& origen, db::Query& query, unsigned copia);

  // Fills an empty order's header from the source (CopiarCabecera: the discount, the carriage VAT
  // where the side takes it with a single line, and with `completa` the whole header with the
  // carriage VAT), then the side's party (TomarParte); or checks that an order with lines has the
  // source's series and party. False on a mismatch.
  bool PrepararCabecera(TDocumentoAlmacen& origen, db::Query& query, bool completa);

  // ---- what each side gives ----
  // Whether the source's party is the order's.
  virtual bool MismaParte(const TDocumentoAlmacen& origen) const = 0;
  // An empty order takes the source's party with its name, and the quotation's prospect (and,
  // with `completa`, what else the side takes of a quotation).
  virtual void TomarParte(TDocumentoAlmacen& origen, bool completa) = 0;
  // Whether an order filled for a single line takes the source's carriage VAT too.
  virtual bool IvaPortesConLinea() const = 0;
  // The derived states from the lines (SERVIDO, and COMPRADO where the side has it).
  virtual void CalcEstados() = 0;
  // The SET part of the order's own update (its SQL lines before the actual date).
  virtual std::vector<std::string> ColumnasPedido(bool actualizando) const = 0;
  // The expected and actual delivery or reception dates and their columns.
  virtual const char* ColumnaFechaPrevista() const = 0;
  virtual const char* ColumnaFechaReal() const = 0;
  virtual TDateTime& FechaPrevista() = 0;
  virtual TDateTime& FechaReal() = 0;
  // Binds the side's own parameters of ColumnasPedido (its prospect and what else it stores).
  virtual void EnlazarPedido(db::Statement& statement) = 0;
  // Reads the side's own columns of a header row (the prospect's code, and what else the side
  // keeps); the prospect is loaded through `cargar` when given.
  virtual void LeerPropiasPedido(db::DataSet& fila, db::Query* cargar) = 0;
  // "Pedido de Venta" / "Pedido de Compra": the caption and what the messages call it.
  virtual const char* NombreDocumento() const = 0;

 private:
  int UpdatePedido(db::Statement& statement, bool actualizando);
  void GuardarAnticiposPedido(db::Statement& statement);
  // A failure of Save or Update: a stale copy's warning, an advance refusal as information, any
  // other failure as an error with its text; the flags go back.
  int Fallo(const std::exception& e, bool nuevo, bool modificado);
};

// What the quotations' own header columns differ in between the sides.
struct LadoPresupuesto {
  const char* columnaFecha;    // FECHAENTREGA / FECHARECEPCION: the promised date
  const char* columnaEstado;   // ESTADOPRESUPUESTO / ESTADOPROPUESTA: the held state
  const char* columnasTras;    // what the side stores after FINALIZADO ("" / the supplier's name)
  bool parcialEnEstadoUno;     // a partly ordered quotation is stored in state 1 too (sales)
};

// A quotation of either side on top of the side's delivery note `Nota`: numbering from the
// series' quotation counter, its own columns after the note's, and its ordered state.
template <class Nota>
class TPresupuestoAlmacen : public Nota {
 public:
  // Checks the warehouse (a missing one throws "¡El almacén indicado no existe!" to the caller
  // before anything is numbered or written), numbers a quotation without number from the series'
  // quotation counter (which then points past it), inserts it as the note does and stores its own
  // columns. The rows of the quotation's own update; 0 when refused or failed (nothing of its own
  // is written when the note's part is refused).
  int Save(db::Statement& statement) override;
  // Rewrites a stored quotation as the note does, then its own columns. Nothing of its own is
  // written when the note's part is refused (which reports itself). The rows of its own update; 0
  // when refused or failed, nothing then stored and the object staying modified.
  int Update(db::Statement& statement) override;
  // "Presupuesto de Venta : 0001/0000012"
  std::string GetDescripcion() override { return pedido_almacen::Descripcion(NombreDocumento(), *this); }
  // The note's header, then the quotation's own columns (the prospect loaded), ordered state and
  // finished flag; a failure is reported and ends the copy.
  int SetDatos(db::DataSet& fila) override;
  // The note's plain header, then the quotation's prospect code and state.
  int LoadByKey(db::Query& query) override;
  // The note's lines, then the ordered state from them; the rows read.
  int LoadLineas(db::Query& query) override {
    const int filas = Nota::LoadLineas(query);
    this->Pedido = this->GetEstadoPedido();
    return filas;
  }

 protected:
  // Kind 8 with its names, no stock flags, a quotation.
  TPresupuestoAlmacen(const char* display, const char* codigo, const char* clase);

  // The quotation's own update (PEDIDO already computed): validity and promised dates, the held
  // state (stored as 1 once wholly ordered, and where the side says so once partly ordered; a
  // wholly ordered one also holds 1 from then on), PEDIDO, the prospect, FINALIZADO and what the
  // side adds; the rows affected.
  int UpdatePresupuesto(db::Statement& statement, bool actualizando);
  // Reads the quotation's prospect code and state from a header row; with `cargar`, its dates
  // first and the prospect loaded through it.
  void LeerPropiasPresupuesto(db::DataSet& fila, db::Query* cargar);

  // ---- what each side gives ----
  virtual const LadoPresupuesto& DescripcionPresupuesto() const = 0;
  // Stores `siguiente` as the series' quotation counter of the side; the counter the series holds.
  virtual int AvanzarContador(db::Statement& statement, int siguiente) = 0;
  // The validity and promised dates and the held state.
  virtual TDateTime& FechaVigencia() = 0;
  virtual TDateTime& FechaPrometida() = 0;
  virtual int& EstadoRetenido() = 0;
  // Binds the prospect's column (and what the side stores after FINALIZADO).
  virtual void EnlazarPropiasPresupuesto(db::Statement& statement) = 0;
  // Reads the prospect's code from a header row, and loads the prospect through `cargar` when given.
  virtual void LeerPosible(db::DataSet& fila, db::Query* cargar) = 0;
  // "Presupuesto" / "Propuesta": what the quotation's Save and Update messages call it.
  virtual const char* NombreMensajes() const = 0;
  // "Presupuesto de Venta" / "Presupuesto de Compra": the caption and SetDatos's message.
  virtual const char* NombreDocumento() const = 0;

 private:
  void Avisar(const std::string& prefijo, const std::exception& e) {
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo, prefijo + ": \n\n" + e.what());
  }
};

// ---- TPedidoAlmacen ----

template <class Nota>
TPedidoAlmacen<Nota>::TPedidoAlmacen(const char* display, const char* codigo, const char* clase) {
  pedido_almacen::PrepararClase(*this, tipo_documento::Pedido, display, codigo, clase);
}

template <class Nota>
int TPedidoAlmacen<Nota>::UpdatePedido(db::Statement& st, bool actualizando) {
  const bool servido = this->Servido == 1 || this->Servido == 2;
  // puerta-segura: the order's own columns, written after its note part's store (VersionAlDia) in one scope
  std::vector<std::string> lineas{std::string("UPDATE ") + this->Lado.tablaCabecera + " SET "};
  for (auto& l : ColumnasPedido(actualizando)) lineas.push_back(l);
  if (servido) lineas.push_back(std::string(", ") + ColumnaFechaReal() + "=:" + ColumnaFechaReal());
  lineas.push_back(std::string("WHERE TIPO_=:TIPO_ AND SERIE_=:SERIE_ AND ") + this->Lado.columnaNumero + "=:" +
                   this->Lado.columnaNumero);
  const int filas = pedido_almacen::EjecutarCabecera(*this, st, lineas, [&](db::Statement& s) {
    s.ParamByName("SERVIDO").SetInteger(this->Servido);
    // Updating a served or partly served order stores it as state 1; only a fully served one also
    // keeps that state.
    s.ParamByName("ESTADOPEDIDO").SetInteger(actualizando && servido ? 1 : ESTADOPEDIDO);
    s.ParamByName("FINALIZADO").SetString(nota_almacen::SN(this->FINALIZADO));
    if (servido) s.ParamByName(ColumnaFechaReal()).SetDateTime(FechaReal());
    s.ParamByName(ColumnaFechaPrevista()).Set(::FechaONulo(FechaPrevista()));
    EnlazarPedido(s);
  });
  if (actualizando && this->Servido == 1) ESTADOPEDIDO = 1;
  return filas;
}

template <class Nota>
void TPedidoAlmacen<Nota>::GuardarAnticiposPedido(db::Statement& st) {
  this->QuitarAnticiposParaGuardar(st);
  if (!this->Anticipos.empty()) this->SaveAnticipos(st);
}

template <class Nota>
int TPedidoAlmacen<Nota>::GuardarPedido(db::Statement& st, const std::function<int()>& guardarNota) {
  const bool nuevo = this->Nuevo, modificado = this->Modificado;
  const auto numeros = this->NumerosGuardados();
  int filas = 0;
  try {
    pedido_almacen::ComprobarAnticipo(this->ANTICIPOTOTAL, this->ImporteTotal);
    // The note's part and the order's own go together or not at all.
    db::Savepoint punto(st.transaction());
    if (guardarNota() == 0) return 0;
    CalcEstados();
    filas = UpdatePedido(st, false);
    GuardarAnticiposPedido(st);
    punto.Release();
    this->Nuevo = false;
    this->Modificado = false;
    this->Notificar(this->OnCambio);
  } catch (const std::exception& e) {
    this->RestaurarNumerosGuardados(numeros);
    filas = Fallo(e, nuevo, modificado);
  }
  return filas;
}

template <class Nota>
int TPedidoAlmacen<Nota>::Fallo(const std::exception& e, bool nuevo, bool modificado) {
  if (const auto* antigua = dynamic_cast<const ECopiaAntigua*>(&e))
    AvisarCopiaAntigua(antigua->Documento());
  else if (std::string(e.what()).find("anticipo") != std::string::npos)
    pedido_almacen::AvisarAnticipo(e);
  else  // a refusal is never silent: the user reads why nothing was stored
    Notifier::Current().Message(Notifier::Kind::Error, nota_almacen::kTitulo,
                                this->PrefijoError(nuevo ? "Save" : "Update") + e.what());
  // Nothing was stored: the order keeps its changes to store.
  this->Nuevo = nuevo;
  this->Modificado = modificado;
  return 0;
}

template <class Nota>
int TPedidoAlmacen<Nota>::Update(db::Statement& st) {
  const bool nuevo = this->Nuevo, modificado = this->Modificado;
  const auto numeros = this->NumerosGuardados();
  int filas = 0;
  try {
    pedido_almacen::ComprobarAnticipo(this->ANTICIPOTOTAL, this->ImporteTotal);
    // The note's part and the order's own are one write from the copy: a refusal of either
    // writes nothing of both.
    filas = db::EscribirDesdeCopia(st.transaction(), [&] {
      const TDateTime prevista = FechaPrevista(), real = FechaReal();
      const int nota = Nota::Update(st);
      FechaPrevista() = prevista;
      FechaReal() = real;
      if (nota == 0) return 0;
      CalcEstados();
      const int propias = UpdatePedido(st, true);
      GuardarAnticiposPedido(st);
      return propias;
    });
    if (filas == 0) {
      this->RestaurarNumerosGuardados(numeros);
      this->Nuevo = nuevo;
      this->Modificado = modificado;
    }
  } catch (const std::exception& e) {
    this->RestaurarNumerosGuardados(numeros);
    filas = Fallo(e, nuevo, modificado);
  }
  return filas;
}

template <class Nota>
int TPedidoAlmacen<Nota>::Delete(db::Statement& st) {
  // One write from the copy: a refused delete keeps nothing of its checks' holds either.
  return db::EscribirDesdeCopia(st.transaction(), [&] {
    // A copy older than the stored order would delete lines another session stored or served
    // since: compared (and the header held) before the advances' check holds the order's rows,
    // and told after that check's own refusal.
    const bool alDia = this->AlDia(st.transaction());
    {
      // A delete never takes back a payment: the order's paid advances keep it.
      db::Query q(st.transaction());
      if (!this->AnticiposSinPago(q, "Eliminar pedido")) return 0;
    }
    if (!alDia) throw ECopiaAntigua(this->GetDescripcion());
    this->Nuevo = false;
    this->Modificado = false;
    DeleteReferenciasYLineas(st);
    this->DeleteVencimientosAnticipo(st);
    this->DeleteReferenciasVto(st);
    return nota_almacen::BorrarCabecera(st, *this);
  });
}

template <class Nota>
int TPedidoAlmacen<Nota>::LoadByKey(db::Query& q) {
  const int filas = Nota::LoadByKey(q);
  if (nota_almacen::AbrirPorClave(q, *this, {}) > 0) {
    LeerPropiasPedido(q, nullptr);
    ESTADOPEDIDO = nota_almacen::Entero(q, "ESTADOPEDIDO");
  }
  q.Close();
  return filas;
}

template <class Nota>
int TPedidoAlmacen<Nota>::SetDatos(db::DataSet& r) {
  Nota::SetDatos(r);
  auto propia = pedido_almacen::ConsultaDeFila(r);
  FechaPrevista() = r.FieldByName(ColumnaFechaPrevista()).AsDateTime();
  FechaReal() = r.FieldByName(ColumnaFechaReal()).AsDateTime();
  this->Servido = nota_almacen::Entero(r, "SERVIDO");
  ESTADOPEDIDO = nota_almacen::Entero(r, "ESTADOPEDIDO");
  LeerPropiasPedido(r, propia.get());
  this->ANTICIPO = nota_almacen::Doble(r, "ANTICIPO");
  this->ANTICIPOTOTAL = nota_almacen::Doble(r, "ANTICIPOTOTAL");
  this->LoadAnticipos(*propia);
  this->FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
  return 0;
}

template <class Nota>
void TPedidoAlmacen<Nota>::CopiarCabecera(const TDocumentoAlmacen& o, db::Query& q, unsigned copia) {
  this->Nuevo = true;
  this->Modificado = true;
  this->Serie->SetSerie(o.GetSerieCodigo());
  this->Serie->Select(q);
  this->Fecha = TDateTime::Now();
  this->Vendedor->Assign(*o.Vendedor);
  this->CodigoVendedor = o.CodigoVendedor;
  this->Almacen->Assign(*o.Almacen);
  if (copia & kDto) this->PORDTO = o.PORDTO;
  if (copia & kCompleta) {
    this->PORTES = o.PORTES;
    this->NUMBULTOS = o.NUMBULTOS;
    this->FormaPago->Assign(*o.FormaPago);
    this->PorRecFinanciero = o.PorRecFinanciero;
  }
  if (copia & kIvaPortes) this->IvaPortes->Assign(*o.IvaPortes);
  this->GetSiguienteNumero(q);
}

template <class Nota>
bool TPedidoAlmacen<Nota>::PrepararCabecera(TDocumentoAlmacen& o, db::Query& q, bool completa) {
  if (!this->Lineas.empty()) return this->GetSerieCodigo() == o.GetSerieCodigo() && MismaParte(o);
  const unsigned iva = completa || IvaPortesConLinea() ? kIvaPortes : 0u;
  CopiarCabecera(o, q, kDto | iva | (completa ? kCompleta : 0u));
  TomarParte(o, completa);
  return true;
}

template <class Nota>
int TPedidoAlmacen<Nota>::PedirLineaDe(TLineaAlmacen* origen, db::Query& q, double cantidad) {
  if (!origen || origen->PEDIDO == 1) return 0;
  const TDocumentoAlmacen* fuente = origen->Propietario();
  if (!fuente || fuente->Lado.salida != this->Lado.salida) return 0;
  if (!(cantidad > 0)) return 0;
  q.transaction().EnsureStarted();
  // One write from the copies of the quotation and of this order: a refusal gives back every hold
  // it took (this order's version among them), so that other copies of the order stay current.
  return db::EscribirDesdeCopia(q.transaction(), [&] {
    // No stale copy of this order is ordered into.
    if (!this->VersionAlDia(q.transaction())) return 0;
    // The quotation line as stored, under its lock: one gone since (its quotation deleted at this
    // moment, which is waited for) is the copy's staleness, and nothing is ordered.
    if (pedido_almacen::LineaTomada tomada;
        !pedido_almacen::LeerLineaTomada(*origen->Propietario(), origen->NUM_LIN_ART, q.transaction(), tomada))
      throw ECopiaAntigua(origen->Propietario()->GetDescripcion());
    // Nor is a stale copy of the quotation ordered from: its version is compared once the line is
    // held, so that a rewrite committed while its lock was waited for is seen.
    if (!origen->Propietario()->VersionVigente(q.transaction())) return 0;
    if (!PrepararCabecera(*origen->Propietario(), q, false)) return 0;
    db::Statement st(q.transaction());
    TLineaAlmacen& nueva = pedido_almacen::NuevaLinea(*this, *origen);
    nueva.CANTIDAD = cantidad;
    nueva.CANT_PEDIDA = cantidad;
    origen->CANT_PEDIDA += cantidad;
    this->CalcDescuentosLinea(nueva);
    // Another order taking from the line at the same moment holds its row only until it commits.
    db::RetryIfLocked(q.transaction(), [&] { origen->IncCantPedida(st, cantidad); });
    nota_almacen::EscribirReferenciasEnlazadas(st, *this);
    this->VersionPropia(q.transaction());
    return 1;
  });
}

template <class Nota>
int TPedidoAlmacen<Nota>::PedirDocumento(TDocumentoAlmacen& origen, db::Query& q) {
  q.transaction().EnsureStarted();
  if (origen.GetPedido() == 1) return 0;
  // One write from the copies of the quotation and of this order: a refusal, before anything is
  // written or once the header does not match, gives back every hold it took (this order's
  // version and the quotation lines' locks of the reading), so that other copies stay current.
  return db::EscribirDesdeCopia(q.transaction(), [&] {
    if (!this->VersionAlDia(q.transaction())) return 0;
    // Ordering moves only the quotation's line rows: a copy loaded before another order took all
    // that was left of its lines has nothing to order, and is refused before anything is written.
    if (!pedido_almacen::QuedaPorTomar(origen, q.transaction())) throw ECopiaAntigua(origen.GetDescripcion());
    // The quotation's version is compared once its lines are held (QuedaPorTomar), so that a
    // rewrite committed while their locks were waited for is seen.
    if (!origen.VersionVigente(q.transaction())) return 0;
    if (!PrepararCabecera(origen, q, true)) return 0;
    db::Statement st(q.transaction());
    for (auto& l : origen.Lineas) {
      if (l->PEDIDO == 1) continue;
      pedido_almacen::BloquearLinea(*l, q.transaction());
      // Each quotation line is read again as it stands under its lock, and the order's line is
      // made from that; the purchase order reads it with the lines that refer to it.
      l->LoadLinea(q, !this->Lado.salida);
      const double cantidad = l->CANTIDAD - l->CANT_PEDIDA;
      if (!(cantidad > 0)) {
        // Nothing left to order of this line: it is ordered already.
        l->PEDIDO = 1;
        continue;
      }
      l->LoadImagen(q);
      TLineaAlmacen& nueva = pedido_almacen::NuevaLinea(*this, *l);
      l->CANT_PEDIDA += cantidad;
      if (l->CANTIDAD <= l->CANT_PEDIDA) l->PEDIDO = 1;
      nueva.CANT_PEDIDA = cantidad;
      nueva.CANTIDAD = cantidad;
      l->IncCantPedida(st, cantidad);
    }
    nota_almacen::EscribirReferenciasEnlazadas(st, *this);
    this->VersionPropia(q.transaction());
    return 1;
  });
}

// ---- TPresupuestoAlmacen ----

template <class Nota>
TPresupuestoAlmacen<Nota>::TPresupuestoAlmacen(const char* display, const char* codigo, const char* clase) {
  pedido_almacen::PrepararClase(*this, tipo_documento::Presupuesto, display, codigo, clase);
}

template <class Nota>
int TPresupuestoAlmacen<Nota>::Save(db::Statement& st) {
  db::Query q(st.transaction());
  if (this->Almacen->Select(q) == 0) throw std::runtime_error("¡El almacén indicado no existe!");
  // The numbering, the note's part and the quotation's own go together or not at all.
  db::Savepoint punto(st.transaction());
  const int numeroAntes = this->Numero;
  const auto numeros = this->NumerosGuardados();
  // The counter is read from the series row as it stands, not as it was when the series was
  // last loaded; a series without a row is left for the checks of the save to refuse.
  if (this->Numero == 0 && this->Serie->Select(q) > 0) {
    const int n = this->GetSiguienteNumero(q).ToInt();
    this->Numero = AvanzarContador(st, n + 1) - 1;
  }
  // A refused insert writes nothing of the quotation's own either (its key may be another
  // quotation's).
  if (Nota::Save(st) == 0) {
    this->Numero = numeroAntes;
    return 0;
  }
  int filas = 0;
  try {
    this->Pedido = this->GetEstadoPedido();
    filas = UpdatePresupuesto(st, false);
    punto.Release();
  } catch (const std::exception& e) {
    Avisar(std::string("Save - ") + NombreMensajes(), e);
    filas = 0;
    this->RestaurarNumerosGuardados(numeros);
    this->Numero = numeroAntes;
    this->Nuevo = true;
    this->Modificado = true;
  }
  return filas;
}

template <class Nota>
int TPresupuestoAlmacen<Nota>::Update(db::Statement& st) {
  const bool modificado = this->Modificado;
  const auto numeros = this->NumerosGuardados();
  bool notaGuardada = false;
  // The note's part and the quotation's own are one write from the copy: a refusal of either
  // writes nothing of both.
  const int filas = db::EscribirDesdeCopia(st.transaction(), [&] {
    if (Nota::Update(st) == 0) return 0;
    notaGuardada = true;
    try {
      this->Pedido = this->GetEstadoPedido();
      return UpdatePresupuesto(st, true);
    } catch (const ECopiaAntigua&) {
      throw;
    } catch (const std::exception& e) {
      Avisar(std::string("Update - ") + NombreMensajes(), e);
      return 0;
    }
  });
  // Its own part refused or failed: the note's part is given back, and so are its lines' numbers.
  if (filas == 0 && notaGuardada) {
    this->RestaurarNumerosGuardados(numeros);
    this->Modificado = modificado;
  }
  return filas;
}

template <class Nota>
int TPresupuestoAlmacen<Nota>::UpdatePresupuesto(db::Statement& st, bool actualizando) {
  const LadoPresupuesto& lado = DescripcionPresupuesto();
  const std::string fecha = lado.columnaFecha, estado = lado.columnaEstado, numero = this->Lado.columnaNumero;
  const std::string posible = this->Lado.salida ? "POSIBLECLIENTE_" : "POSIBLEPROVEEDOR_";
  const bool pedido = this->Pedido == 1 || (lado.parcialEnEstadoUno && this->Pedido == 2);
  const int filas = pedido_almacen::EjecutarCabecera(
      *this, st,
      // puerta-segura: the quotation's own columns, written after its note part's store (VersionAlDia) in one scope
      {std::string("UPDATE ") + this->Lado.tablaCabecera + " SET ",
       "FECHAVIGENCIA =:FECHAVIGENCIA , " + fecha + " =:" + fecha + ", " + estado + "=:" + estado +
           ", PEDIDO=:PEDIDO, " + posible + "=:" + posible + ", FINALIZADO=:FINALIZADO" + lado.columnasTras,
       "WHERE " + numero + " =:" + numero + " AND SERIE_ =:SERIE_ AND TIPO_ =:TIPO_"},
      [&](db::Statement& s) {
        s.ParamByName("FECHAVIGENCIA").Set(::FechaONulo(FechaVigencia()));
        s.ParamByName(fecha).Set(::FechaONulo(FechaPrometida()));
        s.ParamByName("PEDIDO").SetInteger(this->Pedido);
        s.ParamByName(estado).SetInteger(actualizando && pedido ? 1 : EstadoRetenido());
        s.ParamByName("FINALIZADO").SetString(nota_almacen::SN(this->FINALIZADO));
        EnlazarPropiasPresupuesto(s);
      });
  if (actualizando && this->Pedido == 1) EstadoRetenido() = 1;
  return filas;
}

template <class Nota>
void TPresupuestoAlmacen<Nota>::LeerPropiasPresupuesto(db::DataSet& r, db::Query* cargar) {
  const LadoPresupuesto& lado = DescripcionPresupuesto();
  if (cargar) {
    FechaPrometida() = r.FieldByName(lado.columnaFecha).AsDateTime();
    FechaVigencia() = r.FieldByName("FECHAVIGENCIA").AsDateTime();
  }
  EstadoRetenido() = nota_almacen::Entero(r, lado.columnaEstado);
  LeerPosible(r, cargar);
}

template <class Nota>
int TPresupuestoAlmacen<Nota>::LoadByKey(db::Query& q) {
  const int filas = Nota::LoadByKey(q);
  if (nota_almacen::AbrirPorClave(q, *this, {}) > 0) LeerPropiasPresupuesto(q, nullptr);
  q.Close();
  return filas;
}

template <class Nota>
int TPresupuestoAlmacen<Nota>::SetDatos(db::DataSet& r) {
  Nota::SetDatos(r);
  try {
    auto propia = pedido_almacen::ConsultaDeFila(r);
    LeerPropiasPresupuesto(r, propia.get());
    this->Pedido = nota_almacen::Entero(r, "PEDIDO");
    this->FINALIZADO = nota_almacen::Marca(r, "FINALIZADO");
  } catch (const std::exception& e) {
    Avisar(std::string("SetDatos - ") + NombreDocumento(), e);
  }
  return 0;
}
