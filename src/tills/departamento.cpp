/*
 * Binds a department to its DEPARTAMENTO row, identified by a text code.
 */
#include "tills/departamento.h"

TDepartamento::TDepartamento() {
  Tabla = "DEPARTAMENTO";
  CamposClave = "DEPARTAMENTO_";
  LongitudCodigo = 4;
  NombreEntidad = "Departamento";
  CodigoEntidad = "DPTO";
  Inicializar();
}

const Columnas<TDepartamento>& TDepartamento::Definicion() {
  // Built on the first call and shared by all departments, so the returned reference stays valid
  // between calls.
  static const Columnas<TDepartamento> c =
      Columnas<TDepartamento>()
          .Texto("DEPARTAMENTO_", &TDepartamento::Codigo).Clave()
          .Texto("DESCRIPCION", &TDepartamento::Descripcion).Descripcion()
          .Texto("OBSERVACIONES", &TDepartamento::Observaciones);
  return c;
}
