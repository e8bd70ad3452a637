// A stock document: a quotation, order or delivery note that takes goods out of a warehouse
// towards a customer (TSalidaAlmacen) or brings them in from a supplier (TEntradaAlmacen). Both
// sides share one base that runs every step over its side's description; each side adds its party
// and the rules its lines take from that party.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/variant.h"
#include "sales/documento.h"
#include "stock_documents/lado_almacen.h"
#include "stock_documents/vencimientos_almacen.h"

namespace db {
class Transaction;
}  // namespace db
class TAlmacen;
class TCliente;
class TFormaPago;
class TIva;
class TLineaAlmacen;
class TProveedor;
class TVencimiento;
class TVencimientoCobro;
class TVencimientoPago;
class TVendedor;
class TVtoAnticipo;

// What a line's amounts and Intrastat row take from its document's party and series.
struct CondicionesDocumento {
  bool sinIva = false;      // no VAT: an exempt customer, a supplier of VAT kind 2
  bool conRecargo = false;  // surcharge applies (the party's or the series' rule)
  bool retencionSobreTotal = false;  // exit side: retention on the amount with VAT
  int tipoRetencion = 0;    // entry side: the supplier's retention kind
  std::string tipoOper;     // entry side: the supplier's operation kind
  bool cee = false;         // the party trades inside the EU: lines get an Intrastat row
  std::string condiciones;
  int naturaleza = 0, transporte = 0, puerto = 0, reg = 0;
};

class TDocumentoAlmacen : public TDocumento {
 public:
  explicit TDocumentoAlmacen(const LadoAlmacen& lado);
  ~TDocumentoAlmacen() override;

  // The header is stored by each kind of document: nothing here.
  int Delete(db::Statement&) override { return 0; }
  int Update(db::Statement&) override { return 0; }
  int Save(db::Statement&) override { return 0; }
  int Select(db::Query&) override { return 0; }
  void Hook13() override {}
  // Frees every line and empties the list; the number of lines freed.
  int ClearLineas() override;
  // The side's header row by kind, series and number.
  bool FilaGuardada(TFilaDocumento& fila) const override;

  // ---- numbering and states ----
  // The first number of the document's kind and series at or above the series' start value
  // for the kind, kept as the document's number and returned. The series row is locked until
  // the caller's transaction ends, so two documents numbering in one series at once take turns
  // and never read the same free number; the caller commits the document or rolls back.
  Variant GetSiguienteNumero(db::Query& query);
  // The series' start value for this kind (1 for a kind without a counter).
  virtual int NumeroInicial() const = 0;
  // From the lines: 0 when no line has the state (or there are no lines), 1 when all have 1,
  // 2 otherwise.
  int GetEstadoServido() const;
  int GetEstadoPedido() const;

  // ---- the lines' rows ----
  // Deletes the document's line rows with what hangs from them: the lines' property values,
  // Intrastat rows of its side and, on the exit side, e-invoice extension rows; the lines deleted.
  int DeleteLineas(db::Statement& statement);
  // Numbers the lines 0..n-1, gives each the document's warehouse and inserts it; the
  // references written for lines made from other documents' lines before this first store move
  // with their lines to those numbers, and those of such lines removed since go. Returns n.
  virtual int InsertLineas(db::Statement& statement);
  // Brings the stored lines in line with the list: the lines are numbered 0..n-1; the rows of
  // each stored line (line, property values, Intrastat and extension rows, references) move with
  // it when its number changed, so that the columns only other documents write (the bought
  // quantity, the rebate) stay with their line; each stored line is then updated over its row
  // and each new one inserted. A line removed from the list leaves nothing behind, and no
  // statement grows with the number of lines. Returns n.
  virtual int UpdateLineas(db::Statement& statement);
  // Gives each line that is not stored yet and is linked with a line of another document (its
  // references about to be written under its number) a number that no other line of the list
  // holds or is stored under and no stored line or reference of the document uses: its place in
  // the list when that is free, else the first number past all of them. The next store moves
  // the line and its references to its place.
  void NumerarLineasEnlazadas(db::Transaction& transaction);
  // Once a save of the document has gone through whole: each line is stored under its number, and
  // what was taken of it is remembered (RecordarTomado).
  void LineasGuardadas();
  // Once the lines are loaded or stored: TomadoGuardado takes what each stored line holds.
  void RecordarTomado();
  // The number each line is stored under and the one it holds, and the same set back: a save
  // that fails takes the lines back to where they and their references are stored.
  std::vector<std::pair<int, int>> NumerosGuardados() const;
  void RestaurarNumerosGuardados(const std::vector<std::pair<int, int>>& numeros);

