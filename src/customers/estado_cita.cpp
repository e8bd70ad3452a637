/*
 * Declares the table, key and columns of an appointment state, from which the shared table base
 * works.
 */
#include "customers/estado_cita.h"

TEstadoCita::TEstadoCita() {
  NombreEntidad = "Estado Cita";
  CodigoEntidad = "ESTCIT";
  Tabla = "ESTADOCITA";
  CamposClave = "ESTADO_";
  CodigoSecuencial = true;  // a new state takes the first free code
  Inicializar();
}

// Built on the first call and then shared by the states; DESCRIPCION, not NOMBRE, is marked as the
// description.
const Columnas<TEstadoCita>& TEstadoCita::Definicion() {
  static const Columnas<TEstadoCita> c = Columnas<TEstadoCita>()
      .Entero("ESTADO_", &TEstadoCita::ESTADO_).Clave()
      .Texto("NOMBRE", &TEstadoCita::NOMBRE)
      .Texto("DESCRIPCION", &TEstadoCita::DESCRIPCION).Descripcion()
      .Entero("COLOR", &TEstadoCita::COLOR);
  return c;
}
