// The till ticket: one sale at a till with its header, its sale lines and its payments. The same
// object is the working copy a device builds, the open ticket parked at a table, the reserved
// ticket, the print copy and the final ticket written when it is collected.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/variant.h"
#include "sales/documento_venta.h"
#include "sales/lectura_lineas_venta.h"

class TVencimientoTPV;

class TTicket : public TDocumentoVenta {
 public:
  TTicket();
  ~TTicket() override;

  // ---- bounds of every stored form ----
  // Throws ETicketNoValido naming the first line or total out of bounds: a quantity, price or
  // amount that is not finite or beyond what a till totals exactly to the cent, or a discount
  // percentage outside 0..100, or one that the line's discount per unit does not give (within a
  // cent), or a discount per unit above the price or of the other sign. Every store of the
  // ticket (final, parked, reserved, print copy) checks it before it writes anything.
  void ComprobarLimites() const;
  // An amount (of a line, the ticket or a payment) within those bounds.
  static bool ImporteValido(double importe);
  // Throws ETicketNoValido when the ticket names what is not on file (on `query`): its till,
  // seller, warehouse, a line's seller or VAT rate (a line without a VAT code takes none), or
  // when its diners are below 0 or above any room's. Each distinct code is looked up once. Every
  // collection checks it before it writes anything, and so does every park a device asks for
  // (through the call's guard, TGuardaAparcado::AntesDeAparcar): a table holds only what its
  // collection will take.
  void ComprobarCodigos(db::Query& query) const;

  // ---- stored form of a final ticket (TICKET, LINEAVENTA, TICKET_FP, due date) ----
  // Database errors of all of these reach the caller, which owns the transaction.

  // Deletes the lines with their property values, the payment rows, the due dates, then the
  // TICKET row; rows deleted from TICKET.
  int Delete(db::Statement& statement) override;
  // Rewrites the header, then replaces lines, payment rows and due date; rows updated.
  int Update(db::Statement& statement) override;
  // InsertTicket, removing the parked form first.
  int Save(db::Statement& statement) override;
  // Loads the ticket named by its number and its till's series, with lines, due date, TicketBAI
  // record and payments; the number of TICKET rows found. A row that cannot be read whole throws
  // (the ticket is then not to be used).
  int Select(db::Query& query) override;
  // Frees every line and empties the list; the number of entries visited.
  int ClearLineas() override;
  // Header totals from the lines' own amounts; fires OnAntesCalcTotales, then OnCambio.
  void CalcTotales(db::Query& query) override;
  // Takes out of (puts back into) the till's warehouse what the lines sold, then records (takes
  // back) the customer's rebates; fires OnCambio.
  void ActualizarStock(db::Statement& statement) override;
  void RevertirStock(db::Statement& statement) override;
  int Validar(db::Statement& statement) override;
  void Hook13() override {}
  int UpdateTicketBaiId(db::Statement& statement) override;
  std::string GetDescripcion() override { return {}; }
  // Fills the ticket from a TICKET row and loads its lines, due date and TicketBAI record.
  // Errors reach the caller.
  void SetDatos(db::DataSet& fila) override;
  bool Exists(db::Query& query) override;
  // Back to a fresh ticket, keeping what a device sends once per ticket (GUID, reference,
  // kitchen-order number, parked till, rectified ticket, card-terminal texts, terminal id,
  // loyalty data, TicketBAI id).
  void Clear() override;
  // Rebuilds the line list from the LINEAVENTA rows; the number of rows read.
  int LoadLineas(db::Query& query) override;
  // Deletes the stored lines and their property values; rows deleted from LINEAVENTA.
  int DeleteLineas(db::Statement& statement) override;

  // ---- final numbering (the collection serialises it per series) ----
  // The first number from 1 that no ticket of the series holds; it becomes the ticket number.
  Variant GetPrimerNumeroLibre(db::Query& query);
  // The highest ticket number of the series at the till; 0 when none.
  int GetUltimoNumero(db::Query& query);
  // Single-column updates of the stored ticket; rows updated.
  int UpdateImpreso(db::Statement& statement);
  int UpdateContado(db::Statement& statement);
  int UpdateCambio(db::Statement& statement);
  int UpdateEnviadoEmail(db::Statement& statement);
  // What became of the final ticket `numero` of series `serie`: not stored; the table's bill that
  // no collection has paid yet; or a sale (a collection stored it, whatever its amounts). The one
  // rule of the sale reader (venta::LeerFinal, tickets/vendido.h). Reads on `query`.
  enum class EstadoFinal { NoGuardado, SinCobrar, Cobrado };
  static EstadoFinal EstadoTicketFinal(db::Query& query, int numero, int serie);
  // Writes the TICKET row and everything hanging from it; with `borrarAparcado` the parked form
  // is removed first. Leaves the ticket neither new nor modified; rows inserted into TICKET.
  int InsertTicket(db::Statement& statement, bool borrarAparcado);
  // Writes every line into LINEAVENTA, numbering the rows from 0; each line keeps the number the
  // device's copy gave it when the copy's numbers are the lines' own (NumeracionPropia).
  void InsertLineas(db::Statement& statement);

