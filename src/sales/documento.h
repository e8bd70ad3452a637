// A commercial document of the business: ticket, till invoice, sales or purchase invoice,
// delivery note, order, quotation or stock note. It holds what every document shares (kind,
// series and number, date, state flags, totals, loyalty card, signature, TicketBAI record) and
// the steps every document stores, loads and recomputes itself through.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "sales/version_guardada.h"

namespace db {
class DataSet;
class Transaction;
class Query;
class Statement;
}  // namespace db
class Picture;
class TConjuntoFicherosDocumento;
class TContactoCliente;
class TSerie;
class TTarjetaFidelizacion;
class TTicketBai;

// The kind codes every document writes to its kind column.
namespace tipo_documento {
constexpr int Base = 0;
constexpr int Presupuesto = 8;
constexpr int Pedido = 9;
constexpr int Albaran = 10;
constexpr int Factura = 11;
constexpr int FacturaTPV = 12;
constexpr int Ticket = 13;
constexpr int FacturaRectificativa = 29;
}  // namespace tipo_documento

// What one line brings to the loyalty points of its document: the codes a point rule is looked
// up by and the amount of sale it stands for.
struct TVentaPuntos {
  std::string Articulo;
  std::string SubFamilia;
  std::string Marca;
  double Importe = 0;
};

// The invoice table whose TicketBAI id a document updates, and the column of its series.
struct TTablaTicketBai {
  const char* Tabla;         // "FACTURA", "FACTURACOMPRA"
  const char* ColumnaSerie;  // "SERIE_", "SERIEFAC_"
  static const TTablaTicketBai FacturaVenta;
  static const TTablaTicketBai FacturaCompra;
};

class TDocumento {
 public:
  // Fired with a null sender: OnAntesCalcTotales when a document starts recomputing its totals,
  // OnCambio when it ends, and after stock moves and some stores.
  using Notificacion = std::function<void(void* sender)>;

  TDocumento();
  virtual ~TDocumento();
  TDocumento(const TDocumento&) = delete;
  TDocumento& operator=(const TDocumento&) = delete;

  // ---- stored form, given by each kind of document ----
  // Each runs on the caller's statement or query in the caller's transaction; errors reach the
  // caller.
  virtual int Delete(db::Statement& statement) = 0;
  virtual int Update(db::Statement& statement) = 0;
  virtual int Save(db::Statement& statement) = 0;
  // Loads the document whose series and number are set.
  virtual int Select(db::Query& query) = 0;
  // Frees every line and empties the list.
  virtual int ClearLineas() = 0;
  // Line amounts and header totals; nothing in the base.
  virtual void CalcTotales(db::Query& query);
  // The lines into and out of warehouse stock; nothing in the base.
  virtual void ActualizarStock(db::Statement& statement);
  virtual void RevertirStock(db::Statement& statement);
  // Recomputes the totals (on a query of the statement's transaction), then inserts the
  // document when it is new, else updates it.
  virtual void SaveOrUpdate(db::Statement& statement);
  // Writes the stored document's validated flag; nothing in the base (0).
  virtual int Validar(db::Statement& statement);
  virtual void Hook11() {}
  virtual void Hook12() {}
  virtual void Hook13() = 0;
  virtual void Hook14() {}
  // Drops the signature picture and its date.
  virtual void ClearFirma();
  // Adds to MovPuntos the points that the sale earns on the card under its type's rules; never
  // resets them first. Always 0. A card without a type, or a type whose amount per points is not
  // above 0, earns nothing. Errors of the rule look-up reach the caller.
  virtual int CalcPuntosFidelizacion(db::Query& query, TTarjetaFidelizacion& tarjeta);
  // Writes TicketBaiId into the stored invoice; rows affected. A document without an invoice
  // table answers 0 and leaves the statement alone.
  virtual int UpdateTicketBaiId(db::Statement& statement);
  // ---- the stored version the copy stands for ----
  // The header row the document is stored in; false for a kind without one, or a document not
  // numbered yet (nothing to compare).
  virtual bool FilaGuardada(TFilaDocumento& fila) const;
  // Before loading the stored document: the copy stands for the header row's version as it is.
  void CargarVersion(db::Transaction& transaction);
  // Before a store, or a line served or ordered into the copy: true when the copy is not older
  // than what is stored (a copy that knows no stored version, new or never loaded, has nothing to
  // compare), the header row then locked until the transaction ends and every other copy older
  // than it. Otherwise (also when another connection's store holds the row past the lock wait)
  // the user is warned through the notifier that the document (`nombrado`, when the copy is part
  // of another one the user works on) changed since it was loaded, and false: the caller writes
  // nothing.
  bool VersionAlDia(db::Transaction& transaction, TDocumento* nombrado = nullptr);
  // The same check and lock, without the warning: for a door that tells other refusals first and
  // the stale copy's last.
  bool AlDia(db::Transaction& transaction);
  // The same check, without the header's lock, for the copy of the source document a line is
  // served, received, ordered or bought from: other connections may serve from it at the same
  // moment, and the served or ordered quantity goes onto the source line as a relative update.
  // REQUIRES: the caller holds the source lines it takes from (their rows' locks, as
  // pedido_almacen::LeerLineaTomada takes them): a rewrite of the source holds those rows until it
  // commits, so compared after them the check sees a rewrite committed while they were waited for,
  // and what the caller then reads of the rows is what that version stored.
  bool VersionVigente(db::Transaction& transaction);
  // After a store of the copy has written everything: the copy stands for what it stored, so that
  // storing it again is not stale.
  void VersionPropia(db::Transaction& transaction);

