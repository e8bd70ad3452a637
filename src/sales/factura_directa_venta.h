// The direct sales invoice: a sale invoiced in one step, without a delivery note made
// beforehand. The user fills one sales delivery note; the direct invoice stores it, applies it to
// stock and stores a sales invoice covering exactly that note, numbered in the note's series,
// with its totals and receivable due dates. Loading it merges the invoice's notes back into one.
#pragma once

#include <memory>
#include <string>

#include "sales/factura_salida_almacen.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/factura_directa_almacen.h"

namespace db {
class Transaction;
}  // namespace db

class TFacturaDirectaSalida : public TFacturaDirectaAlmacen<TFacturaSalidaAlmacen, TAlbaranVenta> {
 public:
  // An empty note and an empty invoice of its own.
  TFacturaDirectaSalida();

  // Stores a new direct invoice: the series, customer and warehouse of the note must exist
  // (std::runtime_error with the message otherwise, before anything is written); the note is
  // inserted (a refused note ends it quietly, 0) and applied to stock; the invoice takes the note,
  // the first free number of the series when it has none (the series' next-invoice counter then
  // points past it), the note's date, its totals and due dates, and is stored with FDIRECTA 1.
  // The rows inserted into FACTURA.
  int Save(db::Statement& statement) override;
  // Rewrites a stored direct invoice: the note stored and applied to stock, the invoice rewritten
  // with FDIRECTA 1 and dated now, its due dates replaced (the old ones taken off the customer's
  // balance before the new ones are posted). 1; 0 with a warning, and nothing written, when one
  // of its due dates is collected or remitted.
  int Update(db::Statement& statement) override;
  // The invoice of the series and number set, its notes merged into the one note; the rows found.
  int Select(db::Query& query) override;
  void ClearFirma() override;

  // Update without the due-date step, on the caller's query.
  void UpdateConQuery(db::Statement& statement, db::Query& query);
  // Inserts note and invoice with no checks, numbering, totals or due dates.
  void SaveConQuery(db::Statement& statement, db::Query& query);

  // "General\AgruparVencimientosFP" of the working database's CONFIG table: whether the due
  // dates of notes sharing a payment method are merged; true when the option is missing.
  static bool AgruparVencimientosFP(db::Transaction& transaction);

 protected:
  const TTablaTicketBai* TablaTicketBai() const override { return &TTablaTicketBai::FacturaVenta; }
};
