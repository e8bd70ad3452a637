// The invoice issued at the till for a collected ticket, when the customer asks for one: its
// FACTURA row (TIPO_FACTURA 1), its lines in LINEAFACTURA, its payments per method in FACTURA_FP
// and the one due date of what the customer leaves on account.
#pragma once

#include <memory>
#include <string>

#include "foundation/excepciones.h"
#include "platform/variant.h"
#include "sales/documento_venta.h"

class TTicket;
class TVencimientoTPV;

class TFacturaTPV : public TDocumentoVenta {
 public:
  // A new invoice: kind 12, an empty payment breakdown, an empty line list of its own and no
  // due date.
  TFacturaTPV();
  ~TFacturaTPV() override;

  // ---- the copy from a collected ticket ----
  // Copies the ticket's header: number, shift, seller, table, customer, loyalty card, totals,
  // amounts by kind of payment, the replaces and synchronised flags, texts, kitchen-order number,
  // reference, terminal id, GUID, bill time, card-terminal data, TicketBAI id and the payment
  // breakdown. Not the lines (the caller lends them), not the validated or e-mail flags, not the
  // due date.
  TFacturaTPV& AssignTicket(const TTicket& ticket);

  // ---- the line list ----
  // The invoice works on `lista` until DevolverLineas: the ticket engine lends a ticket's lines
  // while it stores the invoice. The lent list is never freed by the invoice.
  void PrestarLineas(TListaLineas& lista);
  // Back to the invoice's own list (kept while another was lent).
  void DevolverLineas();
  // The entry at `index` (possibly empty); throws std::out_of_range outside the list.
  TLineaVenta* GetLinea(int index) const;
  // The non-empty entries: the value stored as NUMLINEAS.
  int GetNumLineas() const;

  // ---- stored form (FACTURA, LINEAFACTURA, FACTURA_FP, due date) ----
  // Everything runs on the caller's statement or query in the caller's transaction and nothing
  // commits; database errors reach the caller.

  // Inserts the header, then the lines, the due date (posting it to the customer's balance) and
  // the payment rows. Leaves the invoice neither new nor modified and fires OnCambio; rows
  // inserted into FACTURA.
  int Save(db::Statement& statement) override;
  // Rewrites the stored header, then replaces lines, payment rows and due date (taking the old
  // one off the customer's balance before posting the new one); rows updated. A copy older than
  // what is stored (TDocumento::VersionAlDia) and an invoice whose due date carries a collection
  // or is remitted ("No se puede modificar la factura 0001/0000007 ya que tiene vencimientos
  // cobrados y/o remesados", under "Modificar factura") are refused with a warning: 0, nothing
  // written, no lock kept.
  int Update(db::Statement& statement) override;
  // Loads the invoice whose number and till series are set, with customer, lines, due date,
  // TicketBAI record and payments; the number of FACTURA rows found. Without a row the header
  // stays as it was and the payment breakdown is emptied.
  int Select(db::Query& query) override;
  // Fills the invoice from a FACTURA row and loads what hangs from it. Errors reach the caller.
  void SetDatos(db::DataSet& fila) override;
  // The invoice's row by till series and number.
  bool FilaGuardada(TFilaDocumento& fila) const override;
  // Whether exactly one FACTURA row has the number and series.
  bool Exists(db::Query& query) override;
  // Deletes lines, due date (taken off the customer's balance), payment rows and header; rows
  // deleted from FACTURA. An invoice whose due date has a collection posted or has been remitted
  // is not deleted: EFacturaNoEliminable is thrown and nothing changes.
  int Delete(db::Statement& statement) override;
  int DeleteLineas(db::Statement& statement) override;
  // Writes every line into LINEAFACTURA, each keeping its own line number when the list's are
  // (NumeracionPropia), else taking its position; the number of entries.
  int InsertLineas(db::Statement& statement);
  // Frees every line of the list in use and empties it.
  int ClearLineas() override;
  // Rebuilds the lines from the stored rows, appending them; the number of rows read.
  int LoadLineas(db::Query& query) override;

