// A vehicle of a customer, or of one of its sub-accounts: plate, model, warranty and insurer.
#pragma once

#include <memory>
#include <string>

#include "foundation/columnas.h"

class TCliente;
class TSubcuenta;

class TAutomovil : public TObjetoTabla<TAutomovil> {
 public:
  TAutomovil();
  ~TAutomovil() override;
  static const Columnas<TAutomovil>& Definicion();

  // Texts and dates empty, the customer cleared, no sub-account.
  void Clear() override;
  // The vehicle's columns; a row with NUMERO gives it a sub-account holding CLIENTE_ and NUMERO
  // (and whatever sub-account columns the row carries) and leaves its own customer code 0.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Dates without a day are stored as NULL. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  // Every column and the customer code; a sub-account of its own carrying only the other's
  // customer code and number.
  TAutomovil& Assign(const TAutomovil& other);

  std::string MATRICULA_;
  std::string MODELO;
  std::string BASTIDOR;
  TDateTime FECHACOMPRA;
  TDateTime FECHA_INI_GARANTIA;
  TDateTime FECHA_FIN_GARANTIA;
  std::string TEXTO_GARANTIA;
  std::string ASEGURADORA;
  std::string AGENTE_SEG;
  std::string TLF_SEG;
  std::string FAX_SEG;
  std::string EMAIL_SEG;
  std::string MARCA;
  std::string CILINDRADA;
  std::string COLOR;
  std::string OBSERVACIONES;
  std::unique_ptr<TSubcuenta> Subcuenta;  // none: the vehicle is the customer's as a whole
  std::unique_ptr<TCliente> Cliente;      // by code, when there is no sub-account

 private:
  void EnlazarPropietario(db::Statement& statement) const;
};
