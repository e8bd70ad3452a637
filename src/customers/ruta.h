// A delivery or sales route that customers and their sub-accounts are assigned to.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TRuta : public TObjetoTabla<TRuta> {
 public:
  TRuta();
  static const Columnas<TRuta>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  void SetCodigo(const std::string& codigo) { RUTA_ = codigo; }

  std::string RUTA_;
  std::string DESCRIPCION_RUTA;
};
