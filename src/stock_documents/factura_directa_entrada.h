// The direct purchase invoice: a supplier's invoice entered in one step with the one purchase
// delivery note it covers. Storing it stores the note once and brings it into stock once, builds
// the purchase invoice over that note, numbers it from the series' purchase-invoice counter when
// it has no number yet, generates its due dates and stores it marked direct (FDIRECTA 1); its
// Save and Update are the direct invoices' (TFacturaDirectaAlmacen) over the purchase side.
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
};