  // Caption of the document ("Factura de Venta : 0001/0000012" and the like).
  virtual std::string GetDescripcion() = 0;
  // Reads the signature picture and date from the named columns of the row when it has them,
  // so that a loaded signature is written back unchanged.
  virtual void LoadFirma(db::DataSet& fila, const std::string& columnaFirma,
                         const std::string& columnaFecha);
  // Binds the signature picture (a blob, NULL without one) and its date (NULL unless its whole
  // day part is above 0) to the named parameters.
  virtual void SetFirmaParams(db::Statement& statement, const std::string& paramFirma,
                              const std::string& paramFecha);

  // ---- accessors ----
  int GetTipo() const { return Tipo; }
  void SetTipo(int v) { Tipo = v; }
  int GetNumero() const { return Numero; }
  void SetNumero(int v) { Numero = v; }
  TDateTime GetFecha() const { return Fecha; }
  void SetFecha(TDateTime v) { Fecha = v; }
  bool GetNuevo() const { return Nuevo; }
  void SetNuevo(bool v) { Nuevo = v; }
  bool GetModificado() const { return Modificado; }
  void SetModificado(bool v) { Modificado = v; }
  bool GetActualizaStock() const { return ActualizaStock; }
  void SetActualizaStock(bool v) { ActualizaStock = v; }
  bool GetStock() const { return Stock; }
  void SetStock(bool v) { Stock = v; }
  void SetDocumentoAlmacen(bool v) { DocumentoAlmacen = v; }
  bool GetFacturado() const { return Facturado; }
  void SetFacturado(bool v) { Facturado = v; }
  bool GetEFacturado() const { return EFacturado; }
  void SetEFacturado(bool v) { EFacturado = v; }
  bool GetCobrado() const { return Cobrado; }
  void SetCobrado(bool v) { Cobrado = v; }
  void SetEsFacturaTicket(bool v) { EsFacturaTicket = v; }
  bool GetValidado() const { return Validado; }
  void SetValidado(bool v) { Validado = v; }
  bool GetEsPedido() const { return EsPedido; }
  void SetEsPedido(bool v) { EsPedido = v; }
  int GetServido() const { return Servido; }
  void SetServido(int v) { Servido = v; }
  void SetNumLineas(int v) { NumLineas = v; }
  double GetPorRecFinanciero() const { return PorRecFinanciero; }
  void SetPorRecFinanciero(double v) { PorRecFinanciero = v; }
  double GetImporteRecFinanciero() const { return ImporteRecFinanciero; }
  void SetImporteRecFinanciero(double v) { ImporteRecFinanciero = v; }
  void SetImporteTotal(double v) { ImporteTotal = v; }
  bool GetEsPresupuesto() const { return EsPresupuesto; }
  void SetEsPresupuesto(bool v) { EsPresupuesto = v; }
  int GetPedido() const { return Pedido; }
  void SetPedido(int v) { Pedido = v; }
  bool GetSincronizado() const { return Sincronizado; }
  void SetSincronizado(bool v) { Sincronizado = v; }
  bool GetEFacEnviada() const { return EFacEnviada; }
  void SetEFacEnviada(bool v) { EFacEnviada = v; }
  bool GetEnviadoEmail() const { return EnviadoEmail; }
  void SetEnviadoEmail(bool v) { EnviadoEmail = v; }
  std::string GetIdTerminal() const { return IdTerminal; }
  void SetIdTerminal(const std::string& v) { IdTerminal = v; }
  int GetMovPuntos() const { return MovPuntos; }
  void SetMovPuntos(int v) { MovPuntos = v; }
  std::string GetNumeroTarjeta() const { return NumeroTarjeta; }
  void SetNumeroTarjeta(const std::string& v) { NumeroTarjeta = v; }