  // ---- advances ----
  // Free the own advances / the applied advances; how many there were.
  int ClearAnticipos();
  int ClearAnticiposAplicados();
  // Reloads the own advances (paid on this document, with their movements) and, for orders
  // and delivery notes, the advances of other documents applied to it; the rows read.
  int LoadAnticipos(db::Query& query);
  // Stores the own advances (named after this document) with their movements, then the applied
  // advances' references. An advance stored already is updated in place (ActualizarAnticipo),
  // never deleted and booked again; a new one is inserted with its collection.
  void SaveAnticipos(db::Statement& statement);
  // Updates stored own advance `a` in place as a write from its copy (foundation/copia_cargada.h):
  // its due date, origin and collection movement take only what the copy changed (its date,
  // text, amount), each compared with what the copy loaded (ECopiaAntigua otherwise); what was
  // booked on it since, its posting and what invoices drew stay. A due date the copy changed is
  // written only while it carries a version the copy knew (TVencimiento::Update): one remitted,
  // posted or booked on since throws ECopiaAntigua for it, nothing written; a copy that changed
  // nothing of it stores as before. Its amount is never lowered
  // below what it has given (applied to other documents or drawn by invoices, as stored): that
  // throws std::runtime_error ("No se puede bajar el anticipo ..."), nothing written.
  // REQUIRES the advance held (QuitarAnticiposParaGuardar).
  void ActualizarAnticipo(db::Statement& statement, TVtoAnticipo& a);
  // Stores the applied advances as REFERENCIASVTO rows of the side; how many rows. A reference an
  // invoice wrote on drawing on an advance (it names the invoice) is the invoice's, and the
  // application of this document's advance to another document is that document's: neither is
  // written here. Each advance applied is held until the transaction ends and gives no more than
  // it has left (its amount less what other documents applied or invoices drew on it, as stored):
  // past that, or with the advance gone, what the copy knew of it is stale and ECopiaAntigua is
  // thrown for the advance (its concept) before its row is written.
  int InsertReferenciasVto(db::Statement& statement);
  // Deletes the side's REFERENCIASVTO rows made by this document and made to it.
  int DeleteReferenciasVto(db::Statement& statement);
  // Deletes the own advance due dates of the document (their rows and movements go with them),
  // then its references.
  int DeleteVencimientosAnticipo(db::Statement& statement);
  // Before the advances are stored again: deletes the own advance due dates the copy leaves out
  // and the references the document writes itself, the applications of advances to it. The
  // advances the copy holds stay, for SaveAnticipos to update in place. The references invoices
  // wrote on drawing on its advances stay, and so do the applications of its advances to other
  // documents: they are the invoices' and those documents', and what the advances have been used
  // for follows from them. The due-date rows deleted. The stored advances are held until the
  // transaction ends and read as stored before anything is deleted:
  // - one the copy leaves out whose due date no longer carries a record version the copy knew of it
  //   (VersionesAnticipos: remitted, posted, booked on, applied to a document or held by another
  //   store since, or made since by another session) throws ECopiaAntigua for the document;
  // - one the copy leaves out as it knew it, but that an invoice drew on ("No se puede quitar el
  //   anticipo 0000007 ya que lo ha tomado la factura 0001/0000009") or that carries money as the
  //   document's delete reads it (remitted, posted, a movement after its origin, applied to another
  //   document: "No se puede quitar un anticipo cobrado y/o remesado (0000007)", the side's word),
  //   throws std::runtime_error with that text: the store is refused as the advance rule's are.
  int QuitarAnticiposParaGuardar(db::Statement& statement);
  // Whether the document's own advances carry no payment: none remitted, none with a movement
  // after its origin (the advance's collection or payment, a refund). Deleting the document
  // would delete them with that payment, so a delete asks here first; the advances are held until
  // the transaction ends. When one carries a payment the refusal ("No se puede eliminar el
  // albarán 0001/0000001 ya que tiene anticipos cobrados y/o remesados", the side's word) is shown
  // as a warning under `titulo`. Nothing is written.
  bool AnticiposSinPago(db::Query& query, const char* titulo);

