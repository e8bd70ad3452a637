// A purchase order: goods asked of a supplier (or of a prospect not yet registered), to be
// received by purchase delivery notes. It is stored like a purchase delivery note (kind 9 in
// ENTRADAALMACEN and LINEAENTRADA) but moves no stock; it keeps its expected and actual reception
// dates, how far it is received, its state and the prospect it is made out to. It is the twin of
// the customer order and runs on the same order steps; what it adds is its supplier, its prospect
// and the lines it buys for customer orders. Orders are filled from purchase quotations.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/pedido_almacen.h"

class TPosibleProveedor;
class TPropuestaCompra;

class TPedidoCompra : public TPedidoAlmacen<TAlbaranCompra> {
 public:
  // Kind 9, "Pedido Compra" / "PEDC", no stock flags, an empty prospect.
  TPedidoCompra();
  ~TPedidoCompra() override;

  // ---- stored form (Update, Delete, DeleteReferenciasYLineas: the order's of either side) ----
  // Inserts a new order (numbered from the series' purchase-order counter when its number is 0)
  // as the delivery note does, then stores its received state, expected reception date, state,
  // prospect, supplier's name and finished flag, and rewrites its advances. An advance above the
  // total is refused with a message. The rows of the order's own update; 0 when refused or
  // failed, the object then staying new.
  int SaveValidado(db::Statement& statement, bool validar) override;

  void Hook11() override {}
  void Hook12() override {}
  void Hook13() override {}

  // ---- loading (SetDatos, LoadByKey: the order's of either side) ----
  // The note's lines; the rows read. The query is closed.
  int LoadLineas(db::Query& query) override;

  // ---- filling ----
  // Orders whatever the purchase quotation still has to order, line by line, and takes its
  // reception date (when still ahead) as the expected reception date. 1 when the header was
  // filled or matched (same series and supplier), else 0. Errors reach the caller.
  virtual int CrearDesdeDocumento(TPropuestaCompra& origen, db::Query& query);
  // Orders `cantidad` of a purchase-quotation line into this order (above 0, not limited to what
  // the line has still to order); an order without lines takes its header from the quotation, one
  // with lines must share its series and supplier. The lines are linked by reference rows and the quotation
  // line's stored ordered quantity grows. 1 when the line was added, else 0 (nothing written).
  virtual int PedirLinea(TLineaAlmacen* origen, db::Query& query, double cantidad) {
    return PedirLineaDe(origen, query, cantidad);
  }
  // Buys `cantidad` of a customer-order line from its article's supplier: an order without lines
  // takes its header from the customer order and that supplier, one with lines must share the
  // series and supplier. The new line costs the article's cost price without discounts; the
  // customer-order line is marked bought with `cantidad` (above 0, not limited to what it has
  // still to buy) as its bought quantity, set rather than added to, and both lines refer to each
  // other (REFERENCIASENTRADA and REFERENCIASSALIDA). 1 when the line was added, else 0 (nothing
  // written; a copy of either order older than what is stored warns the user, and so does a copy
  // of the line whose bought quantity, read under the line's lock, is no longer what the copy
  // loaded or last bought: another session bought from it since). Errors reach the caller.
  virtual int ComprarLinea(TLineaAlmacen* origen, db::Query& query, db::Statement& statement, double cantidad);

  TPosibleProveedor* GetPosibleProveedor() const override { return PosibleProveedor.get(); }

  void SetFechaPrevRecepcion(TDateTime v) { FECHAPREVRECEPCION = v; }
  TDateTime GetFechaPrevRecepcion() const { return FECHAPREVRECEPCION; }
  void SetFechaRealRecepcion(TDateTime v) { FECHAREALRECEPCION = v; }
  TDateTime GetFechaRealRecepcion() const { return FECHAREALRECEPCION; }

  TDateTime FECHAPREVRECEPCION;  // whole-day part 0: none (stored NULL)
  TDateTime FECHAREALRECEPCION;  // stored while the order is received or partly received
  std::unique_ptr<TPosibleProveedor> PosibleProveedor;

 protected:
  // The supplier and a quotation's prospect; the carriage VAT comes only with the whole header.
  bool MismaParte(const TDocumentoAlmacen& origen) const override;
  void TomarParte(TDocumentoAlmacen& origen, bool completa) override;
  bool IvaPortesConLinea() const override { return false; }
  void CalcEstados() override { Servido = TDocumentoAlmacen::GetEstadoServido(); }
  std::vector<std::string> ColumnasPedido(bool actualizando) const override;
  const char* ColumnaFechaPrevista() const override { return "FECHAPREVRECEPCION"; }
  const char* ColumnaFechaReal() const override { return "FECHAREALRECEPCION"; }
  TDateTime& FechaPrevista() override { return FECHAPREVRECEPCION; }
  TDateTime& FechaReal() override { return FECHAREALRECEPCION; }
  void EnlazarPedido(db::Statement& statement) override;
  void LeerPropiasPedido(db::DataSet& fila, db::Query* cargar) override;
  const char* NombreDocumento() const override { return "Pedido de Compra"; }

 private:
  // Fills an empty order's header from a customer order and the supplier of one of its lines'
  // article, or checks that an order with lines shares that series and supplier.
  bool CabeceraDeCompra(const TSalidaAlmacen& pedido, const std::string& proveedor, db::Query& query);
};
