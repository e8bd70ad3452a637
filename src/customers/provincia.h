// A province of an address, with its region and its country.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "customers/pais.h"
#include "foundation/columnas.h"

class TMunicipio;

class TProvincia : public TObjetoTabla<TProvincia> {
 public:
  TProvincia();
  ~TProvincia() override;

  // The key is the province's code with its country's ("PROVINCIA_;PAIS_"); the country's code
  // and name are read into Pais, which a copy leaves as it is. The region's name is read only.
  static const Columnas<TProvincia>& Definicion();

  // Code 0, empty texts, region 0, then the country back to the default one; the
  // municipalities stay.
  void Clear() override;
  bool LoadFromDataSet(db::DataSet& data) override;
  // Reloads the province by its code and its country's code; the country then takes the name of
  // the country of the province's region. Without a row the province's own fields are emptied
  // and the country stays. Errors reach the caller.
  int Select(db::Query& query) override;
  std::string GetImagen() override { return {}; }

  void ClearMunicipios();
  void SetCodigo(int codigo) { PROVINCIA_ = codigo; }
  void SetNombre(const std::string& nombre) { PROVINCIA = nombre; }
  void SetCodigoAutonomia(int codigo) { AUTONOMIA_ = codigo; }
  void SetAutonomia(const std::string& nombre) { AUTONOMIA = nombre; }
  int GetCodigo() const { return PROVINCIA_; }
  const std::string& GetNombre() const { return PROVINCIA; }
  TPais& GetPais() { return *Pais; }
  const TPais& GetPais() const { return *Pais; }

  int PROVINCIA_ = 0;
  std::string PROVINCIA;
  int AUTONOMIA_ = 0;
  std::string AUTONOMIA;
  std::string NUT_III;
  std::unique_ptr<TPais> Pais;
  std::vector<std::unique_ptr<TMunicipio>> Municipios;
};
