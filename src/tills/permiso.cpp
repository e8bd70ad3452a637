/*
 * Describes how a permission is read and stored, with one column list serving both its own PERMISO
 * row and the aliased rows of a profile.
 */
#include "tills/permiso.h"

TPermiso::TPermiso() {
  Tabla = "PERMISO";
  CamposClave = "PERMISO_";
  NombreEntidad = "Permiso";
  CodigoEntidad = "PERMIS";
  LongitudCodigo = 10;
}

TPermiso::~TPermiso() = default;

// The read-only columns stay out of the insert, so a changed Valor is stored by
// TPerfil::GuardarPermisos, in PERF_PERM, and not through this class.
const Columnas<TPermiso>& TPermiso::Definicion() {
  static const Columnas<TPermiso> c = Columnas<TPermiso>()
                                          .Texto("PERMISO_", &TPermiso::Codigo).Clave().Alias("PERM_PERMISO_")
                                          .Texto("NOMBRE", &TPermiso::Nombre).Descripcion().Alias("PERM_NOMBRE")
                                          .Texto("DESCRIPCION", &TPermiso::Descripcion).Alias("PERM_DESCRIPCION")
                                          .Texto("CATEGORIA", &TPermiso::Categoria).Alias("PERM_CATEGORIA").Opcional().SoloLectura()
                                          .Entero("VALORACTIVO", &TPermiso::ValorActivo).Alias("PERM_VALORACTIVO").Opcional().SoloLectura()
                                          .Entero("VALOR", &TPermiso::Valor).Alias("PERM_VALOR").Opcional().SoloLectura();
  return c;
}
