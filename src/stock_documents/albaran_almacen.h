// The delivery note of either side: what the sales note (over the exit document) and the
// purchase note (over the entry document) share, with a hook for each difference. Each note
// derives from it over its side's document and adds its party's columns and rules; the orders
// and quotations of each side derive from the note.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stock_documents/documento_almacen.h"
#include "stock_documents/nota_facturada.h"

namespace db {
class DataSet;
class Query;
class Statement;
}  // namespace db
class TFormaEnvio;
class TLineaAlmacen;
namespace nota_almacen {
struct Columna;
struct ParteSelect;
struct TablaDocumento;
}

template <class DocumentoLado>
class TAlbaranAlmacen : public DocumentoLado {
 public:
  // Source documents of a note (orders, quotations) as bare objects holding kind, series and
  // number; the caller owns them.
  using Lista = std::vector<std::unique_ptr<DocumentoLado>>;

  TAlbaranAlmacen();
  ~TAlbaranAlmacen() override;

  // ---- stored form ----
  // Inserts a new note with its lines and, for a delivery note, its advances, after the checks
  // of its references: series, payment method, party (an order's or quotation's prospect), and
  // warehouse. A note of kind 10 or 9 without number takes the first free one of its series and
  // moves the series' counter past it. It is stored as neither applied to stock nor invoiced,
  // whatever the flags of the copy (one copied from an applied or invoiced note): ActualizarStock
  // applies it, and the invoice that takes it links it. The header rows inserted; 0 and a message when refused
  // or failed, nothing of it written then. The new and modified flags are cleared once stored;
  // the change event fires either way.
  int Save(db::Statement& statement) override;
  // Rewrites a stored note. A copy older than what is stored (another connection stored the note
  // since this copy was loaded or last stored) is refused first: the user is warned, 0, nothing
  // written (TDocumento::VersionAlDia); so is a delivery note's copy that changes what the invoice
  // it is stored as invoiced by stands on (its lines, its discount, surcharge or carriage amounts:
  // nota_facturada::PuedeReescribirse, read under the row's lock; a remark may change), and so is
  // an order or quotation copy that changes the quantity of a line, or drops a line, another
  // connection has served or ordered from since (a serve moves the line's row, not the header:
  // pedido_almacen::LineasTomadasAlDia). Then the side's question (refused: 0), the advance rule,
  // the checks of Save, the header row (but for its invoiced and progress states and its stock
  // flag, which only the stock moves write), the advances of a delivery note, the lines of kinds 8
  // to 10, and what the side adds; a note stored as applied to stock then has the lines it had
  // stored taken back and those it now stores applied (stock_guardado.h), so that stock follows
  // every rewrite. The rows updated; 0 and a message when refused or failed, nothing of it written
  // then. Neither changes the served or ordered state of any other document.
  int Update(db::Statement& statement) override;
  // Refuses when the note may not go (an invoice that covers it refuses it with a warning and 0,
  // nothing deleted: see nota_facturada; so does an own advance that carries a payment, see
  // TDocumentoAlmacen::AnticiposSinPago), and so is a copy older than the stored note, with the
  // stale-copy warning (TDocumento::AlDia); otherwise takes back what its stored lines applied to
  // stock (stock_guardado.h), then deletes its references (both ways), lines, own advances and
  // due-date references, attachments, what hangs from it on its side, and the header. Leaves the
  // source orders' served quantities and states as they are. The header rows deleted; errors
  // reach the caller.
  int Delete(db::Statement& statement) override;
  // The whole note (header with payment and shipping methods, the side's look-ups and the
  // delivery conditions, lines) by kind, series and number; the header rows found (0 or 1). The
  // lines are loaded either way. The copy stands for the stored version it was loaded at.
  int Select(db::Query& query) override;
  // Applies the lines to stock once (STOCK off → on) / takes them back once (on → off) and
  // stores the state. Nothing for a note not stored. What moves is what is stored: a copy older
  // than the stored note (another connection stored it, applied it or took it back since) moves
  // nothing and the user is warned (TDocumento::VersionAlDia); otherwise, under the header row's
  // lock, the stored lines move by the stored flag (stock_guardado.h) and the copy takes the new
  // state.
  void ActualizarStock(db::Statement& statement) override;
  void RevertirStock(db::Statement& statement) override;
  void Hook13() override {}
  // "Albarán de Venta : 0001/0000012": the note's name, series and number.
  std::string GetDescripcion() override;

  // Copies the dataset's current row into the header (LeerDatos); 0. Errors are reported (for a
  // note and an order) and end the copy.
  virtual int SetDatos(db::DataSet& fila);
  // The plain header columns by key (LeerClave), without look-ups or lines; the rows found.
  virtual int LoadByKey(db::Query& query);
  // Reloads each source order of the list and stores its served state; rows of the last update.
  virtual int UpdateServido(db::Statement& statement, Lista& lista);
  // Appends the orders this note was served from; the rows read.
  virtual int LoadReferencias(db::Statement& statement, Lista& lista);
  virtual int Reservado1() { return 0; }
  virtual int Reservado2() { return 0; }
  // Moves the stored note from (old series, old number) to its current series and number,
  // with every row that hangs from it, all or nothing; the header rows moved (0 when refused).
  // The row at the old key is first compared with the version the copy stands for, under its lock
  // (TVersionGuardada::ComprobarBloqueando): a copy older than what is stored there, or a row gone,
  // is refused with the stale-copy warning, nothing moved and the copy's flags as they were.
  virtual int UpdateNumeracion(db::Statement& statement, int serieAnterior, int numeroAnterior);
  // The four cascading discount amounts of a line from its price and quantity, unrounded.
  virtual void CalcDescuentosLinea(TLineaAlmacen& linea);
  virtual int Reservado3() { return 0; }
  // Deletes the note's references (made by it and made to it), then its lines.
  virtual int DeleteReferenciasYLineas(db::Statement& statement);
  // Rebuilds the lines with their articles and breakdowns; the rows read. The query is left
  // closed, except for an order, where it stays open after its last row.
  virtual int LoadLineas(db::Query& query) = 0;

