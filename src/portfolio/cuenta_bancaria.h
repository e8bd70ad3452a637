// A bank account at a bank branch, as customers, suppliers, payment methods and invoices hold it.
#pragma once

#include <string>

#include <cstdint>

#include "foundation/columnas.h"
#include "portfolio/banco.h"

class TCuentaBancaria : public TObjetoTabla<TCuentaBancaria> {
 public:
  TCuentaBancaria();
  ~TCuentaBancaria() override;

  // The row is addressed by the bank's entity and branch and the account number: the key
  // columns ENTIDAD and SUCURSAL are the bank's (REQUIRES Banco set for every operation on the
  // database). Every column is read only when the dataset has it; "CTACONTABLE1" is read in
  // preference to "CTACONTABLE". Clear and Assign leave the bank as it is.
  static const Columnas<TCuentaBancaria>& Definicion();
  // Select, Insert, Update and Delete let errors reach the caller; Exists reports them.
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  int UpdateIBAN(db::Statement& statement);
  double GetCuenta() const { return static_cast<double>(CUENTA_); }

  int DC = 0;
  int64_t CUENTA_ = 0;
  std::string CTACONTABLE;
  bool PROPIA = false;
  std::string IBAN;
  TBanco* Banco = nullptr;  // not owned
};
