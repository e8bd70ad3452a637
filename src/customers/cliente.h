// A customer of the restaurant: who a ticket on account, a due date or a cash movement is for.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TCliente : public TObjetoTabla<TCliente> {
 public:
  TCliente();

  // Joined rows of documents and movements carry only some of the customer's columns, so every
  // column is read only when the row has it.
  static const Columnas<TCliente>& Definicion();

  void SetCodigo(int codigo) { CLIENTE_ = codigo; }
  void SetNombre(const std::string& nombre) { NOMBRE = nombre; }

  int CLIENTE_ = 0;
  std::string NIF;
  std::string NOMBRE;
};
