// A sub-account of a customer: a branch or site billed apart, with its own name, address and
// route, numbered within the customer.
#pragma once

#include <memory>
#include <string>

namespace db {
class DataSet;
class Query;
}
class TCliente;
class TMunicipio;
class TPais;
class TProvincia;
class TRuta;

class TSubcuenta {
 public:
  TSubcuenta();
  ~TSubcuenta();
  TSubcuenta(const TSubcuenta&) = delete;
  TSubcuenta& operator=(const TSubcuenta&) = delete;

  // Copies the number, texts, province, country, municipality, route code and position; not the
  // customer nor the owning document.
  void Assign(const TSubcuenta& other);
  // The sub-account's columns the row has; a NULL observation or route leaves what was held.
  // Errors reach the caller.
  void LoadFromDataSet(db::DataSet& ds);
  // The sub-account of (customer code, number) and then its customer. Errors reach the caller.
  int Select(db::Query& query);
  void SetNumero(int numero) { NUMERO = numero; }
  // Called by the customer just before it frees the sub-account.
  void BeforeDestroy() {}

  int NUMERO = 0;
  std::string NIF;
  std::string DESCRIPCION;
  std::string DIRECCION;
  std::string POBLACION;
  std::string ProvinciaTexto;
  std::string CPOSTAL;
  std::string PaisTexto;
  std::string TLFFIJO;
  std::string TLFMOVIL;
  std::string FAX;
  std::string EMAIL;
  std::string OBSERVACIONES;
  std::string EAN13;
  std::string REFERENCIA;
  std::unique_ptr<TProvincia> Provincia;
  std::unique_ptr<TPais> Pais;
  double LONGITUD = 0;  // read from SCLONGITUD (or LONGITUD) when the row has it
  double LATITUD = 0;
  std::unique_ptr<TCliente> Cliente;  // by code
  std::unique_ptr<TRuta> Ruta;
  std::unique_ptr<TMunicipio> Municipio;
};
