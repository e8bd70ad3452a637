// The purchase delivery note: a stock-entry document of kind 10 (header in ENTRADAALMACEN, lines
// in LINEAENTRADA) recording goods received from a supplier, with the shipping method of the
// delivery. It is the twin of the sales delivery note and runs on the same note steps; what it
// adds are the entry side's differences: the supplier and its prospect, the special tax, the
// purchase factor, stock brought in rather than taken out. The purchase order (kind 9) and the
// purchase quotation (kind 8) are stored the same way and derive from it.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits. Save and Update report their failures through the notifier and answer 0; the loaders
// let database errors reach the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stock_documents/documento_almacen.h"

namespace db {
class DataSet;
class Query;
class Statement;
}  // namespace db
class TFormaEnvio;
class TLineaAlmacen;
class TPosibleProveedor;

// Source documents of a purchase note (orders, quotations) as bare objects holding kind, series
// and number; the caller owns them.
using TListaDocumentosEntrada = std::vector<std::unique_ptr<TEntradaAlmacen>>;

class TAlbaranCompra : public TEntradaAlmacen {
 public:
  // Kind 10, "Albarán Compra" / "ALBC", an empty shipping method.
  TAlbaranCompra();
  ~TAlbaranCompra() override;

  // ---- stored form ----
  // Deletes the references (both ways), lines, own advance due dates and due-date references,
  // then the header; the header rows deleted. Moves no stock; errors reach the caller.
  int Delete(db::Statement& statement) override;
  // Rewrites a stored note (header, lines, advances) after the checks of Save; 0 and a message
  // when refused.
  int Update(db::Statement& statement) override;
  // SaveValidado with the checks on.
  int Save(db::Statement& statement) override;
  // The whole note (header with payment and shipping methods, lines) by kind, series and
  // number; the header rows found (0 or 1). The lines are loaded either way.
  int Select(db::Query& query) override;
  // Header totals from the lines; writes nothing.
  void CalcTotales(db::Query& query) override;
  // Brings the lines into stock once (STOCK off → on) / takes them out again once (on → off) and
  // stores the state. Nothing for an order or quotation, nor for a note not stored.
  void ActualizarStock(db::Statement& statement) override;
  void RevertirStock(db::Statement& statement) override;
  void Hook13() override {}
  // "Albarán de Compra : 0001/0000012"
  std::string GetDescripcion() override;

  // Copies the dataset's current row into the header; 0. Errors are reported and end the copy.
  virtual int SetDatos(db::DataSet& fila);
  // The plain header columns by key, without look-ups or lines; the rows found.
  virtual int LoadByKey(db::Query& query);
  // Reloads each source order of the list and stores its served state; rows of the last update.
  virtual int UpdateServido(db::Statement& statement, TListaDocumentosEntrada& lista);
  // Appends the purchase orders this note was served from; the rows read.
  virtual int LoadReferencias(db::Statement& statement, TListaDocumentosEntrada& lista);
  // Inserts a new note (numbered when its number is 0) with its lines and advances after its
  // checks (the supplier's only when `validar`); the header rows inserted, 0 and a message when
  // refused.
  virtual int SaveValidado(db::Statement& statement, bool validar);
  // Receives every pending line of a purchase order or quotation into this note (a note
  // without lines takes its header from the source); 1 when taken, else 0.
  virtual int ServirDocumento(TEntradaAlmacen* origen, db::Query& query, db::Statement& statement);
  virtual int Reservado1() { return 0; }
  virtual int Reservado2() { return 0; }
  // Moves the stored note from (old series, old number) to its current series and number, with
  // every row that hangs from it, all or nothing; the header rows moved (0 when refused).
  virtual int UpdateNumeracion(db::Statement& statement, int serieAnterior, int numeroAnterior);
  // The four cascading discount amounts of a line from its price and quantity, unrounded.
  virtual void CalcDescuentosLinea(TLineaAlmacen& linea);
  virtual int Reservado3() { return 0; }
  // Deletes the note's references (made by it and made to it), then its lines.
  virtual int DeleteReferenciasYLineas(db::Statement& statement);
  // Rebuilds the lines from LINEAENTRADA with their articles and breakdowns; the rows read. The
  // query is left closed, except for kind 9, where it stays open after its last row.
  virtual int LoadLineas(db::Query& query);

  // The prospective supplier of an order or quotation; none on a delivery note.
  virtual TPosibleProveedor* GetPosibleProveedor() const { return nullptr; }

  // A delivery note keeps kind 10 whatever it is given.
  void SetTipo(int) { Tipo = tipo_documento::Albaran; }
  // Appends the purchase quotations this document was made from; the rows read.
  int LoadPropuestas(db::Statement& statement, TListaDocumentosEntrada& lista);
  // Whether exactly one header row with the note's key is stored.
  bool Exists(db::Query& query);
  // Stores STOCK; rows affected.
  int UpdateEstadoStock(db::Statement& statement);

  // ---- field added to the entry document ----
  std::unique_ptr<TFormaEnvio> FormaEnvio;  // FORMAENVIO_

 protected:
  // The message prefix of an operation for this kind ("Save - Albarán de Compra: \n\n"), or
  // empty when the kind shows none.
  virtual std::string PrefijoError(const std::string& operacion) const;
  // The checks of the references before storing: series, payment method, the supplier (or
  // prospect of an order or quotation; an order's and a delivery note's only when
  // `validarProveedor`), warehouse. Each refusal raises its message.
  void Validar(db::Query& query, bool validarProveedor);
};