  // The rules the lines take from the party and the series as they are in memory.
  virtual CondicionesDocumento Condiciones() const = 0;
  // The series code (0 without a series).
  int GetSerieCodigo() const;

  // ---- setters ----
  void SetNumBultos(int v) { NUMBULTOS = v; }
  void SetPorDto(double v) { PORDTO = v; }
  void SetPortes(double v) { PORTES = v; }
  void SetReferencia(const std::string& v) { REFERENCIA = v; }
  void SetSerieFac(int v) { SERIEFAC_ = v; }
  void SetFechaFac(TDateTime v) { FECHAFAC = v; }
  void SetObservaciones(const std::string& v) { OBSERVACIONES = v; }
  void SetImpRetencion(double v) { IMPRETENCION = v; }
  void SetTotalTasas(double v) { TOTALTASAS = v; }
  void SetAnticipo(double v) { ANTICIPO = v; }
  void SetAnticipoTotal(double v) { ANTICIPOTOTAL = v; }
  void SetFinalizado(bool v) { FINALIZADO = v; }
  void SetTotalIvaTasas(double v) { TOTALIVA_TASAS = v; }
  void SetTotalRecargoTasas(double v) { TOTALRECARGO_TASAS = v; }

  const LadoAlmacen& Lado;
  std::unique_ptr<TAlmacen> Almacen;
  std::unique_ptr<TVendedor> Vendedor;
  double TOTALIVA = 0, TOTALRECARGO = 0, IMPORTEDTO = 0;
  int NUMBULTOS = 1;
  double PORDTO = 0, PORTES = 0;
  std::string REFERENCIA;
  double SUBTOTAL = 0, TOTALBASE = 0;
  std::unique_ptr<TIva> IvaPortes;  // CODIVAPORTES
  double IVAPORTES = 0, RECPORTES = 0;
  TDateTime FECHAFAC;
  std::string OBSERVACIONES;
  double PORRETENCION = 0, IMPRETENCION = 0, TOTALTASAS = 0;
  double ANTICIPO = 0, ANTICIPOTOTAL = 0;
  bool FINALIZADO = false;
  double TOTALIVA_TASAS = 0, TOTALRECARGO_TASAS = 0;
  std::unique_ptr<TFormaPago> FormaPago;
  std::vector<std::unique_ptr<TLineaAlmacen>> Lineas;
  // What the documents made from each stored line had taken of it (served, ordered) when the copy
  // was loaded or last stored, by the number the line is stored under: what a store that drops
  // the line compares with its row (pedido_almacen::LineasTomadasAlDia). Not copied.
  std::map<int, std::pair<double, double>> TomadoGuardado;
  double BASE1 = 0, BASE2 = 0, BASE3 = 0, BASEEXENTA = 0;
  std::string CodigoVendedor;
  double IVA1 = 0, IVA2 = 0, IVA3 = 0;
  double RECARGO1 = 0, RECARGO2 = 0, RECARGO3 = 0;
  int SERIEFAC_ = 0;
  int NumeroFactura = 0;  // NUMEROFAC_ of an exit document, FACTURA_ of an entry document
  // The invoice that took the document and its due-date list (each due date made is listed
  // there too); set by the invoice, not owned.
  const TFacturaDocumento* Factura = nullptr;
  std::vector<TVencimiento*>* VencimientosFactura = nullptr;
  std::vector<std::unique_ptr<TVtoAnticipo>> Anticipos;           // paid on this document
  std::vector<std::unique_ptr<TVtoAnticipo>> AnticiposAplicados;  // of others, applied here
  // The record versions of each own advance's due date the copy knew, by its due date: the one it
  // was loaded at and each its stores held or wrote while the copy knew it (a store rolled back
  // afterwards leaves the earlier one standing too). What a store that leaves the advance out
  // holds it at (QuitarAnticiposParaGuardar). Not copied.
  std::map<int, std::vector<int64_t>> VersionesAnticipos;

 protected:
  // The steps of Assign every side shares: the warehouse, series, carriage VAT and seller, the
  // header figures and flags, the lines (copied and given to this document), the payment method
  // and the retention and levy totals. Each side copies its party and its own fields around it.
  void AssignComun(const TDocumentoAlmacen& o);
  // The side's advance kind: a new, empty customer or supplier advance.
  virtual std::unique_ptr<TVtoAnticipo> NuevoAnticipo() const = 0;
  // The code of the party (customer number as text, supplier code).
  virtual std::string CodigoParte() const = 0;

