// A free comment a diner's extra can carry instead of an article ("no onion", "well done").
#pragma once

#include <string>

class TComentario {
 public:
  TComentario() = default;
  TComentario& Assign(const TComentario& other) {
    Texto = other.Texto;
    return *this;
  }
  void SetTexto(const std::string& texto) { Texto = texto; }

  std::string Texto;
};
