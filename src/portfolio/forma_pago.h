// A payment method: how a document is paid (cash, card, transfer ...) and the terms by which
// its due dates are generated, with its accounting account, collection and payment accounts and
// whether the till offers it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/columnas.h"

class TBanco;
class TCuentaBancaria;

class TFormaPago : public TObjetoTabla<TFormaPago> {
 public:
  TFormaPago();
  ~TFormaPago() override;

  // Every column is read only when the dataset has it (DIA1..POR6 as one group). The two
  // accounts and the till flag are written from the objects and read by hand.
  static const Columnas<TFormaPago>& Definicion();
  // Select, Insert and Update let errors reach the caller; Exists and Delete report them.
  static constexpr unsigned kLanzan = Errores::Consulta;

  // Code 0, payment type "CH", options 'I', 'F', 'N', accounts and banks cleared.
  void Clear() override;
  // Reads every payment-method column the dataset has. A till method gets no instalments.
  bool LoadFromDataSet(db::DataSet& data) override;
  // A blank accounting account is written as NULL.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  using TObjetoTabla<TFormaPago>::GetDescripcion;

  // Copies the terms, the accounts' own fields and the accounting account; neither the till
  // flag nor the accounts' banks nor the state flags.
  void Assign(const TFormaPago& other);
  // The same method: equal codes.
  bool Equals(const TFormaPago& other) const { return FORMAPAGO_ == other.FORMAPAGO_; }
  int GetCodigo() const { return FORMAPAGO_; }
  const std::string& GetDescripcion() const { return DESCRIPCION; }
  const std::string& GetCtaContable() const { return CTACONTABLE; }

  int16_t FORMAPAGO_ = 0;
  std::string DESCRIPCION;
  int16_t NVENCIMIENTOS = 0;  // due dates a document paid with it receives; 0 none
  std::string TIPOPAGO;
  char TIPOIMPORTES = 'I';   // 'D' percentages POR, 'I' equal amounts, 'M' no due dates
  char VTOS_AL_FRA = 'F';    // days counted from 'A' the delivery note, 'F' the invoice
  char ESTADORECIBOS = 'N';  // initial state of the generated due dates
  std::array<int16_t, 6> DIA{};  // DIA1 ... DIA6: days after the base date
  std::array<int16_t, 6> POR{};  // POR1 ... POR6: percentage of each instalment
  bool TPV = false;
  std::string CTACONTABLE;
  std::unique_ptr<TCuentaBancaria> CuentaCobro;
  std::unique_ptr<TCuentaBancaria> CuentaPago;

 private:
  void EnlazarCuentaContable(db::Statement& statement) const;
  std::unique_ptr<TBanco> bancoCobro_;
  std::unique_ptr<TBanco> bancoPago_;
};
