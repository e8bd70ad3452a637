// A bank account at a bank branch, as customers, suppliers, payment methods and invoices hold it.
#pragma once

#include <string>

#include "foundation/objeto_gestion.h"

class TBanco;

class TCuentaBancaria : public TObjetoGestion {
 public:
  TCuentaBancaria();
  ~TCuentaBancaria() override;

  void Locate() override;
  // Own fields back to zero and empty; the bank stays.
  void Clear() override;
  void TomarClaveNavegacion(db::DataSet& data) override;
  void LoadFromDataSet(db::DataSet& data) override;
  // These operations address the row by the bank's entity and branch and the account number:
  // REQUIRES Banco set. Errors reach the caller.
  int Select(db::Query& query) override;
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  int Delete(db::Statement& statement) override;
  int UpdateIBAN(db::Statement& statement);

  // Copies number, check digits, accounting account, own flag and IBAN; not the bank.
  void Assign(const TCuentaBancaria& other);
  double GetCuenta() const { return CUENTA_; }

  int DC = 0;
  double CUENTA_ = 0;  // a whole number, up to 64 bits
  std::string CTACONTABLE;
  bool PROPIA = false;
  std::string IBAN;
  TBanco* Banco = nullptr;  // not owned

 private:
  void EnlazarClave(db::SqlCommand& cmd) const;
  void LeerCuenta(db::DataSet& ds);
};
