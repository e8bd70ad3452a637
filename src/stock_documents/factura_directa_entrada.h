// The direct purchase invoice: a supplier's invoice entered in one step with the one purchase
// delivery note it covers. Storing it stores the note once and brings it into stock once, builds
// the purchase invoice over that note, numbers it from the series' purchase-invoice counter when
// it has no number yet, generates its due dates and stores it marked direct (FDIRECTA 1).
#pragma once

#include <memory>
#include <string>

#include "stock_documents/albaran_compra.h"
#include "stock_documents/factura_directa_almacen.h"
#include "stock_documents/factura_entrada_almacen.h"

class TFacturaDirectaEntrada : public TFacturaDirectaAlmacen<TFacturaEntradaAlmacen, TAlbaranCompra> {
 public:
  // An empty note and an empty invoice of its own; new.
  TFacturaDirectaEntrada();

  // Stores a new direct invoice: the series, supplier and warehouse of the note must exist
  // (std::runtime_error with the message otherwise, before anything is written); the note is
  // stored (a refused note stops it: 0, no invoice) and brought into stock; the invoice takes the
  // note, keeps its number or takes the first free one (the series' counter then points past
  // it), the note's date, its totals and due dates, and is stored with FDIRECTA 1. Rows inserted
  // into FACTURACOMPRA.
  int Save(db::Statement& statement) override;
  // Rewrites a stored direct invoice: the note stored and brought into stock (once), the invoice
  // rebuilt over it and rewritten with FDIRECTA 1 (a changed amount regenerates its due dates);
  // 1, or 0 when the invoice refused the change.
  int Update(db::Statement& statement) override;
  // The note, then the invoice, each by the keys the caller set on them; the invoice's rows.
  int Select(db::Query& query) override;

  // Stores the note once: a new direct invoice through Save, a stored one through Update.
  void SaveOrUpdateNota(db::Statement& statement, db::Query& query);
  // Stores note and invoice without the checks, due dates or the note's date; the invoice takes
  // the first free number of the series even when it held one, the counter then past it. A
  // refused note stops it.
  void SaveNumerada(db::Statement& statement, db::Query& query);

 protected:
  const TTablaTicketBai* TablaTicketBai() const override { return &TTablaTicketBai::FacturaCompra; }

 private:
  // Gives the invoice the first free number, the counter past it: always, or with `siempre`
  // false only when it has none.
  void Numerar(db::Statement& statement, db::Query& query, bool siempre);
};
