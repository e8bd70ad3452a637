/*
 * Builds, copies and loads a delivery address with its own province, country and municipality
 * objects. A load overwrites only what the row carries: a missing column leaves the old value,
 * while a NULL one empties the text.
 */
#include "customers/direccion_envio.h"

#include "customers/lectura.h"
#include "customers/lugar.h"
#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"

using clientes::LeerSiHay;

TDireccionEnvio::TDireccionEnvio()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      Municipio(std::make_unique<TMunicipio>()) {}

TDireccionEnvio::~TDireccionEnvio() = default;

void TDireccionEnvio::Assign(const TDireccionEnvio& o) {
  if (&o == this) return;
  Direccion = o.Direccion;
  Poblacion = o.Poblacion;
  ProvinciaTexto = o.ProvinciaTexto;
  CPostal = o.CPostal;
  PaisTexto = o.PaisTexto;
  Telefono1 = o.Telefono1;
  Telefono2 = o.Telefono2;
  Fax = o.Fax;
  Email = o.Email;
  Obra = o.Obra;
  // The place objects are copied by value, never handed over, so changing one address later does
  // not alter the other.
  Provincia->Assign(*o.Provincia);
  Pais->Assign(*o.Pais);
  Municipio->Assign(*o.Municipio);
}

void TDireccionEnvio::LoadFromDataSet(db::DataSet& ds) {
  LeerSiHay(ds, "ENVIO_Direccion", Direccion);
  LeerSiHay(ds, "ENVIO_Poblacion", Poblacion);
  LeerSiHay(ds, "ENVIO_CPostal", CPostal);
  // Only the two names carry the ENVIO_ prefix. LeerLugar reads the codes as plain PROVINCIA_,
  // PAIS_ and MUNICIPIO_, so the query must expose this address's codes under those names.
  clientes::LeerLugar(ds, "ENVIO_Provincia", "ENVIO_Pais", ProvinciaTexto, PaisTexto, *Provincia, *Pais,
                      *Municipio);
  LeerSiHay(ds, "ENVIO_Telefono1", Telefono1);
  LeerSiHay(ds, "ENVIO_Telefono2", Telefono2);
  LeerSiHay(ds, "ENVIO_Fax", Fax);
  LeerSiHay(ds, "ENVIO_Email", Email);
  LeerSiHay(ds, "ENVIO_Obra", Obra);
}