  // ---- parked tickets ----
  // Inserts the ticket as a new parked ticket, or, when it is parked already, rewrites its row
  // and lines, once the call's guard let it replace the stored ticket
  // (TGuardaAparcado::ComprobarReemplazo), its lines first taking the sent marks of the stored
  // ones and the lines paid whole (JuzgarCopia).
  void Aparcar(db::Statement& statement, db::Query& query);
  int InsertAparcado(db::Statement& statement);
  virtual int UpdateAparcado(db::Statement& statement);
  // `porAparcado`: the parked number and series name the row; else the ticket number and series.
  virtual int DeleteAparcado(db::Statement& statement, bool porAparcado);
  virtual int SelectAparcado(db::Query& query);
  virtual int GetIdAparcado(db::Query& query);
  void SetDatosAparcado(db::DataSet& fila);
  int LoadLineasAparcado(db::Query& query);
  void InsertLineasAparcado(db::Statement& statement);
  int DeleteLineasAparcado(db::Statement& statement, bool porAparcado);
  int ValidarAparcado(db::Statement& statement, bool porAparcado);
  bool ExisteTicketDef(db::Statement& statement);

  // ---- merging and duplicate GUIDs ----
  void AgruparTicket(db::Query& query, db::Statement& statement, int numeroOrigen, int cajaOrigen,
                     int serieOrigen);
  bool ExisteGUIDAparcado(db::Statement& statement);
  virtual int SelectAparcadoPorGUID(db::Query& query);
  // The parked number, series and till of the parked ticket SelectAparcadoPorGUID would load,
  // read from its header alone; false, changing nothing, when no parked ticket has the GUID.
  bool IdentidadAparcadoPorGUID(db::Query& query);

  // ---- print copies ----
  int GetSiguienteNumeroTemp(db::Query& query, db::Statement& statement);
  int InsertTemp(db::Statement& statement);
  int InsertLineasTemp(db::Statement& statement);

  // ---- reserved tickets (named by the ticket number alone) ----
  // Database errors of all of these reach the caller, which owns the transaction.

  // The first number from 1 that no reserved ticket holds; it becomes the ticket number.
  virtual int GetNumeroReservado(db::Query& query);
  // Loads the reserved ticket of the ticket number, header and lines; the header rows found (0
  // leaves the ticket as it was). A row that cannot be read whole throws.
  virtual int SelectReservado(db::Query& query);
  // Deletes the lines with their property values, then the header; header rows deleted.
  virtual int DeleteReservado(db::Statement& statement);
  // Rewrites the header (all but number and terminal), then replaces the lines; header rows
  // updated. Without a header row nothing is written and db::Error is thrown.
  virtual int UpdateReservado(db::Statement& statement);
  // Fills the ticket from a TICKET_RESERVADO row of a query or statement and loads its lines.
  void SetDatosReservado(db::DataSet& fila);
  // Rebuilds the line list from the LINEAVENTA_RESERVADO rows; the number of rows read.
  int LoadLineasReservado(db::Query& query);
  // Writes every line, its NUM_LIN_ART its position, its rows numbered on from the line counter
  // as it stands; the lines written.
  int InsertLineasReservado(db::Statement& statement);
  // Deletes the stored lines and their property values; rows deleted from LINEAVENTA_RESERVADO.
  int DeleteLineasReservado(db::Statement& statement);

  // ---- totals ----
  // Line amounts from price, quantity, discount and taxes, then the header totals; no
  // notification. `preciosConIva`: prices include VAT; `recargoIncluido`: they include the
  // equivalence surcharge too; `reaplicarOfertas`: a new or changed ticket has its offers taken
  // off and applied again first.
  virtual void CalcImportesLineas(bool preciosConIva, bool recargoIncluido, bool reaplicarOfertas,
                                  db::Query& query);
  // The line amounts and header totals of CalcImportesLineas alone: no offers, and the hotel
  // charge, bonus and amount to pay are left as they are.
  void CalcImportesYTotales(bool preciosConIva, bool recargoIncluido);
  // The header totals of an empty ticket; fires OnCambio.
  virtual void ResetTotales();

