// A purchase quotation: a supplier's (or a prospect's) offer of goods and prices until a validity
// date, with a promised reception date; its lines are turned into purchase orders. It is stored
// like a purchase delivery note (kind 8 in ENTRADAALMACEN and LINEAENTRADA) but moves no stock,
// numbers itself from the series' purchase-quotation counter and keeps how far it has been
// ordered. It is the twin of the sales quotation and runs on the same quotation steps.
//
// Every operation runs on the caller's statement or query in the caller's transaction and never
// commits.
#pragma once

#include <memory>
#include <string>

#include "platform/date_time.h"
#include "stock_documents/albaran_compra.h"
#include "stock_documents/pedido_almacen.h"

class TPosibleProveedor;

class TPropuestaCompra : public TPresupuestoAlmacen<TAlbaranCompra> {
 public:
  // Kind 8, "Presupuesto Compra" / "PRESC", no stock flags, no dates, an empty prospect.
  TPropuestaCompra();
  ~TPropuestaCompra() override;

  // Save, Update, SetDatos, LoadByKey and LoadLineas are the quotation's of either side: numbered from the
  // series' SIGPRESUPUESTOCOMPRA; Update stores the state 1 once the quotation is wholly ordered.

  void Hook13() override {}

  TPosibleProveedor* GetPosibleProveedor() const override { return PosibleProveedor.get(); }

  void SetFechaRecepcion(TDateTime v) { FECHARECEPCION = v; }
  TDateTime GetFechaRecepcion() const { return FECHARECEPCION; }
  void SetFechaVigencia(TDateTime v) { FECHAVIGENCIA = v; }
  TDateTime GetFechaVigencia() const { return FECHAVIGENCIA; }
  void SetEstadoPropuesta(int v) { ESTADOPROPUESTA = v; }
  int GetEstadoPropuesta() const { return ESTADOPROPUESTA; }

  TDateTime FECHARECEPCION;  // whole-day part 0: none (stored NULL)
  int ESTADOPROPUESTA = 0;
  TDateTime FECHAVIGENCIA;  // whole-day part 0: none (stored NULL)
  std::unique_ptr<TPosibleProveedor> PosibleProveedor;

 protected:
  // The promised date is the reception date; the supplier's name is stored too, and a partly
  // ordered quotation keeps its held state.
  const LadoPresupuesto& DescripcionPresupuesto() const override;
  int AvanzarContador(db::Statement& statement, int siguiente) override;
  TDateTime& FechaVigencia() override { return FECHAVIGENCIA; }
  TDateTime& FechaPrometida() override { return FECHARECEPCION; }
  int& EstadoRetenido() override { return ESTADOPROPUESTA; }
  void EnlazarPropiasPresupuesto(db::Statement& statement) override;
  void LeerPosible(db::DataSet& fila, db::Query* cargar) override;
  const char* NombreMensajes() const override { return "Propuesta"; }
  const char* NombreDocumento() const override { return "Presupuesto de Compra"; }
};
