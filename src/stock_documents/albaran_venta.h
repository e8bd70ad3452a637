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

#include "stock_documents/albaran_almacen.h"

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
using TListaDocumentosSalida = TAlbaranAlmacen<TSalidaAlmacen>::Lista;

class TAlbaranVenta : public TAlbaranAlmacen<TSalidaAlmacen> {
 public:
  // Kind 10, "Albarán Venta" / "ALBV", the owned transport, sub-account, sale-type and contact
  // objects created empty.
  TAlbaranVenta();
  ~TAlbaranVenta() override;

  // ---- stored form (Save and Update: the note's of either side) ----
  // Header totals and margin from the lines; writes nothing.
  void CalcTotales(db::Query& query) override;

  // Rebuilds the lines from LINEASALIDA with their articles, breakdowns, offers and packs.
  int LoadLineas(db::Query& query) override;
  // Serves `cantidad` of a line of an order or quotation into this note (a note without lines
  // takes its header from the source and is stored first); 1 when served, else 0. A copy of the
  // source, or of this note, older than what is stored serves nothing: the user is warned
  // (TDocumento::VersionAlDia) and the answer is 0; so does a source line gone since (its document
  // deleted, read under the line's lock once a delete at that moment is done).
  virtual int ServirLinea(TLineaAlmacen* origen, db::Query& query, double cantidad);

  // The prospective customer of an order or quotation; none on a delivery note.
  virtual TPosibleCliente* GetPosibleCliente() const { return nullptr; }

  // The quotations this note was made from, as LoadReferencias the orders.
  int LoadPresupuestos(db::Statement& statement, TListaDocumentosSalida& lista);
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
  std::unique_ptr<TSubcuenta> Subcuenta;
  std::unique_ptr<TTipoVenta> TipoVenta;
  std::unique_ptr<TVendedor> Repartidor;  // REPARTIDOR, NOMREPARTIDOR
  std::unique_ptr<TContactoCliente> ContactoCliente;  // NUMEROCONT_
  std::unique_ptr<TContactoCliente> Autorizado;       // AUTORIZADO_

 protected:
  void LeerDatos(db::DataSet& fila, db::Query& busqueda) override;
  void LeerClave(db::DataSet& fila) override;
  const char* NombreNota() const override { return "Albarán de Venta"; }
  std::string PrefijoError(const std::string& operacion) const override;
  // Repair orders delivered with the note move with it.
  std::vector<nota_almacen::TablaDocumento> TablasPropias() const override;
  bool GuardaSincronizado() const override { return true; }
  // The header row's sub-account and its car; the shipping address, sale type and sub-account
  // read from it around SetDatos.
  void UnionesCabecera(std::vector<nota_almacen::ParteSelect>& partes, std::vector<std::string>& uniones) const override;
  void LeerCabecera(db::Query& query) override;
  // A note with a loyalty-points movement may not go; the repair orders delivered with one are
  // reopened when it goes.
  void ComprobarBorrado() override;
  void AntesDeBorrarCabecera(db::Statement& statement) override;
  // The customer's rebates follow the stock state of the lines.
  void DespuesDeMoverStock(db::Statement& statement, bool aplicado) override;
  void RegistrarRapeles(db::Statement& statement, bool aplicar);
  // Save and Update: the transport, shipping, contacts, sale type, loyalty card and customer's
  // copy of the header row (not synchronised once rewritten); a customer that exists, or for an
  // order or quotation a customer or prospect that exist.
  std::vector<nota_almacen::Columna> FilaCabecera(bool alta) const override;
  void ValidarParte(db::Query& query, bool validar) override;
  // A note that leaves the customer's points balance below nothing is rewritten only when the
  // user confirms; otherwise it is read back as stored and "Edición cancelada" is shown.
  bool PuedeActualizar(db::Statement& statement) override;
  // An invoiced note's invoice is collected once all its notes are.
  void DespuesDeActualizar(db::Statement& statement) override;

};
