// The rectifying sales invoice: a sales invoice that corrects one issued before, naming it in
// SERIEFRA_RECTIFICADA_ / NUMFRA_RECTIFICADA_ of its FACTURA row. Storing it is refused while the
// corrected invoice is not stored; without due dates of its own it takes over that invoice's paid
// state.
#pragma once

#include <memory>

#include "sales/factura_salida_almacen.h"

class TFacturaSalidaRectificativa : public TFacturaSalidaAlmacen {
 public:
  // Kind 29, rectifying flag set, no rectified invoice yet.
  TFacturaSalidaRectificativa();
  ~TFacturaSalidaRectificativa() override;

  // Refused with an error message (through the notifier) and 0, nothing written, when the
  // rectified invoice is not stored; otherwise the sales invoice's store, then the rectified
  // invoice's key and, without due dates, its paid state. Rows of the last statement run; 0, and
  // nothing of its own written, when the sales invoice's store is refused (it says why).
  int Save(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  // The sales invoice's readers, then the rectified invoice's key from the row.
  void SetDatos(db::DataSet& fila) override;
  int SetDatosLista(db::DataSet& fila) override;

  // The invoice corrected: only its series and number are used, stored and read back.
  std::unique_ptr<TFacturaSalidaAlmacen> FacturaRectificada;

 private:
  int Guardar(db::Statement& statement, bool nueva);
  void LeerRectificada(db::DataSet& fila);
};