  Notificacion OnCambio;
  Notificacion OnAntesCalcTotales;
  int Tipo = tipo_documento::Base;
  std::unique_ptr<TSerie> Serie;  // its code and Numero name the document
  int Numero = 0;
  TDateTime Fecha;
  bool Stock = false;         // STOCK: the lines have been applied to stock
  bool EFacturado = false;    // EFACTURADO
  bool Cobrado = true;        // COBRADO / PAGADO
  int NumLineas = 0;          // NUMLINEAS; also the row counter of the line inserts
  double PorRecFinanciero = 0;
  double ImporteRecFinanciero = 0;
  double ImporteTotal = 0;    // IMPORTETOTAL
  bool Sincronizado = false;  // SINCRONIZADO
  bool EFacEnviada = false;   // EFAC_ENVIADA
  std::string IdTerminal;     // ID_TERMINAL
  int FDirecta = 0;           // FDIRECTA: 1 on the invoice a direct invoice stores
  int MovPuntos = 0;          // TFIDE_MOV_PUNTOS
  std::string NumeroTarjeta;  // TFIDE_NUMERO_
  TContactoCliente* Contacto = nullptr;       // made and freed by the sales invoice
  std::unique_ptr<TTicketBai> TicketBai;      // loaded when TicketBaiId is 1 or more
  std::unique_ptr<TConjuntoFicherosDocumento> Ficheros;  // stock notes only
  std::string NombreClase = "TDocumento";
  std::string NombreDisplay;  // "Albarán Venta", "Factura Venta" ...
  std::string CodigoEntidad;  // "ALBV", "FACTV" ...
  std::string CID;
  TDateTime FechaFirma;       // FV_FECHAFIRMA
  std::unique_ptr<Picture> Firma;  // FV_FIRMA
  int TicketBaiId = 0;        // TICKETBAI_ID
  bool Nuevo = true;          // not stored yet: SaveOrUpdate inserts it
  bool Modificado = false;
  bool ActualizaStock = false;
  bool DocumentoAlmacen = false;
  bool Facturado = false;     // FACTURADO
  bool EsFacturaTicket = false;
  bool Validado = false;      // VALIDADO
  bool EsPedido = false;
  int Servido = 0;            // SERVIDO of orders: 0 not served, 2 partly
  bool EsPresupuesto = false;
  int Pedido = 0;             // PEDIDO of quotations
  bool EnviadoEmail = false;  // ENVIADO_EMAIL
  TVersionGuardada Version;   // the stored version the copy stands for

 protected:
  // The invoice table that UpdateTicketBaiId writes; none in the base. The sales and purchase
  // invoices (direct ones too) answer theirs.
  virtual const TTablaTicketBai* TablaTicketBai() const { return nullptr; }
  // The lines whose sale earns loyalty points and the moment their point rules are looked up
  // at; false for a document that earns none.
  virtual bool VentasPuntos(std::vector<TVentaPuntos>& ventas, TDateTime& momento);
  // An invoice's TICKETBAI_ID when the row has it, and its TicketBAI record loaded through `aux`
  // when the id is 1 or more (none otherwise, or when the record cannot be read).
  void LeerTicketBai(db::DataSet& fila, db::Query& aux);
  // Fires a notification when it is assigned.
  static void Notificar(const Notificacion& n) {
    if (n) n(nullptr);
  }
};
