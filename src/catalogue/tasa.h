// An additional tax or levy an article can carry: a percentage and a fixed amount, whether the
// price already includes it, the VAT charged on the levy itself when sold and when bought, and
// its two accounts.
#pragma once

#include <memory>

#include "catalogue/iva.h"
#include "foundation/columnas.h"

class TTasa : public TObjetoTabla<TTasa> {
 public:
  TTasa();
  ~TTasa() override;
  static const Columnas<TTasa>& Definicion();

  // Both VAT objects are cleared too (key 0, still written as NULL).
  void Clear() override;
  // "TASA_" is required; every other column, and each VAT object, is read only when present.
  // A row of TASAS alone gives the VAT keys but not their percentages.
  void LoadFromDataSet(db::DataSet& data) override;
  int Insert(db::Statement& statement) override;
  // Errors reach the caller.
  int Select(db::Query& query) override;
  int Delete(db::Statement& statement) override;
  int Update(db::Statement& statement) override;

  void Assign(const TTasa& other);
  void SetCodigo(int codigo) { TASA_ = codigo; }

  int TASA_ = 0;
  std::string NOMBRE_TASA;
  double PORCENTAJE_TASA = 0;
  double IMPORTE_TASA = 0;
  bool TASA_INCLUIDA = false;
  std::string CCVENTA_TASA;
  std::string CCCOMPRA_TASA;
  // Owned; they always exist. Their keys are written as NULL when not above 0.
  std::unique_ptr<TIva> IvaVenta;
  std::unique_ptr<TIva> IvaCompra;

 private:
  void Enlazar(db::Statement& statement) const;
  int Ejecutar(db::Statement& statement);
};
