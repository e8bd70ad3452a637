// A payment method: how a document is paid (cash, card, transfer ...) and the terms by which
// its due dates are generated, with its accounting account, collection and payment accounts and
// whether the till offers it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/objeto_gestion.h"

class TBanco;
class TCuentaBancaria;

class TFormaPago : public TObjetoGestion {
 public:
  TFormaPago();
  ~TFormaPago() override;

  // Code 0, payment type "CH", options 'I', 'F', 'N', accounts and banks cleared.
  void Clear() override;
  // Reads every payment-method column the dataset has. A till method gets no instalments.
  void LoadFromDataSet(db::DataSet& data) override;
  // Own SQL; errors reach the caller.
  int Insert(db::Statement& statement) override;
  int Update(db::Statement& statement) override;
  int Select(db::Query& query) override;
  Variant GetKey() override { return Variant(FORMAPAGO_); }
  void SetKey(const Variant& key) override { FORMAPAGO_ = static_cast<int16_t>(key.ToInt()); }
  std::string GetDescripcion() override { return DESCRIPCION; }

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
  void Enlazar(db::Statement& statement) const;
  std::unique_ptr<TBanco> bancoCobro_;
  std::unique_ptr<TBanco> bancoPago_;
};