  // A delivery note keeps kind 10 whatever it is given.
  void SetTipo(int) { this->Tipo = tipo_documento::Albaran; }
  // Whether exactly one header row with the note's key is stored.
  bool Exists(db::Query& query);
  // Stores the stock state; rows affected.
  int UpdateEstadoStock(db::Statement& statement);

  std::unique_ptr<TFormaEnvio> FormaEnvio;  // FORMAENVIO_
  // The invoice a rewrite of this note is made together with: a direct invoice sets its own while
  // it rewrites the note it holds, so that the note's Update lets the lines its invoice stands on
  // change (the invoice is rewritten over them in the same step). None otherwise.
  nota_facturada::Factura ConFactura;

 protected:
  // "Albarán de Venta" / "Albarán de Compra": the note's name in its caption and messages.
  virtual const char* NombreNota() const = 0;
  // The message prefix of an operation for this kind ("Save - Albarán de Venta: \n\n"), or
  // empty when the kind shows none.
  virtual std::string PrefijoError(const std::string& operacion) const;
  // The caption of the document as stored under series `serie` and number `numero`.
  std::string DescripcionEn(int serie, int numero);
  // The tables besides the side's own whose rows hang from the note and move with it.
  virtual std::vector<nota_almacen::TablaDocumento> TablasPropias() const;
  // Whether the stock state is stored with the synchronisation flag cleared.
  virtual bool GuardaSincronizado() const = 0;
  // The header columns of a joined row, looked up with `busqueda`, and of the plain row.
  virtual void LeerDatos(db::DataSet& fila, db::Query& busqueda) = 0;
  virtual void LeerClave(db::DataSet& fila) = 0;
  // The side's joins of the header row in Select: select-list pieces and join lines, the header
  // under the alias C.
  virtual void UnionesCabecera(std::vector<nota_almacen::ParteSelect>& partes, std::vector<std::string>& uniones) const;
  // Reads the header row of Select: SetDatos.
  virtual void LeerCabecera(db::Query& query);
  // Refuses a delete (raising) that may not happen.
  virtual void ComprobarBorrado() {}
  // What the side changes before the header row goes.
  virtual void AntesDeBorrarCabecera(db::Statement&) {}
  // Whether the document moves stock at all.
  virtual bool MueveStock() const { return true; }
  // Steps of the stock operations before the lines move (with a look-up query) and after the
  // state is stored.
  virtual void AntesDeMoverStock(db::Query&) {}
  virtual void DespuesDeMoverStock(db::Statement&, bool /*aplicado*/) {}
  // The insert of Save; the party is checked only when `validar` (a quotation's always).
  int Guardar(db::Statement& statement, bool validar);
  // ---- what each side gives to Save and Update ----
  // The header row as the insert writes it (`alta`) or the update (the columns the update
  // leaves out may stay in it); the signature columns are bound apart.
  virtual std::vector<nota_almacen::Columna> FilaCabecera(bool alta) const = 0;
  // The party's checks (customer or supplier, and an order's or quotation's prospect); each
  // refusal raises its message. `validar` false skips what the side allows to skip.
  virtual void ValidarParte(db::Query& query, bool validar) = 0;
  // Before an update: false when it must not go on (the side has said why).
  virtual bool PuedeActualizar(db::Statement&) { return true; }
  // After the update's own rows, inside its all-or-nothing.
  virtual void DespuesDeActualizar(db::Statement&) {}
  // Appends the source documents of kind `tipo`; errors are shown after `prefijo` and give 0.
  int CargarOrigenes(db::Statement& statement, Lista& lista, int tipo, const std::string& prefijo);
  // The start of the totals: upward rounding, the before-totals event, the sums cleared.
  void EmpezarTotales();
  // Rounds the subtotal, totals, financial surcharge and discount to cents.
  void RedondearTotales();
  // The end of the totals: nearest rounding again, the change event.
  void TerminarTotales();

 private:
  template <class>
  friend class TStockGuardado;
  // ActualizarStock and RevertirStock: the copy checked, then the stored form moved.
  void MoverStockNota(db::Statement& statement, bool aplicar);
  // Moves the lines this object holds and stores the new state, asking nothing: for the stored
  // form of the note only, read under the header row's lock (TStockGuardado).
  void MoverLineas(db::Statement& statement, bool aplicar);
  // Writes `siguiente` into the series' counter of the note's side and kind (10 or 9); the
  // counter as the series then holds it.
  int PonerContador(db::Statement& statement, int siguiente);
  // The frame of Save and Update: the advance rule, the checks, then `pasos` (given the look-up
  // query) all or nothing; the rows `pasos` answers, or 0 with the failure reported after the
  // prefix of `operacion`.
  int Escribir(db::Statement& statement, const std::string& operacion, bool validar,
               const std::function<int(db::Query&)>& pasos);
  // Binds the header's signature columns.
  std::function<void(db::Statement&)> EnlazarFirma();
  // Series, payment method, party and warehouse; each refusal raises its message.
  void Validar(db::Query& query, bool validar);
};

class TSalidaAlmacen;
class TEntradaAlmacen;
extern template class TAlbaranAlmacen<TSalidaAlmacen>;
extern template class TAlbaranAlmacen<TEntradaAlmacen>;
