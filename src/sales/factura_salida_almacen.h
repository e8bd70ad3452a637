// The sales invoice issued over delivery notes: one invoice covers one or more delivery notes of
// one customer. Its header, totals, receivable due dates, applied advances and e-invoice data live
// in FACTURA (TIPO_FACTURA 2) and FACE_AMP_CABE_FAC; its "lines" are the delivery notes it
// invoices, tied to it through the invoice columns of SALIDAALMACEN.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/variant.h"
#include "sales/documento_venta.h"
#include "portfolio/vencimiento_cobro.h"
#include "portfolio/vto_anticipo.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/factura_sobre_notas.h"
#include "tickets/tipo_venta.h"

class TBanco;
class TCuentaBancaria;

class TFacturaSalidaAlmacen
    : public TFacturaSobreNotas<TDocumentoVenta, TSalidaAlmacen, TVencimientoCobro, TVtoAnticipoCobro> {
 public:
  // A new invoice: kind 11, not paid, no notes, no due dates, carriage VAT key -1.
  TFacturaSalidaAlmacen();
  ~TFacturaSalidaAlmacen() override;

  // ---- stored form (FACTURA) ----
  // Every operation runs on the caller's statement or query in the caller's transaction and
  // commits nothing.

  // Save and Update are the invoice's over notes (TFacturaSobreNotas): the row in FACTURA, the
  // notes' links, the due dates with the customer's balance and the e-invoice header; Update
  // swallows its failures and answers the rows counted so far (0).

  // Header, rectification flags, e-invoice header and collection account of the invoice of the
  // series and number set; the number of rows found (0 loads nothing).
  int LoadByKey(db::Query& query) override;
  // Reads the header from a joined invoice row and loads what hangs from it.
  void SetDatos(db::DataSet& fila) override;
  // Reads the header of a row of an invoice list; selects nothing. Always 1.
  virtual int SetDatosLista(db::DataSet& fila);
  // Whether exactly one FACTURA row has the series and number.
  bool Exists(db::Query& query) override;
  // Removes the invoice. A direct invoice asks (through the notifier, "No" being the safe answer)
  // whether its delivery notes go too; a rectifying one always takes them. An invoice with a due
  // date that holds a collection, partial included, or is remitted (vencimientos_con_pago) is
  // refused with a warning before anything is touched: 0. Otherwise the notes are released, the
  // due dates (taken off the customer's balance, giving their advances back) and the advance
  // references go, then the notes that go with it, then the FACTURA row; rows deleted from
  // FACTURA.
  int Delete(db::Statement& statement) override;
  int Validar(db::Statement& statement) override;
  virtual int UpdateEnviadoEmail(db::Statement& statement);

  // The first free invoice number of the series from max(SIGUIENTEFACTURA, INIFACTURAVENTA) of
  // the series object, which becomes the invoice's number. The series row is locked first until
  // the caller's transaction ends, so two connections never take the same number.
  Variant GetPrimerNumeroLibre(db::Query& query);

  // ---- the delivery notes ----
  // Adds a copy of a delivery note that fits the invoice (same customer, carriage VAT and series
  // as the notes already held); the caller's note is marked invoiced by this invoice. False, and
  // nothing changed, for a null, already invoiced or unfitting note. `serie` may be null.
  bool AddAlbaran(TSalidaAlmacen* albaran, db::Query* query, TSerie* serie = nullptr);
  // Reloads the notes stored as invoiced by this invoice; rows found (every kind counted).
  int LoadLineas(db::Query& query) override;
  // Releases every note stored as invoiced by this invoice; rows affected.
  int DeleteLineas(db::Statement& statement) override;
  // Marks the held notes as invoiced by this invoice; the sum of the rows affected.
  virtual int UpdateAlbaranes(db::Statement& statement);
  // Every held note reloads itself; the number of notes.
  virtual int SelectAlbaranes(db::Query& query);

  // ---- totals ----
  // Header amounts from the held notes. The thread's rounding direction is put back afterwards.
  void CalcTotales(db::Query& query) override;

  // ---- due dates and advances ----
  // Stores the due dates in place of those stored before, books the notes' advances against the
  // invoice and, with `saldo`, moves the customer's DEBE (what the due dates owe), HABER (what
  // the advances cover) and SALDO (see GuardarVencimientos).
  void InsertVencimientos(db::Statement& statement, bool saldo) { GuardarVencimientos(statement, saldo); }

  // ---- e-invoice header ----
  // Rewrites the FACE_AMP_CABE_FAC row; rows inserted (0 when every header field is empty).
  virtual int SaveCabeceraFACe(db::Statement& statement);

  void Hook13() override {}
  // "Factura de Venta : 0001/0000012"
  std::string GetDescripcion() override;

  // ---- setters ----
  void SetBase(double v) { BASE = v; }
  void SetFechaOperacion(TDateTime v) { FechaOperacion = v; }
  void SetPeriodoFacIni(TDateTime v) { PeriodoFacIni = v; }
  void SetPeriodoFacFin(TDateTime v) { PeriodoFacFin = v; }
  void SetLiteralLegal(const std::string& v) { LiteralLegal = v; }
  void SetOpCodigo(const std::string& v) { OpCodigo = v; }
  void SetSubvenDesc(const std::string& v) { SubvenDesc = v; }
  void SetSubvenImp(double v) { SubvenImp = v; }
  void SetFraRectificada(bool v) { FraRectificada = v; }
  void SetFraRectificativa(bool v) { FraRectificativa = v; }

  // ---- fields (FechaCierre of the sales document is the invoice date) ----
  double BASE = 0;  // BASE; the sales document's Base is stored as SUBTOTAL
  TDateTime FechaOperacion, PeriodoFacIni, PeriodoFacFin;
  std::string LiteralLegal, OpCodigo;
  std::string NumRegFace;
  TDateTime FechaRecepFace;
  std::string ErrorEnvioFace;
  bool FraRectificada = false;
  bool FraRectificativa = false;
  std::string SubvenDesc;
  double SubvenImp = 0;
  TTipoVenta TipoVenta;  // TIPOVENTA_, DESCTIPOVENTA: the sale type of its notes
  std::unique_ptr<TBanco> BancoCobro;
  std::unique_ptr<TCuentaBancaria> CuentaCobro;

 protected:
  std::unique_ptr<TContactoCliente> contacto_;  // the document's contact
  const TTablaTicketBai* TablaTicketBai() const override { return &TTablaTicketBai::FacturaVenta; }
  // The value of a FACTURA column as Save and Update bind it.
  Variant Valor(const std::string& columna) const override;
  std::string CodigoParte() const override { return std::to_string(Cliente.CLIENTE_); }
  void MoverSaldo(db::Statement& statement, const std::string& parte, double debe, double haber) override;
  // The e-invoice header.
  void GuardarAnexos(db::Statement& statement) override { SaveCabeceraFACe(statement); }
  // Runs `sql` with every parameter bound from the invoice; rows affected.
  int EjecutarSobreFactura(db::Statement& statement, const std::string& sql);
  // Reads the e-invoice header columns of the row, stopping quietly at the first missing one.
  void LeerCabeceraFACe(db::DataSet& fila);
  // The customer data the invoice was issued with (its tax number under `columnaNif`).
  void LeerClienteFactura(db::DataSet& fila, const char* columnaNif);
  // What both a whole row and a row of an invoice list give: customer name, seller, date,
  // reference, flags, total, remarks, e-invoice state and header, cash accounting.
  void LeerResumen(db::DataSet& fila);
  TDateTime FechaFactura() const override { return FechaCierre; }
  // The due date that carries an amount of the invoice: its customer, date and concept.
  std::unique_ptr<TVencimientoCobro> NuevoVencimiento(double importe, int numero) const override;
  void LeerVencimiento(TVencimientoCobro& v, db::Query& fila) const override;
  void PrepararVencimiento(TVencimientoCobro& v) const override;
};
