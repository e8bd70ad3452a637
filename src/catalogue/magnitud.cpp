/*
 * Describes the MAGNITUD table, its key and its columns, so that the shared table base can load
 * and store units of measure.
 */
#include "catalogue/magnitud.h"

TMagnitud::TMagnitud() {
  Tabla = "MAGNITUD";
  CamposClave = "MAGNITUD_";
  LongitudCodigo = 2;
  NombreEntidad = "Magnitud";
  CodigoEntidad = "MAGNIT";
  Inicializar();
}

// Built on the first call and shared afterwards. The upper-casing happens in the insert's SQL:
// "kg" is stored as "KG".
const Columnas<TMagnitud>& TMagnitud::Definicion() {
  static const Columnas<TMagnitud> c = Columnas<TMagnitud>()
                                           .Texto("MAGNITUD_", &TMagnitud::MAGNITUD_).Clave().AlInsertar("UPPER(:MAGNITUD_)")
                                           .Texto("DESCRIPCION", &TMagnitud::DESCRIPCION).Descripcion().Opcional()
                                           .Flag("SEXAGESIMAL", &TMagnitud::SEXAGESIMAL).Opcional()
                                           .Flag("PORCAJAS", &TMagnitud::PORCAJAS).Opcional()
                                           .Texto("RETO_CODUD", &TMagnitud::RETO_CODUD).Opcional();
  return c;
}
