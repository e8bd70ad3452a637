// A municipality of an address: its code and name, kept by the records that carry an address.
#pragma once

#include <string>

class TMunicipio {
 public:
  TMunicipio() = default;
  ~TMunicipio() = default;

  void Assign(const TMunicipio& other);
  void Clear();
  void SetCodigo(int codigo) { MUNICIPIO_ = codigo; }
  void SetNombre(const std::string& nombre) { MUNICIPIO = nombre; }
  int GetCodigo() const { return MUNICIPIO_; }
  const std::string& GetNombre() const { return MUNICIPIO; }

  int MUNICIPIO_ = 0;
  std::string MUNICIPIO;
};
