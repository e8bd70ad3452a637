// A contact person at a supplier: who to call or write to about orders and deliveries.
#pragma once

#include <memory>
#include <string>

#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"

namespace db {
class DataSet;
class SqlCommand;
}  // namespace db

class TContactoProveedor {
 public:
  TContactoProveedor();
  virtual ~TContactoProveedor();

  // Reads the CONTACTOPROV columns the row has ("NUMEROCONT_", "CONTACTO_..." and the codes of
  // province, country and municipality); an absent column keeps its value.
  virtual void LoadFromDataSet(db::DataSet& data);
  // Copies every field, the province, the country and the municipality.
  TContactoProveedor& Assign(const TContactoProveedor& other);
  // Binds the row's parameters; the number is given by the caller (its place in the list).
  void Enlazar(db::SqlCommand& command, const std::string& proveedor, int numero) const;

  int NUMEROCONT_ = 0;
  std::string Nombre, APELLIDO1, APELLIDO2, CONTACTO_NIF, Direccion, Poblacion, ProvinciaTexto,
      CPostal, PaisTexto, Telefono1, Telefono2, Fax, Email;
  TProvincia Provincia;
  TPais Pais;
  std::unique_ptr<TMunicipio> Municipio = std::make_unique<TMunicipio>();
  int Dato = 0;  // kept for the supplier's editor; no operation reads or writes it
};
