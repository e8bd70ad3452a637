// The department of the business a waiter belongs to (kitchen, floor, bar ...).
#pragma once

#include <string>

#include "foundation/columnas.h"

class TDepartamento : public TObjetoTabla<TDepartamento> {
 public:
  TDepartamento();

  static const Columnas<TDepartamento>& Definicion();

  // Loads the row of the code; the record count (0 leaves the object as it was). Errors reach
  // the caller.
  int Select(db::Query& query) override;
  // Deletes the row of the code; rows affected. Errors reach the caller.
  int Delete(db::Statement& statement) override;

  void Assign(const TDepartamento& origen);
  void SetCodigo(const std::string& v) { Codigo = v; }
  void SetDescripcion(const std::string& v) { Descripcion = v; }
  void SetObservaciones(const std::string& v) { Observaciones = v; }

  std::string Codigo;
  std::string Descripcion;
  std::string Observaciones;
};
