// A country of an address, with its provinces. The till product maintains the countries; this
// system only reads them and keeps their codes in its own rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/columnas.h"

class TProvincia;

class TPais : public TObjetoTabla<TPais> {
 public:
  TPais();
  ~TPais() override;

  // Code, both ISO codes and name; the default country is 724, "España", "ES", "ESP".
  static const Columnas<TPais>& Definicion();

  // The default country, no provinces.
  void Clear() override;
  // Reads the country of the current row and the provinces of the rows that follow with the same
  // code; leaves the dataset on the first row of the next country or at its end.
  bool LoadFromDataSet(db::DataSet& data) override;
  // Reloads the country by its code with its provinces; without a row the default country's
  // values are taken. Errors reach the caller.
  int Select(db::Query& query) override;
  std::string GetImagen() override { return {}; }

  void ClearProvincias();
  void SetCodigo(int codigo) { PAIS_ = codigo; }
  void SetNombre(const std::string& nombre) { PAIS = nombre; }
  int GetCodigo() const { return PAIS_; }
  const std::string& GetNombre() const { return PAIS; }

  int PAIS_ = 724;
  std::string ISO3166_3;
  std::string ISO3166_2;
  std::string PAIS;
  std::vector<std::unique_ptr<TProvincia>> Provincias;
};