  // ---- offers and rebates ----
  // Takes the offer, its discount and its price off every line that has one (or the
  // offer-applied flag) and recomputes it; the lines treated. Split lines stay split.
  int QuitarOfertas();
  // Applies the catalogue's offers valid at the shift's day and the time of day last sent to the
  // lines free for them (no offer, no discount, no redeemed points), the first offer that changes
  // a line being the one it keeps; an X-for-Y offer may split lines. Errors reach the caller.
  void AplicarOfertas(db::Query& query);
  // For each line covered by an agreement of the customer on the ticket's day (the lowest code
  // where several do): the agreement is recounted and the line records
  // its code and its own share in memory and in its stored LINEAVENTA row. Errors of the
  // look-ups reach the caller; an agreement that cannot be recounted keeps its stored figures.
  void ActualizarRapeles(db::Statement& statement);
  // The same look-up and recount; each covered line's record goes back to 0.
  void RevertirRapeles(db::Statement& statement);

  // ---- payments and due dates ----
  void CrearVencimiento(double importe);
  int LoadVencimiento(db::Query& query);
  int InsertVencimiento(db::Statement& statement);
  void DeleteVencimientos(db::Statement& statement);
  int LoadFormasPago(db::Query& query);
  int InsertFormasPago(db::Statement& statement);
  void DeleteFormasPago(db::Statement& statement);

  // ---- kitchen orders ----
  // The kitchen monitors of each entry of the line list that has something to send (empty for
  // the others), read before the send writes anything: a send that parks a new ticket holds its
  // series row from the park to the commit, and only writes while it does.
  using MonitoresComanda = std::vector<std::vector<std::string>>;
  MonitoresComanda LeerMonitoresComanda(db::Query& query);
  // Writes the kitchen-monitor rows of what is still to send and marks it as sent in the lines;
  // without `monitores` they are read first. REQUIRES `monitores` read from this line list, unchanged since.
  int EnviarComanda(db::Statement& statement, db::Query& query);
  int EnviarComanda(db::Statement& statement, db::Query& query, const MonitoresComanda& monitores);
  virtual int MarcarComandaImpresa(db::Statement& statement);
  // What the kitchen already has of this ticket's lines, as `guardado` (its parked copy, read
  // back) records it: each line that is a stored line (`enCopia`, for each stored line the copy's
  // line under its number: tickets/lineas_por_numero.h) takes the units sent and the sent marks
  // (its set-menu dishes' too) of that line, when those say more. A line the table does not hold
  // (no number, or one no stored line carries: deleted and added again on the device) is a new
  // dish and keeps its own marks.
  void TomarEnviado(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia);
  // The waiter who stored line `linea` of this ticket: the line's seller, or the ticket's when the
  // line names none.
  std::string VendedorDeLinea(const TLineaVenta& linea) const;
  // The refusal of a device's copy that lacks or lowers a line stored on its table since it was
  // made: the waiter takes the table back and works on it as it is now.
  static constexpr const char* kMesaCambiada = "la mesa ha cambiado: recupérela de nuevo";
  // Whether `copia`, the line a copy has for the stored line `guardada`, keeps it whole: it is
  // there and its quantity is not nearer 0 than the stored one; a stored line at 0 is kept by
  // any copy, with it or without it.
  static bool ConservaLinea(const TLineaVenta& guardada, const TLineaVenta* copia);
  // Whether `copia`, the line a copy has for the stored line `guardada`, keeps its price: what a
  // unit of it charges (its price less its discount per unit) is not lower than stored, to the half cent.
  static bool ConservaPrecio(const TLineaVenta& guardada, const TLineaVenta& copia);
  // This ticket, a device's copy of the parked ticket `guardado` (as stored), keeps the sellers
  // stored: the table's, and each stored line's on the copy's line that is that line (`enCopia`,
  // its lines paired by number: tickets/lineas_por_numero.h), wherever `puedeCambiar` (asked with
  // the stored waiter) says the call may not change it. A line the copy adds keeps its own seller.
  void ConservarVendedores(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia,
                           const std::function<bool(const std::string&)>& puedeCambiar);
  int GetNumPendientesOrden();
  int GetNumEnComanda();
  int DesglosarMenu(TLineaVenta& lineaMenu, db::Query& query, int cantidad);

  // ---- lines ----
  // The entry at `index` (possibly empty). REQUIRES 0 <= index < the list's size.
  TLineaVenta* GetLinea(int index) const;
  // The non-empty entries: the value stored as NUMLINEAS.
  int GetNumLineas() const;
  TListaLineas& GetListaLineas() { return lineas_; }
  const TListaLineas& GetListaLineas() const { return lineas_; }
  TConjuntoImportesFP& GetImportesFP() { return *importesFP_; }