  // The payment breakdown's rows; the number of rows read / written.
  int LoadFormasPago(db::Query& query);
  int InsertFormasPago(db::Statement& statement);
  void DeleteFormasPago(db::Statement& statement);

  // Single-column updates of the stored invoice; rows updated.
  int Validar(db::Statement& statement) override;
  int UpdateContado(db::Statement& statement);
  int UpdateCambio(db::Statement& statement);
  int UpdateEnviadoEmail(db::Statement& statement);
  int UpdateTicketBaiId(db::Statement& statement) override;

  void Hook13() override {}
  std::string GetDescripcion() override { return {}; }

  // ---- numbering, totals, due date, stock ----
  // The first number from 1 that no FACTURA row of the series holds (the sales invoices of the
  // series count too); it becomes the invoice's number. Takes the series row's lock for the
  // rest of the caller's transaction first, so that two tills never find the same number.
  Variant GetPrimerNumeroLibre(db::Query& query);
  // Header totals from the lines' own amounts, less the customer's discount, rounded to cents
  // with the base taking the difference; APAGAR is the total less BONIFICACION.
  void CalcTotales(db::Query& query) override;
  // Attaches a new due date of `importe` dated at the closing, replacing any held before.
  void CrearVencimiento(db::Query& query, double importe);
  // Writes the due date, if any, and moves the customer's DEBE and SALDO by its amount; the
  // due date's insert count, 0 without one.
  int InsertVencimiento(db::Statement& statement);
  // Deletes the stored due dates and takes their movements back off the customer's DEBE, HABER
  // and SALDO.
  void DeleteVencimientos(db::Statement& statement);
  // Reads the stored due date; the number of rows found.
  int LoadVencimiento(db::Query& query);
  // Takes out of (puts back into) the till's warehouse what the lines sold, then records (takes
  // back) the customer's rebates; fires OnCambio. Taking out and putting back are exact
  // opposites.
  void ActualizarStock(db::Statement& statement) override;
  void RevertirStock(db::Statement& statement) override;
  // For each line whose article falls under an agreement of the customer on the closing day:
  // the agreement is recounted and the ticket line the line came from records its code and the
  // amount it has generated (RevertirRapeles: records none).
  void AplicarRapeles(db::Statement& statement);
  void RevertirRapeles(db::Statement& statement);

  // ---- own members ----
  void SetNumComanda(int v) { NumComanda = v; }
  void SetReferencia(const std::string& v) { Referencia = v; }
  std::string GetID() const { return ID; }
  void SetID(const std::string& v) { ID = v; }
  TListaLineas& GetListaLineas() { return *Lineas; }
  TConjuntoImportesFP& GetImportesFP() { return *importesFP_; }

  int NumComanda = 0;           // NUMCOMANDA of the ticket it came from
  std::string Referencia;       // REFERENCIA
  TDateTime HoraImpCuenta;      // HORAIMPCUENTA: when the ticket's bill was printed
  std::string ID;               // ID: the GUID the device gave the ticket
  std::string TpvpcCecabank;    // TPVPC_CECABANK
  std::string TpvpcRedsys;      // TPVPC_REDSYS
  std::unique_ptr<TVencimientoTPV> Vencimiento;  // what is left on the customer's account

 private:
  // Whether a stored due date of the invoice carries a collection or is remitted; the due dates
  // are held until the transaction ends (TVencimiento::Retener) so that the answer stays true
  // while the caller replaces or removes them.
  bool VencimientoCobrado(db::Query& q);
  // "No se puede <accion> la factura 0001/0000007 ya que tiene vencimientos cobrados y/o remesados".
  std::string TextoCobrado(const char* accion) const;
  // "Factura : 0001/0000007": the invoice as a refusal of a stale copy names it.
  std::string TextoDocumento() const;

  TListaLineas lineas_;
  std::unique_ptr<TConjuntoImportesFP> importesFP_;
};

// A till invoice that cannot be deleted because its due date has been collected or remitted.
class EFacturaNoEliminable : public EExcepcionNegocio {
 public:
  using EExcepcionNegocio::EExcepcionNegocio;
};
