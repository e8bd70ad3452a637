/*
 * Loads a note's date and text, keeping the old value where a column is missing.
 */
#include "customers/observacion_seguimiento.h"

#include "customers/lectura.h"

void TObservacionSeguimiento::LoadFromDataSet(db::DataSet& ds) {
  clientes::LeerSiHay(ds, "FECHA", FECHA);
  clientes::LeerSiHay(ds, "OBSERVACIONES", OBSERVACIONES);
}