  // ---- own members ----
  int GetNumeroTemp() const { return NumeroTemp; }
  void SetNumeroTemp(int v) { NumeroTemp = v; }
  void SetFechaApertura(TDateTime v) { FechaApertura = v; }
  void SetImportePosarin(float v) { ImportePosarin = v; }
  void SetHabitacionPosarin(const std::string& v) { HabitacionPosarin = v; }
  void SetImpreso(bool v) { Impreso = v; }
  void SetImpresoBorrador(bool v) { ImpresoBorrador = v; }
  void SetAparcado(bool v) { Aparcado = v; }
  void SetNumComanda(int v) { NumComanda = v; }
  void SetTicketDef(int v) { TicketDef = v; }
  void SetSerieDef(int v) { SerieDef = v; }
  void SetNumeroAparcado(int v) { NumeroAparcado = v; }
  void SetSerieAparcado(int v) { SerieAparcado = v; }
  void SetCajaAparcado(int v) { CajaAparcado = v; }
  bool GetValidadoAparcado() const { return ValidadoAparcado; }
  void SetValidadoAparcado(bool v) { ValidadoAparcado = v; }
  // Raised to `v` when it is greater; 0 resets it; a smaller value leaves it.
  void SetMaxOrdenEnviado(int v) {
    if (v == 0 || v > MaxOrdenEnviado) MaxOrdenEnviado = v;
  }
  void SetReferencia(const std::string& v) { Referencia = v; }
  void SetHoraImpCuenta(TDateTime v) { HoraImpCuenta = v; }
  void SetEliminarComandaCerrarVenta(bool v) { EliminarComandaCerrarVenta = v; }
  void SetHoraEnvOrden(TDateTime v) { HoraEnvOrden = v; }
  void SetEstadoPrep(const std::string& v) { EstadoPrep = v; }
  void SetGUID(const std::string& v) { GUID = v; }

  int NumeroTemp = 0;             // TICKET_ of TICKET_TEMP
  TDateTime FechaApertura;        // FECHAAPERTURA
  float ImportePosarin = 0;       // POSARIN: charged to a hotel room
  std::string HabitacionPosarin;  // HABITACION_POSARIN
  bool Impreso = true;            // IMPRESO
  bool ImpresoBorrador = false;   // IMPRESOBORRADOR of the parked ticket: the bill was printed
  bool Aparcado = false;          // has a parked row: parking updates it
  int NumComanda = 0;             // NUMCOMANDA
  std::string Referencia;         // REFERENCIA
  TDateTime HoraImpCuenta;        // HORAIMPCUENTA
  bool EliminarComandaCerrarVenta = false;  // removing the parked ticket removes its orders
  TDateTime HoraEnvOrden;         // HORAENVORDEN of the parked ticket
  std::string EstadoPrep = "0";   // highest preparation state of its kitchen-order lines
  std::string GUID;               // ID
  std::string TpvpcCecabank;      // TPVPC_CECABANK
  std::string TpvpcRedsys;        // TPVPC_REDSYS
  std::unique_ptr<TVencimientoTPV> Vencimiento;  // what is left on the customer's account
  int TicketDef = 0;              // TICKET_DEF of the parked ticket
  int SerieDef = 0;               // SERIE_DEF of the parked ticket
  int NumeroAparcado = 0;         // TICKET_ of TICKET_APARCADO; the id of its kitchen orders
  int SerieAparcado = 0;          // SERIE_ of TICKET_APARCADO
  int CajaAparcado = 0;           // CAJA_ of TICKET_APARCADO
  int MaxOrdenEnviado = 0;        // MAXORDENVIADO of the parked ticket
  int NumeroTicketRect = 0;       // NUMERO_TICKET_RECT
  int SerieTicketRect = 0;        // SERIE_TICKET_RECT
  bool ValidadoAparcado = false;  // VALIDADO of the parked ticket
  int BloqueCliBono = 0;          // block of the customer-bono ids a sale takes
  int Delegacion = -1;            // delegation of those ids

 protected:
  // The stored forms whose line rows the shared reader reads back.
  using FormaLineas = FormaLineasVenta;
  // Builds lines from the open query of a stored line table (its rows ordered by line), appending
  // them to the list; the query's record count. The final form reads no kitchen state and reads
  // bar code, rebate and redeemed points; the others read the kitchen state. Errors reach the
  // caller; the lines read until then stay in the list.
  int LeerLineas(db::Query& query, FormaLineas forma);
  // Writes every line into the named line table, its NUM_LIN_ART its position in the list (with
  // `numerosPropios`, the line's own number when the list's are NumeracionPropia), the rows
  // numbered on from the line counter as it stands; the lines written.
  int EscribirLineas(db::Statement& statement, const char* tabla, bool numerosPropios = false);
  // Reloads the parked ticket named by the ticket key, or by the GUID with `porGUID`.
  int CargarAparcado(db::Query& query, bool porGUID);
  // The stock walk of ActualizarStock (`signo` 1) and RevertirStock (-1).
  void MoverStock(db::Statement& statement, double signo);

 private:
  TListaLineas lineas_;
  std::unique_ptr<TConjuntoImportesFP> importesFP_;
};
