// A sale type: a coded classification of sales that delivery notes and the invoices made of them
// carry; an invoice only gathers notes of one sale type.
#pragma once

#include <string>

#include "foundation/columnas.h"

class TTipoVenta : public TObjetoTabla<TTipoVenta> {
 public:
  TTipoVenta();
  static const Columnas<TTipoVenta>& Definicion();

  // The row is stored with its code in capitals while the object keeps the code as it was given,
  // and Select, Update and Delete find the row by the code as the object holds it. Update writes
  // the description only. Select and Delete let database errors reach the caller.
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Assign (the generic one) copies code and description.
  // Different codes (compared exactly) or descriptions that differ once trimmed of blanks.
  bool IsDifferent(const TTipoVenta& other) const;
  bool IsEqual(const TTipoVenta& other) const { return !IsDifferent(other); }

  const std::string& GetCodigo() const { return TIPOVENTA_; }
  void SetCodigo(const std::string& codigo) { TIPOVENTA_ = codigo; }
  void SetDescripcion(const std::string& descripcion) { DESCTIPOVENTA = descripcion; }

  std::string TIPOVENTA_;  // the key, up to 8 characters; blank: none
  std::string DESCTIPOVENTA;
};
