/*
 * Builds, copies and loads a contact together with the province, country and municipality objects
 * it owns. Loading goes column by column through LeerSiHay, which leaves a field as it was when
 * the row lacks the column, so a reused object keeps earlier values there. The place is read by
 * LeerLugar.
 */
#include "customers/contacto.h"

#include "customers/lectura.h"
#include "customers/lugar.h"
#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"

using clientes::LeerSiHay;

TContacto::TContacto()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      Municipio(std::make_unique<TMunicipio>()) {}

// Defined here, where the three place types are complete; the header only forward-declares them,
// and unique_ptr cannot delete an incomplete type.
TContacto::~TContacto() = default;

void TContacto::Assign(const TContacto& o) {
  if (&o == this) return;
  NUMEROCONT_ = o.NUMEROCONT_;
  Nombre = o.Nombre;
  Apellido1 = o.Apellido1;
  Apellido2 = o.Apellido2;
  NIF = o.NIF;
  CPostal = o.CPostal;
  Direccion = o.Direccion;
  Poblacion = o.Poblacion;
  ProvinciaTexto = o.ProvinciaTexto;
  PaisTexto = o.PaisTexto;
  Telefono1 = o.Telefono1;
  Telefono2 = o.Telefono2;
  Email = o.Email;
  Fax = o.Fax;
  // Copies values into the target's own objects, so the two contacts share nothing; the pointers
  // on both sides must be non-null.
  Provincia->Assign(*o.Provincia);
  Pais->Assign(*o.Pais);
  Municipio->Assign(*o.Municipio);
}

void TContacto::LoadFromDataSet(db::DataSet& ds) {
  LeerSiHay(ds, "NUMEROCONT_", NUMEROCONT_);
  LeerSiHay(ds, "CONTACTO_NOMBRE", Nombre);
  LeerSiHay(ds, "CONTACTO_APELLIDO1", Apellido1);
  LeerSiHay(ds, "CONTACTO_APELLIDO2", Apellido2);
  LeerSiHay(ds, "CONTACTO_NIF", NIF);
  LeerSiHay(ds, "CONTACTO_DIRECCION", Direccion);
  LeerSiHay(ds, "CONTACTO_CPOSTAL", CPostal);
  LeerSiHay(ds, "CONTACTO_POBLACION", Poblacion);
  clientes::LeerLugar(ds, "CONTACTO_PROVINCIA", "CONTACTO_PAIS", ProvinciaTexto, PaisTexto,
                      *Provincia, *Pais, *Municipio);
  LeerSiHay(ds, "CONTACTO_TELEFONO1", Telefono1);
  LeerSiHay(ds, "CONTACTO_TELEFONO2", Telefono2);
  LeerSiHay(ds, "CONTACTO_FAX", Fax);
  LeerSiHay(ds, "CONTACTO_EMAIL", Email);
}
