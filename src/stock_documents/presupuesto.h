// A sales quotation: the goods and prices offered to a customer (or a prospect not yet
// registered) until a validity date, with a promised delivery date; its lines are turned into
// customer orders. It is stored like a delivery note (kind 8 in SALIDAALMACEN and LINEASALIDA)
// but moves no stock, numbers itself from the series' quotation counter and keeps how far it has
// been ordered.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits.
#pragma once

#include <memory>
#include <string>

#include "platform/date_time.h"
#include "stock_documents/albaran_venta.h"
#include "stock_documents/pedido_almacen.h"

class TPosibleCliente;

class TPresupuesto : public TPresupuestoAlmacen<TAlbaranVenta> {
 public:
  // Kind 8, "Presupuesto Venta" / "PRESV", no stock flags, no dates, an empty prospect.
  TPresupuesto();
  ~TPresupuesto() override;

  // Save, Update, SetDatos, LoadByKey and LoadLineas are the quotation's of either side: numbered from the
  // series' SIGPRESUPUESTOVENTA; Update stores the state 1 once the quotation is ordered or partly
  // ordered.

  void Hook13() override {}
  virtual int Reservado4() { return 0; }

  TPosibleCliente* GetPosibleCliente() const override { return PosibleCliente.get(); }

  void SetFechaVigencia(TDateTime v) { FECHAVIGENCIA = v; }
  TDateTime GetFechaVigencia() const { return FECHAVIGENCIA; }
  void SetFechaEntrega(TDateTime v) { FECHAENTREGA = v; }
  TDateTime GetFechaEntrega() const { return FECHAENTREGA; }
  void SetEstadoPresupuesto(int v) { ESTADOPRESUPUESTO = v; }
  int GetEstadoPresupuesto() const { return ESTADOPRESUPUESTO; }

  TDateTime FECHAVIGENCIA;  // whole-day part 0: none (stored NULL)
  TDateTime FECHAENTREGA;   // whole-day part 0: none (stored NULL)
  int ESTADOPRESUPUESTO = 0;
  std::unique_ptr<TPosibleCliente> PosibleCliente;

 protected:
  // The promised date is the delivery date; a partly ordered quotation is stored in state 1 too.
  const LadoPresupuesto& DescripcionPresupuesto() const override;
  int AvanzarContador(db::Statement& statement, int siguiente) override;
  TDateTime& FechaVigencia() override { return FECHAVIGENCIA; }
  TDateTime& FechaPrometida() override { return FECHAENTREGA; }
  int& EstadoRetenido() override { return ESTADOPRESUPUESTO; }
  void EnlazarPropiasPresupuesto(db::Statement& statement) override;
  void LeerPosible(db::DataSet& fila, db::Query* cargar) override;
  const char* NombreMensajes() const override { return "Presupuesto"; }
  const char* NombreDocumento() const override { return "Presupuesto de Venta"; }
};
