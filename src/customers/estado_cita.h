// A state an appointment can be in (booked, confirmed, attended...), with the colour the diary
// shows it in.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TEstadoCita : public TObjetoTabla<TEstadoCita> {
 public:
  TEstadoCita();
  static const Columnas<TEstadoCita>& Definicion();
  static constexpr unsigned kLanzan = Errores::Lanzan;

  void SetEstado(int estado) { ESTADO_ = estado; }
  void SetColor(int color) { COLOR = color; }

  std::string NOMBRE;
  std::string DESCRIPCION;  // also the state's display text
  int COLOR = 0;
  int ESTADO_ = 0;
};