 private:
  // Deletes the own advance due dates; the rows deleted.
  int BorrarVencimientosAnticipo(db::Statement& statement);
  // Adds the versions each own advance the copy holds knows to VersionesAnticipos.
  void RecordarAnticipos();
  // Deletes the side's references made to this document and, with `tambienDesde`, those naming it
  // as the advance's origin, that meet `condicion` (SQL appended to both, or empty); the rows
  // deleted.
  int BorrarReferenciasVto(db::Statement& statement, const char* condicion, bool tambienDesde);
  // Whether the application names this document as the one the advance is applied to.
  bool AplicadoAEste(const TVtoAnticipo& aplicado) const;
};

class TSalidaAlmacen : public TDocumentoAlmacen {
 public:
  TSalidaAlmacen();
  ~TSalidaAlmacen() override;
  // A copy of another exit document: header, customer, lines (pointing here), payment method.
  // Not the terminal, advances, invoice data, attachments, e-mail and sync flags, signature.
  TSalidaAlmacen& Assign(const TSalidaAlmacen& o);
  int NumeroInicial() const override;
  std::unique_ptr<TVtoAnticipo> NuevoAnticipo() const override;
  std::string CodigoParte() const override;
  // 0 when no line has COMPRADO, then 1 when any has 1, then 2 when all have 2 (so 2 without
  // lines).
  int GetEstadoComprado() const;
  // Appends the receivable due dates of the total to `lista` (each with a copy of the
  // customer); how many were made. The query and the amount already covered are not used.
  int CalcVencimientos(std::vector<std::unique_ptr<TVencimientoCobro>>* lista, db::Query& query,
                       double cubierto);
  // Stores ENVIADO_EMAIL ("S"/"N"); rows affected.
  int UpdateEnviadoEmail(db::Statement& statement);
  void SetNomCli(const std::string& v) { NOMCLI = v; }
  void SetNumeroFac(int v) { NumeroFactura = v; }
  // "Albarán de Venta : 0001/0000012"
  std::string GetDescripcion() override;
  CondicionesDocumento Condiciones() const override;

  std::unique_ptr<TCliente> Cliente;
  std::string NOMCLI;
};

class TEntradaAlmacen : public TDocumentoAlmacen {
 public:
  TEntradaAlmacen();
  ~TEntradaAlmacen() override;
  // A copy of another entry document, as the exit twin's with the supplier and the special tax.
  TEntradaAlmacen& Assign(const TEntradaAlmacen& o);
  int NumeroInicial() const override;
  std::unique_ptr<TVtoAnticipo> NuevoAnticipo() const override;
  std::string CodigoParte() const override;
  // Appends the payable due dates of the total to `lista` (each with a copy of the supplier).
  int CalcVencimientos(std::vector<std::unique_ptr<TVencimientoPago>>* lista, db::Query& query,
                       double cubierto);
  void SetNomProveedor(const std::string& v) { NOMPROVEEDOR = v; }
  void SetFactura(int v) { NumeroFactura = v; }
  // "Albarán de Compra : 0001/0000012"
  std::string GetDescripcion() override;
  CondicionesDocumento Condiciones() const override;

  std::unique_ptr<TProveedor> Proveedor;
  std::string NOMPROVEEDOR;
  double PORIMPESPECIAL = 0, TOTALIMPESPECIAL = 0, IMPIVAIMPESPECIAL = 0, RECIMPESPECIAL = 0;
  std::unique_ptr<TIva> IvaImpEspecial;  // PORIVAIMPESPECIAL
};

// An empty document of the side and kind (8 quotation, 9 order, 10 delivery note) with its
// series code and number: the owner that stands for a stored document a line refers to. The
// exit side's three kinds are made as the quotation (TPresupuesto), the customer order
// (TPedidoCliente) and the sales delivery note (TAlbaranVenta), the entry side's as the purchase
// quotation (TPropuestaCompra), the purchase order (TPedidoCompra) and the purchase delivery note
// (TAlbaranCompra); they load themselves whole.
std::unique_ptr<TDocumentoAlmacen> CrearDocumentoAlmacen(const LadoAlmacen& lado, int tipo,
                                                         int serie, int numero);
