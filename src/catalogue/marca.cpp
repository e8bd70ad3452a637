/*
 * Maps a brand to the MARCA table, leaving reads and writes to the shared table base.
 */
#include "catalogue/marca.h"

TMarca::TMarca() {
  Tabla = "MARCA";
  CamposClave = "MARCA_";
  LongitudCodigo = 8;
  NombreEntidad = "Marca";
  CodigoEntidad = "MARCA";
  Inicializar();
}

const Columnas<TMarca>& TMarca::Definicion() {
  static const Columnas<TMarca> c = Columnas<TMarca>()
                                        .Texto("MARCA_", &TMarca::MARCA_).Clave()
                                        .Texto("MARCA", &TMarca::MARCA)
                                        .Texto("DESCRIPCION", &TMarca::DESCRIPCION).Descripcion();
  return c;
}

// The base copies what the column definition lists; IncPrecio is no column, so it is copied here.
TMarca& TMarca::Assign(const TMarca& other) {
  TObjetoTabla<TMarca>::Assign(other);
  IncPrecio = other.IncPrecio;
  return *this;
}
