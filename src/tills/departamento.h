// The department of the business a waiter belongs to (kitchen, floor, bar ...).
#pragma once

#include <string>

#include "foundation/columnas.h"

class TDepartamento : public TObjetoTabla<TDepartamento> {
 public:
  TDepartamento();

  static const Columnas<TDepartamento>& Definicion();
  // Errors of select and delete reach the caller.
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  void SetCodigo(const std::string& v) { Codigo = v; }
  void SetDescripcion(const std::string& v) { Descripcion = v; }
  void SetObservaciones(const std::string& v) { Observaciones = v; }

  std::string Codigo;
  std::string Descripcion;
  std::string Observaciones;
};
