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

class TPosibleCliente;

class TPresupuesto : public TAlbaranVenta {
 public:
  // Kind 8, "Presupuesto Venta" / "PRESV", no stock flags, no dates, an empty prospect.
  TPresupuesto();
  ~TPresupuesto() override;

  // Checks the warehouse (a missing one throws "¡El almacén indicado no existe!" to the caller
  // before anything is numbered or written), numbers a quotation without number from the series'
  // quotation counter (which then points past it), inserts it as the delivery note does and
  // stores its dates, state, ordered state, prospect and finished flag. The rows of the
  // quotation's own update; 0 when refused or failed (nothing of its own is written when the
  // note's part is refused).
  int Save(db::Statement& statement) override;
  // Rewrites a stored quotation as the delivery note does, then its own columns as Save, storing
  // the state 1 once it is ordered or partly ordered. Nothing of its own is written when the
  // note's part is refused (which reports itself). The rows of its own update; 0 when refused or
  // failed, nothing then stored and the object staying modified.
  int Update(db::Statement& statement) override;

  void Hook13() override {}
  // "Presupuesto de Venta : 0001/0000012"
  std::string GetDescripcion() override;

  // The delivery note's header, then the dates, state, ordered state, prospect (loaded) and the
  // finished flag of the row; a failure is reported and ends the copy.
  int SetDatos(db::DataSet& fila) override;
  // The note's plain header, then the prospect's code and the quotation state.
  int LoadByKey(db::Query& query) override;
  // The note's lines, then the ordered state from them; the rows read.
  int LoadLineas(db::Query& query) override;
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

 private:
  // The UPDATE of the quotation's own columns; its rows affected.
  int UpdatePresupuesto(db::Statement& statement, bool actualizando);
};
