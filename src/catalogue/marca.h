// A brand of the catalogue: articles carry one, and offers may cover every article of a brand.
#pragma once

#include "foundation/columnas.h"

class TMarca : public TObjetoTabla<TMarca> {
 public:
  TMarca();
  static const Columnas<TMarca>& Definicion();

  // LoadFromDataSet requires code, name and description; GetDescripcion gives the description,
  // not the name.

  // Copies the columns and the offer price.
  TMarca& Assign(const TMarca& other);
  void SetCodigo(const std::string& codigo) { MARCA_ = codigo; }
  void SetNombre(const std::string& nombre) { MARCA = nombre; }

  std::string MARCA_;
  std::string MARCA;  // the brand's name
  std::string DESCRIPCION;
  // Not stored: the price of a reduced unit when an X-for-Y offer names this brand.
  double IncPrecio = 0;
};
