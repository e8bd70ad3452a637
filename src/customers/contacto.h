// A contact person: name, tax number, address and phones. A customer's contacts are
// `TContactoCliente`, a supplier's `TContactoProveedor`.
#pragma once

#include <memory>
#include <string>

namespace db {
class DataSet;
}
class TMunicipio;
class TPais;
class TProvincia;

class TContacto {
 public:
  TContacto();
  virtual ~TContacto();
  TContacto(const TContacto&) = delete;
  TContacto& operator=(const TContacto&) = delete;

  // Copies the number, the texts, province, country and municipality.
  void Assign(const TContacto& other);
  // NUMEROCONT_, the CONTACTO_ columns and the province, country and municipality codes, each
  // only when the row has it. Errors reach the caller.
  virtual void LoadFromDataSet(db::DataSet& ds);

  int NUMEROCONT_ = 0;
  std::string Nombre;
  std::string Apellido1;
  std::string Apellido2;
  std::string NIF;
  std::string CPostal;
  std::string Direccion;
  std::string Poblacion;
  std::string ProvinciaTexto;
  std::string PaisTexto;
  std::string Telefono1;
  std::string Telefono2;
  std::string Email;
  std::string Fax;
  std::unique_ptr<TProvincia> Provincia;
  std::unique_ptr<TPais> Pais;
  std::unique_ptr<TMunicipio> Municipio;
};

// A contact of a customer; the customer's storage writes its customer code from itself.
class TContactoCliente : public TContacto {
 public:
  // Copies the contact; not the customer code.
  void Assign(const TContactoCliente& other) { TContacto::Assign(other); }

  int CLIENTE_ = 0;
};
