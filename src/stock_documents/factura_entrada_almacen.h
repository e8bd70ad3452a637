// The invoice received from a supplier over purchase delivery notes: one row of FACTURACOMPRA
// (series SERIEFAC_, number FACTURA_), the notes it covers (ENTRADAALMACEN rows pointing back to
// it), its payable due dates (VENCIMIENTO with VENCIMIENTOPAGO) and the supplier advances booked
// against it. It is the sales invoice's twin: numbering, the notes, the due dates and advances
// run on the code both sides share; what is its own is the supplier, the columns it stores, its
// totals (no split by rate) and the supplier's balance, which moves by increments.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits; database errors reach the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/variant.h"
#include "portfolio/cuenta_bancaria.h"
#include "portfolio/vencimiento_pago.h"
#include "portfolio/vto_anticipo.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/documento_compra.h"
#include "stock_documents/factura_sobre_notas.h"

class TFacturaEntradaAlmacen
    : public TFacturaSobreNotas<TDocumentoCompra, TEntradaAlmacen, TVencimientoPago, TVtoAnticipoPago> {
 public:
  // Kind 11, "Factura Compra" / "FACTC", not paid, no notes, carriage VAT key -1, CRITERIOCAJA
  // "N", accounting date now.
  TFacturaEntradaAlmacen();

  // ---- stored form ----
  // Save and Update are the invoice's over notes (TFacturaSobreNotas): the row in FACTURACOMPRA,
  // the notes' links and the due dates with the supplier's balance; a changed total replaces the
  // stored due dates, refused while one holds a payment (vencimientos_con_pago). Database errors
  // reach the caller.

  // Header (with its signature) by key; rows found (0 leaves the header as it was).
  int LoadByKey(db::Query& query) override;
  void SetDatos(db::DataSet& fila) override;
  // Removes the invoice. A due date that holds a payment, partial included, or is remitted
  // (vencimientos_con_pago) refuses it, with a warning and 0, before anything is asked or
  // touched. A direct invoice then asks (through the notifier, "No" being the safe answer)
  // whether its notes go too. Then the notes are released, the due dates deleted (their postings
  // taken off the supplier's balance, their advances given back), the advance references, the
  // notes that go (taken out of stock first) and the row; rows deleted.
  int Delete(db::Statement& statement) override;
  int Validar(db::Statement& statement) override;

  // The first free number of the series from max(SIGFACTURACOMPRA, INIFACTURACOMPRA), under the
  // series lock until the caller's transaction ends; it becomes the invoice's number.
  Variant GetSiguienteNumero(db::Query& query);

  // ---- the delivery notes ----
  // Adds a copy of a note that fits (same series, same supplier code, and the carriage VAT when
  // the invoice has one); the first note gives the invoice its series, date (now), seller and
  // supplier. False, and nothing changed, for a null, invoiced or unfitting note.
  bool AddAlbaran(TEntradaAlmacen* albaran, db::Query* query);
  int LoadAlbaranes(db::Query& query) override;
  int UnlinkAlbaranes(db::Statement& statement) override;
  // Writes the invoice into the row of each held note; the sum of the rows affected.
  int LinkAlbaranes(db::Statement& statement);

  // ---- totals, due dates and advances ----
  // Header amounts from the held notes' lines as stored. The per-rate amounts, the discount and
  // financial percentages, withholding, levies and special tax end 0; an intra-community supplier
  // (CEE "S") or one of operation type "04" pays no VAT. The rounding direction is put back.
  void CalcTotales(db::Query& query) override;
  // Stores the due dates in place of those stored before (what those posted and drew is taken
  // back first), books the notes' advances against the invoice and adds to the supplier's HABER
  // what the due dates owe and to its DEBE what the advances cover (relative updates), then its
  // SALDO; the due dates inserted (see GuardarVencimientos).
  int SaveVencimientos(db::Statement& statement) { return GuardarVencimientos(statement, true); }

  void Hook13() override {}
  // "Factura de Compra : 0001/0000012"
  std::string GetDescripcion() override;

  // ---- setters ----
  void SetFecha(TDateTime v) { FECHA = v; }
  void SetTotalBase(double v) { TOTALBASE = v; }
  void SetTotalImpEspecial(double v) { TOTALIMPESPECIAL = v; }
  void SetImpIvaImpEspecial(double v) { IMPIVAIMPESPECIAL = v; }
  void SetRecImpEspecial(double v) { RECIMPESPECIAL = v; }
  void SetFechaContable(TDateTime v) { FECHA_CONTABLE = v; }
  TDateTime GetFechaContable() const { return FECHA_CONTABLE; }

  // ---- fields ----
  TDateTime FECHA;
  double TOTALBASE = 0;
  double TOTALIMPESPECIAL = 0, IMPIVAIMPESPECIAL = 0, RECIMPESPECIAL = 0;
  std::unique_ptr<TIva> IvaImpEspecial;  // PORIVAIMPESPECIAL
  TDateTime FECHA_CONTABLE;
  std::string XMLEFACTURA;
  std::unique_ptr<TBanco> BancoPago;
  std::unique_ptr<TCuentaBancaria> CuentaPago;  // ENTIDAD_PAGO, SUCURSAL_PAGO, CUENTA_PAGO

 protected:
  const TTablaTicketBai* TablaTicketBai() const override { return &TTablaTicketBai::FacturaCompra; }

  TDateTime FechaFactura() const override { return FECHA; }
  std::unique_ptr<TVencimientoPago> NuevoVencimiento(double importe, int numero) const override;
  void LeerVencimiento(TVencimientoPago& v, db::Query& fila) const override;
  void PrepararVencimiento(TVencimientoPago& v) const override;
  // The value of a FACTURACOMPRA column as Save and Update bind it.
  Variant Valor(const std::string& columna) const override;
  std::string CodigoParte() const override;
  void MoverSaldo(db::Statement& statement, const std::string& parte, double debe, double haber) override;

 private:
  // Gives a due date this invoice when it has none.
  void AsignarFactura(TVencimientoPago& v) const;
};
