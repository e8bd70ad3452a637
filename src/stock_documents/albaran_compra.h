// The purchase delivery note: a stock-entry document of kind 10 (header in ENTRADAALMACEN, lines
// in LINEAENTRADA) recording goods received from a supplier, with the shipping method of the
// delivery. It is the twin of the sales delivery note on the notes' shared steps; what it adds
// are the entry side's differences: the supplier and its prospect, the special tax, the purchase
// factor, stock brought in rather than taken out, the receipt of whole orders. The purchase order
// (kind 9) and the purchase quotation (kind 8) are stored the same way and derive from it.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits. Save and Update report their failures through the notifier and answer 0; the loaders
// let database errors reach the caller.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stock_documents/albaran_almacen.h"

class TDesglose;
class TPosibleProveedor;

// Source documents of a purchase note (orders, quotations) as bare objects holding kind, series
// and number; the caller owns them.
using TListaDocumentosEntrada = TAlbaranAlmacen<TEntradaAlmacen>::Lista;

class TAlbaranCompra : public TAlbaranAlmacen<TEntradaAlmacen> {
 public:
  // Kind 10, "Albarán Compra" / "ALBC", an empty shipping method.
  TAlbaranCompra();
  ~TAlbaranCompra() override;

  // ---- stored form (Update: the note's of either side) ----
  // SaveValidado with the checks on.
  int Save(db::Statement& statement) override;
  // Header totals from the lines (no margin); writes nothing.
  void CalcTotales(db::Query& query) override;

  // Save of the note of either side, with the supplier checked only when `validar`.
  virtual int SaveValidado(db::Statement& statement, bool validar);
  // Receives every pending line of a purchase order or quotation into this note (a note
  // without lines takes its header from the source, an order's prospect promoted to supplier
  // when needed); 1 when taken, else 0. A copy of the source, or of this note, older than what is
  // stored takes nothing: the user is warned (TDocumento::VersionAlDia) and the answer is 0.
  virtual int ServirDocumento(TEntradaAlmacen* origen, db::Query& query, db::Statement& statement);
  // Rebuilds the lines from LINEAENTRADA with their articles and breakdowns.
  int LoadLineas(db::Query& query) override;

  // The prospective supplier of an order or quotation; none on a delivery note.
  virtual TPosibleProveedor* GetPosibleProveedor() const { return nullptr; }
  // The purchase quotations this document was made from, as LoadReferencias the orders.
  int LoadPropuestas(db::Statement& statement, TListaDocumentosEntrada& lista);

 protected:
  void LeerDatos(db::DataSet& fila, db::Query& busqueda) override;
  void LeerClave(db::DataSet& fila) override;
  const char* NombreNota() const override { return "Albarán de Compra"; }
  std::string PrefijoError(const std::string& operacion) const override;
  bool GuardaSincronizado() const override { return false; }
  // Orders and quotations move no stock; the totals are computed before the lines move.
  bool MueveStock() const override { return GetActualizaStock(); }
  void AntesDeMoverStock(db::Query& query) override { CalcTotales(query); }
  // Save and Update: the supplier's and special tax's header columns; the supplier (or the
  // prospect of an order or quotation; an order's and a delivery note's only when `validar`).
  std::vector<nota_almacen::Columna> FilaCabecera(bool alta) const override;
  void ValidarParte(db::Query& query, bool validar) override;
  // Splits each received line of an article whose values are typed at receipt into one line per
  // breakdown with a quantity allocated (the first keeps the line), each referring to the
  // source line; true when lines were added.
  bool RepartirPorDesgloses();

 private:
  // Breakdowns whose allocated quantity was turned into boxes already.
  std::set<const TDesglose*> DesglosesEnCajas;
};
