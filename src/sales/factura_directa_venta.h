// The direct sales invoice: a sale invoiced in one step, without a delivery note made
// beforehand. The user fills one sales delivery note; the direct invoice stores it, applies it to
// stock and stores a sales invoice covering exactly that note, numbered in the note's series,
// with its totals and receivable due dates; its Save and Update are the direct invoices'
// (TFacturaDirectaAlmacen) over the sales side. Loading it merges the invoice's notes back into
// one.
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

  // The invoice of the series and number set, its notes merged into the one note; the rows found.
  int Select(db::Query& query) override;
  void ClearFirma() override;

  // Update without its check or due-date step, on the caller's query.
  void UpdateConQuery(db::Statement& statement, db::Query& query);
  // Inserts note and invoice with no checks, numbering, totals or due dates; a refused note
  // stops it.
  void SaveConQuery(db::Statement& statement, db::Query& query);

  // "General\AgruparVencimientosFP" of the working database's CONFIG table: whether the due
  // dates of notes sharing a payment method are merged; true when the option is missing.
  static bool AgruparVencimientosFP(db::Transaction& transaction);

 protected:
  const TTablaTicketBai* TablaTicketBai() const override { return &TTablaTicketBai::FacturaVenta; }
};
