// A province of an address, with its region and its country.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/objeto_gestion.h"

class TPais;
class TMunicipio;

class TProvincia : public TObjetoGestion {
 public:
  TProvincia();
  ~TProvincia() override;

  // Code 0, empty texts, region 0, then the country back to the default one.
  void Clear() override;
  void LoadFromDataSet(db::DataSet& data) override;
  // Reloads the province by its code and its country's code; the country then takes the name of
  // the country of the province's region. Without a row the province's own fields are emptied
  // and the country stays. Errors reach the caller.
  int Select(db::Query& query) override;
  Variant GetKey() override { return Variant(); }
  std::string GetDescripcion() override { return {}; }
  std::string GetImagen() override { return {}; }

  // Copies code, name, region and NUT code; neither the country nor the municipalities.
  void Assign(const TProvincia& other);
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
