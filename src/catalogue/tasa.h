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
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // Clear clears both VAT objects too (key 0, still written as NULL); Assign copies them.
  // "TASA_" is required; every other column, and each VAT object, is read only when present.
  // A row of TASAS alone gives the VAT keys but not their percentages.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Afterwards the object counts as loaded.
  int Delete(db::Statement& statement) override;
  // Afterwards no flag is set.
  int Update(db::Statement& statement) override;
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
};
