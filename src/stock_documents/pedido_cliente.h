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

class TPosibleCliente;
class TPresupuesto;

class TPedidoCliente : public TAlbaranVenta {
 public:
  // Kind 9, "Pedido Cliente" / "PEDV", no stock flags, an empty prospect.
  TPedidoCliente();
  ~TPedidoCliente() override;

  // ---- stored form ----
  // Inserts a new order (numbered from the series' order counter when its number is 0) as the
  // delivery note does, then stores its served and purchased states, delivery dates, state,
  // prospect and finished flag, and rewrites its advances. An advance above the total is refused
  // with a message. The rows of the order's own update; 0 when refused or failed, the object
  // then staying new.
  int Save(db::Statement& statement) override;
  // Rewrites a stored order as the delivery note does, then its own columns as Save, storing the
  // state 1 once the order is served or partly served; the quotation lines its lines were ordered
  // from take the change of what they order (more than a quotation line holds is refused with a
  // message). Nothing of the order's own is written when the note's part is refused. The rows of
  // the order's own update; 0 when refused or failed, nothing then stored and the object staying
  // modified.
  int Update(db::Statement& statement) override;
  // Deletes the order's references (both tables, both ways), lines, own advances and due-date
  // references and the header; what its lines had ordered of quotation lines is given back to
  // them. Moves no stock; errors reach the caller. The header rows deleted.
  int Delete(db::Statement& statement) override;
  // The references naming the order in REFERENCIASSALIDA and REFERENCIASENTRADA, then the lines;
  // the rows of the second delete.
  int DeleteReferenciasYLineas(db::Statement& statement) override;

  void Hook11() override {}
  void Hook12() override {}
  void Hook13() override {}
  // "Pedido de Venta : 0001/0000012"
  std::string GetDescripcion() override;

  // ---- loading ----
  // The delivery note's header, then the dates, states, prospect (loaded), advances and the
  // finished flag of the row. Database errors reach the caller.
  int SetDatos(db::DataSet& fila) override;
  // The note's plain header, then the prospect's code, purchased state and order state.
  int LoadByKey(db::Query& query) override;
  // The note's lines, then the purchased state from them; the rows read. The query is closed.
  int LoadLineas(db::Query& query) override;

  // ---- from quotations ----
  // Orders `cantidad` of a quotation line into this order: an order without lines takes its
  // header from the quotation; one with lines must share its series and customer. The new line
  // and the quotation line are linked by reference rows and the quotation line's stored ordered
  // quantity grows. The quantity must lie in 0 < q ≤ what the quotation line has still to order.
  // 1 when the line was added, else 0 (nothing written). Errors reach the caller.
  int ServirLinea(TLineaAlmacen* origen, db::Query& query, double cantidad) override;
  // Orders whatever the quotation still has to order, line by line, as ServirLinea does, and
  // takes the quotation's delivery date (when still ahead) as the expected delivery date. 1 when
  // the header was filled or matched, else 0. Errors reach the caller.
  virtual int CrearDesdeDocumento(TPresupuesto& origen, db::Query& query);
  // What is still to be served of the order, from its stored lines: the total when nothing is
  // served, 0 when everything is.
  virtual double GetImportePendiente(db::Query& query);

  TPosibleCliente* GetPosibleCliente() const override { return PosibleCliente.get(); }

  void SetFechaPrevEntrega(TDateTime v) { FECHAPREVENTREGA = v; }
  TDateTime GetFechaPrevEntrega() const { return FECHAPREVENTREGA; }
  void SetFechaRealEntrega(TDateTime v) { FECHAREALENTREGA = v; }
  TDateTime GetFechaRealEntrega() const { return FECHAREALENTREGA; }
  void SetEstadoPedido(int v) { ESTADOPEDIDO = v; }
  int GetEstadoPedido() const { return ESTADOPEDIDO; }
  void SetComprado(int v) { COMPRADO = v; }
  int GetComprado() const { return COMPRADO; }

  TDateTime FECHAPREVENTREGA;  // whole-day part 0: none (stored NULL)
  TDateTime FECHAREALENTREGA;  // stored while the order is served or partly served
  int ESTADOPEDIDO = 0;
  std::unique_ptr<TPosibleCliente> PosibleCliente;
  int COMPRADO = 0;  // 0, 1 or 2 from the lines

 private:
  // The UPDATE of the order's own columns; its rows affected.
  int UpdatePedido(db::Statement& statement, bool actualizando);
  // Deletes and rewrites the advances.
  void GuardarAnticiposPedido(db::Statement& statement);
  // Fills an empty order's header from the source (the whole header when `completa`), or checks
  // that an order with lines shares the source's series and customer. False on a mismatch.
  bool PrepararCabecera(TSalidaAlmacen& origen, db::Query& query, bool completa);
  // A new line copied from `origen`, owned by this order, appended and numbered, linked to it.
  TLineaAlmacen& NuevaLinea(TLineaAlmacen& origen);
  // Writes the two reference rows of every linked line and clears the links.
  void EscribirReferencias(db::Statement& statement);
  // A stored line of this order that refers to a quotation line, and what it orders of it.
  struct PedidoReferencia {
    int numLin, serieRef, numeroRef, numLinRef;
    double pedido;
  };
  std::vector<PedidoReferencia> PedidoGuardado(db::Query& query);
  // Brings the quotation lines' ordered quantities in line with what the stored lines of this
  // order now order of them (nothing once they are deleted): each takes the difference with
  // `antes`, and its PEDIDO follows. More than a quotation line holds is refused.
  void AjustarPedido(db::Statement& statement, const std::vector<PedidoReferencia>& antes, bool borrado);
};
