// A delivery address of a customer: where its goods go and the site they serve.
#pragma once

#include <memory>
#include <string>

namespace db {
class DataSet;
}
class TCliente;
class TMunicipio;
class TPais;
class TProvincia;

class TDireccionEnvio {
 public:
  TDireccionEnvio();
  ~TDireccionEnvio();
  TDireccionEnvio(const TDireccionEnvio&) = delete;
  TDireccionEnvio& operator=(const TDireccionEnvio&) = delete;

  // Copies the texts, province, country and municipality; not the customer reference.
  void Assign(const TDireccionEnvio& other);
  // The ENVIO_ columns, the province, country and municipality codes, each only when the row has
  // it; ENVIO_Provincia and ENVIO_Pais also name the province and the country. Errors reach the
  // caller.
  void LoadFromDataSet(db::DataSet& ds);

  std::string Direccion;
  std::string Poblacion;
  std::string ProvinciaTexto;
  std::string CPostal;
  std::string PaisTexto;
  std::string Telefono1;
  std::string Telefono2;
  std::string Fax;
  std::string Email;
  std::string Obra;
  std::unique_ptr<TProvincia> Provincia;
  std::unique_ptr<TPais> Pais;
  TCliente* Cliente = nullptr;  // not owned
  std::unique_ptr<TMunicipio> Municipio;
};
