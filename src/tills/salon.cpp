/*
 * Maps a dining room to its SALON row; the locators held in memory are not among the mapped
 * columns.
 */
#include "tills/salon.h"

#include "tills/localizador.h"

TSalon::TSalon() {
  Tabla = "SALON";
  CamposClave = "SALON_";
  CodigoSecuencial = true;
  NombreEntidad = "Salón";
  CodigoEntidad = "SALON";
  Inicializar();
}

// Defined here because the header only declares TLocalizador, and destroying the owned locators
// needs the complete type.
TSalon::~TSalon() = default;

// A room without a ticket or invoice printer stores NULL for it, not an empty code.
const Columnas<TSalon>& TSalon::Definicion() {
  static const Columnas<TSalon> c = Columnas<TSalon>()
                                        .Entero("SALON_", &TSalon::SALON_).Clave()
                                        .Texto("NOMBRE", &TSalon::NOMBRE).Descripcion()
                                        .Entero("CODIMAGEN_", &TSalon::CODIMAGEN_)
                                        .Entero("SCREENHEIGHT", &TSalon::SCREENHEIGHT)
                                        .Entero("SCREENWIDTH", &TSalon::SCREENWIDTH)
                                        .Texto("CODIMPRETICKETS_", &TSalon::CODIMPRETICKETS_, Nulo::Vacio)
                                        .Texto("CODIMPREFACTURAS_", &TSalon::CODIMPREFACTURAS_, Nulo::Vacio);
  return c;
}
