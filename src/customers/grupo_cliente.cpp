#include "customers/grupo_cliente.h"

TGrupoCliente::TGrupoCliente() {
  Tabla = "GRUPO_CLIENTE";
  CamposClave = "GRUPO_CLIENTE_";
  LongitudCodigo = 8;
  Inicializar();
}

// Every column optional: the customer's own row carries the group's columns through its join.
const Columnas<TGrupoCliente>& TGrupoCliente::Definicion() {
  using G = TGrupoCliente;
  static const Columnas<G> c = Columnas<G>()
                                   .Texto("GRUPO_CLIENTE_", &G::GRUPO_CLIENTE_).Clave().Opcional()
                                   .Texto("DESC_GRUPO_CLIENTE", &G::DESC_GRUPO_CLIENTE).Descripcion().Opcional()
                                   .Texto("OBS_GRUPO_CLIENTE", &G::OBS_GRUPO_CLIENTE).Opcional();
  return c;
}
