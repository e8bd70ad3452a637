// A shipping method: the carrier or way of delivery that a delivery note names, with the
// carrier's company details and address.
#pragma once

#include <memory>
#include <string>

#include "foundation/columnas.h"

class TMunicipio;
class TPais;
class TProvincia;

class TFormaEnvio : public TObjetoTabla<TFormaEnvio> {
 public:
  TFormaEnvio();
  ~TFormaEnvio() override;
  static const Columnas<TFormaEnvio>& Definicion();

  // LoadFromDataSet always reads the code and the description; every other column only when the
  // row has it (a document's row joined with FORMAENVIO), the rest keeping what it held. Reading
  // PAIS_ sets the country and the province's country. The stored province and country names
  // are read into the province and the country, so that writing a loaded shipping method back
  // keeps them. Select, Update and Delete let database errors reach the caller.
  static constexpr unsigned kLanzan = Errores::Consulta | Errores::Borrado;

  // The row as the province, country and town hold them: a province or country code of 0 is
  // NULL, a town without a code above 0 is NULL in both its columns. Afterwards all three flags
  // are false. Errors reach the caller.
  int Insert(db::Statement& statement) override;
  // The same values over the stored row; the row then counts as loaded.
  int Update(db::Statement& statement) override;

  // Assign (the generic one) copies every text, the province (not its own country), the country
  // and the town; not the flags.

  const std::string& GetCodigo() const { return FORMAENVIO_; }
  void SetCodigo(const std::string& codigo) { FORMAENVIO_ = codigo; }
  TProvincia& GetProvincia() { return *Provincia; }
  TPais& GetPais() { return *Pais; }
  TMunicipio& GetMunicipio() { return *Municipio; }

  std::string FORMAENVIO_;  // the key, up to 8 characters; empty: none
  std::string DESCRIPCION;
  std::string RAZONSOCIAL;
  std::string NIF;
  std::string DIRECCION;
  std::string POBLACION;
  std::string CPOSTAL;
  std::string TLF1;
  std::string TLF2;
  std::string EMAIL;
  std::string FAX;
  std::string ROPO;
  // Owned, never replaced.
  std::unique_ptr<TProvincia> Provincia;
  std::unique_ptr<TPais> Pais;
  std::unique_ptr<TMunicipio> Municipio;

 private:
  void Enlazar(db::Statement& statement) const;
};
