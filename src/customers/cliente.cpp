#include "customers/cliente.h"

const Columnas<TCliente>& TCliente::Definicion() {
  static const Columnas<TCliente> c = Columnas<TCliente>()
                                          .Entero("CLIENTE_", &TCliente::CLIENTE_).Clave().Opcional()
                                          .Texto("NIF", &TCliente::NIF).Opcional()
                                          .Texto("NOMBRE", &TCliente::NOMBRE).Descripcion().Opcional();
  return c;
}

TCliente::TCliente() {
  Tabla = "CLIENTE";
  CamposClave = "CLIENTE_";
  NombreEntidad = "Cliente";
  CodigoEntidad = "CLIEN";
  CodigoSecuencial = true;
  Inicializar();
}
