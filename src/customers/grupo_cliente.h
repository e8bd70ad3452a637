// A group that classifies customers (a chain's branches, the hotels of one owner...).
#pragma once

#include <string>

#include "foundation/columnas.h"

class TGrupoCliente : public TObjetoTabla<TGrupoCliente> {
 public:
  TGrupoCliente();
  static const Columnas<TGrupoCliente>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  void SetCodigo(const std::string& codigo) { GRUPO_CLIENTE_ = codigo; }

  std::string GRUPO_CLIENTE_;       // empty: no group
  std::string DESC_GRUPO_CLIENTE;
  std::string OBS_GRUPO_CLIENTE;
};
