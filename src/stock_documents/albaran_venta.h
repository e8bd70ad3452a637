// The sales delivery note: a stock-exit document of kind 10 (header in SALIDAALMACEN, lines in
// LINEASALIDA) that carries, besides the exit document, the transport of the delivery (carrier,
// driver, plate, delivery person, shipping method and address), the customer's sub-account, the
// sale type and two of the customer's contacts. The customer order (kind 9) and the quotation
// (kind 8) are stored the same way and derive from it, so several steps branch on the kind.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits. Save and Update report their failures through the notifier and answer 0; the loaders
// let database errors reach the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stock_documents/documento_almacen.h"

namespace db {
class DataSet;
class Query;
class Statement;
}  // namespace db
class TContactoCliente;
class TDireccionEnvio;
class TFormaEnvio;
class TLineaAlmacen;
class TPosibleCliente;
class TSubcuenta;
class TTipoVenta;
class TVendedor;

// Source documents of a note (orders, quotations) as bare objects holding kind, series and
// number; the caller owns them.
using TListaDocumentosSalida = std::vector<std::unique_ptr<TSalidaAlmacen>>;

class TAlbaranVenta : public TSalidaAlmacen {
 public:
  // Kind 10, "Albarán Venta" / "ALBV", the owned transport, sub-account, sale-type and contact
  // objects created empty.
  TAlbaranVenta();
  ~TAlbaranVenta() override;

  // ---- stored form ----
  // Refuses a note with a loyalty-points movement; otherwise gives back what its lines served
  // of their source lines, then deletes its references (both ways), lines, own advances and
  // due-date references, reopens the repair orders delivered with it and deletes the header.
  // Moves no stock. The header rows deleted; errors reach the caller.
  int Delete(db::Statement& statement) override;
  // Rewrites a stored note (header, lines, advances, its invoice's collected state) after the
  // checks of Save; 0 and a message when refused. The new and modified flags are cleared only
  // once the note is stored.
  int Update(db::Statement& statement) override;
  // Inserts a new note (numbered when its number is 0) with its lines and advances after
  // checking series, payment method, customer and warehouse; 0 and a message when refused.
  int Save(db::Statement& statement) override;
  // The whole note (header with its look-ups, transport, lines) by kind, series and number; the
  // header rows found (0 or 1). The lines are loaded either way.
  int Select(db::Query& query) override;
  // Header totals and margin from the lines; writes nothing.
  void CalcTotales(db::Query& query) override;
  // Takes the lines out of stock once (STOCK off → on) / puts them back once (on → off), stores
  // the state and recomputes the customer's rebates for the lines. Nothing for a note not stored.
  void ActualizarStock(db::Statement& statement) override;
  void RevertirStock(db::Statement& statement) override;
  void Hook13() override {}
  // "Albarán de Venta : 0001/0000012"
  std::string GetDescripcion() override;

  // Copies the dataset's current row into the header; 0. Errors are reported and end the copy.
  virtual int SetDatos(db::DataSet& fila);
  // The plain header columns by key, without look-ups or lines; the rows found.
  virtual int LoadByKey(db::Query& query);
  // Reloads each source order of the list and stores its served state; rows of the last update.
  virtual int UpdateServido(db::Statement& statement, TListaDocumentosSalida& lista);
  // Appends the customer orders this note was served from; the rows read.
  virtual int LoadReferencias(db::Statement& statement, TListaDocumentosSalida& lista);
  // Rebuilds the lines from LINEASALIDA with their articles, breakdowns, offers and packs; the
  // rows read. The query is left closed, except for kind 9, where it stays open after its last
  // row.
  virtual int LoadLineas(db::Query& query);
  virtual int Reservado1() { return 0; }
  // Serves `cantidad` of a line of an order or quotation into this note (a note without lines
  // takes its header from the source and is stored first); 1 when served, else 0.
  virtual int ServirLinea(TLineaAlmacen* origen, db::Query& query, double cantidad);
  // Moves the stored note from (old series, old number) to its current series and number,
  // with every row that hangs from it, all or nothing; the header rows moved (0 when refused).
  virtual int UpdateNumeracion(db::Statement& statement, int serieAnterior, int numeroAnterior);
  // The four cascading discount amounts of a line from its price and quantity, unrounded.
  virtual void CalcDescuentosLinea(TLineaAlmacen& linea);
  virtual int Reservado2() { return 0; }
  virtual int Reservado3() { return 0; }
  // Deletes the note's references (made by it and made to it), then its lines.
  virtual int DeleteReferenciasYLineas(db::Statement& statement);

  // The prospective customer of an order or quotation; none on a delivery note.
  virtual TPosibleCliente* GetPosibleCliente() const { return nullptr; }

  // A delivery note keeps kind 10 whatever it is given.
  void SetTipo(int) { Tipo = tipo_documento::Albaran; }
  // The same for quotations.
  int LoadPresupuestos(db::Statement& statement, TListaDocumentosSalida& lista);
  // Whether the note's header row is stored.
  bool Exists(db::Query& query);
  // Stores STOCK and SINCRONIZADO; rows affected.
  int UpdateEstadoStock(db::Statement& statement);
  // Rebate steps of the stock operations.
  void AplicarRapeles(db::Statement& statement);
  void RevertirRapeles(db::Statement& statement);
  // Copies another note's lines (not served, not ordered, owned here) and its warehouse,
  // carriage, carriage VAT, contacts and sale type.
  void AssignLineas(const TAlbaranVenta& origen);

  void SetTransportista(const std::string& v) { TRANSPORTISTA = v; }
  void SetConductor(const std::string& v) { CONDUCTOR = v; }
  void SetMatricula(const std::string& v) { MATRICULA = v; }

  // ---- fields added to the exit document ----
  double PorMargen = 0;  // not stored
  double Margen = 0;     // not stored
  std::string TRANSPORTISTA;
  std::string CONDUCTOR;
  std::string MATRICULA;
  std::unique_ptr<TDireccionEnvio> DireccionEnvio;  // its customer is the note's
  std::unique_ptr<TFormaEnvio> FormaEnvio;
  std::unique_ptr<TSubcuenta> Subcuenta;
  std::unique_ptr<TTipoVenta> TipoVenta;
  std::unique_ptr<TVendedor> Repartidor;  // REPARTIDOR, NOMREPARTIDOR
  std::unique_ptr<TContactoCliente> ContactoCliente;  // NUMEROCONT_
  std::unique_ptr<TContactoCliente> Autorizado;       // AUTORIZADO_

 protected:
  // The message prefix of an operation for this kind ("Save - Albarán de Venta: \n\n"), or
  // empty when the kind shows none.
  virtual std::string PrefijoError(const std::string& operacion) const;
  void RegistrarRapeles(db::Statement& statement, bool aplicar);
  // Advances of Save and Update: the own advances' due dates replaced, or the applied ones'
  // references written.
  void GuardarAnticipos(db::Statement& statement);
  // Reports a failure of Save or Update by kind (the advance rule's text alone).
  void InformarError(const std::string& operacion, const std::string& texto);

};
