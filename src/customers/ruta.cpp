#include "customers/ruta.h"

TRuta::TRuta() {
  Tabla = "RUTA";
  CamposClave = "RUTA_";
  NombreEntidad = "Ruta";
  CodigoEntidad = "RUTA";
  LongitudCodigo = 5;
  Inicializar();
}

// Every column optional: the customer's own row carries the route's columns through its join.
const Columnas<TRuta>& TRuta::Definicion() {
  static const Columnas<TRuta> c = Columnas<TRuta>()
                                       .Texto("RUTA_", &TRuta::RUTA_).Clave().Opcional()
                                       .Texto("DESCRIPCION_RUTA", &TRuta::DESCRIPCION_RUTA).Descripcion().Opcional();
  return c;
}
