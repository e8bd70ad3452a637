// A customer order: goods a customer (or a prospect not yet registered) has asked for, to be
// served by delivery notes and, where the warehouse lacks them, bought through purchase orders.
// It is stored like a delivery note (kind 9 in SALIDAALMACEN and LINEASALIDA) but moves no stock;
// it keeps its expected and actual delivery dates, how far it is served and bought, its state and
// the prospect it is made out to. Orders are filled from sales quotations.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/pedido_almacen.h"

class TPosibleCliente;
class TPresupuesto;

class TPedidoCliente : public TPedidoAlmacen<TAlbaranVenta> {
 public:
  // Kind 9, "Pedido Cliente" / "PEDV", no stock flags, an empty prospect.
  TPedidoCliente();
  ~TPedidoCliente() override;

  // ---- stored form (Update, Delete, DeleteReferenciasYLineas: the order's of either side) ----
  // Inserts a new order (numbered from the series' order counter when its number is 0) as the
  // delivery note does, then stores its served and purchased states, delivery dates, state,
  // prospect and finished flag, and rewrites its advances. An advance above the total is refused
  // with a message. The rows of the order's own update; 0 when refused or failed, the object
  // then staying new.
  int Save(db::Statement& statement) override;

  void Hook11() override {}
  void Hook12() override {}
  void Hook13() override {}

  // ---- loading (SetDatos, LoadByKey: the order's of either side) ----
  // The note's lines, then the purchased state from them; the rows read. The query is closed.
  int LoadLineas(db::Query& query) override;

  // ---- from quotations ----
  // Orders `cantidad` of a quotation line into this order: an order without lines takes its
  // header from the quotation; one with lines must share its series and customer. The new line
  // and the quotation line are linked by reference rows and the quotation line's stored ordered
  // quantity grows. The quantity must be above 0; it is not limited to what the quotation line
  // has still to order.
  // 1 when the line was added, else 0 (nothing written). Errors reach the caller.
  int ServirLinea(TLineaAlmacen* origen, db::Query& query, double cantidad) override {
    return PedirLineaDe(origen, query, cantidad);
  }
  // Orders whatever the quotation still has to order, line by line, as ServirLinea does, and
  // takes the quotation's delivery date (when still ahead) as the expected delivery date. 1 when
  // the header was filled or matched, else 0. Errors reach the caller.
  virtual int CrearDesdeDocumento(TPresupuesto& origen, db::Query& query);

  TPosibleCliente* GetPosibleCliente() const override { return PosibleCliente.get(); }

  void SetFechaPrevEntrega(TDateTime v) { FECHAPREVENTREGA = v; }
  TDateTime GetFechaPrevEntrega() const { return FECHAPREVENTREGA; }
  void SetFechaRealEntrega(TDateTime v) { FECHAREALENTREGA = v; }
  TDateTime GetFechaRealEntrega() const { return FECHAREALENTREGA; }
  void SetComprado(int v) { COMPRADO = v; }
  int GetComprado() const { return COMPRADO; }

  TDateTime FECHAPREVENTREGA;  // whole-day part 0: none (stored NULL)
  TDateTime FECHAREALENTREGA;  // stored while the order is served or partly served
  std::unique_ptr<TPosibleCliente> PosibleCliente;
  int COMPRADO = 0;  // 0, 1 or 2 from the lines

 protected:
  // The customer, and a quotation's prospect (and its subaccount with the whole header); the
  // carriage VAT comes with a single line too.
  bool MismaParte(const TDocumentoAlmacen& origen) const override;
  void TomarParte(TDocumentoAlmacen& origen, bool completa) override;
  bool IvaPortesConLinea() const override { return true; }
  void CalcEstados() override;
  std::vector<std::string> ColumnasPedido(bool actualizando) const override;
  const char* ColumnaFechaPrevista() const override { return "FECHAPREVENTREGA"; }
  const char* ColumnaFechaReal() const override { return "FECHAREALENTREGA"; }
  TDateTime& FechaPrevista() override { return FECHAPREVENTREGA; }
  TDateTime& FechaReal() override { return FECHAREALENTREGA; }
  void EnlazarPedido(db::Statement& statement) override;
  void LeerPropiasPedido(db::DataSet& fila, db::Query* cargar) override;
  const char* NombreDocumento() const override { return "Pedido de Venta"; }
};
