/*
 * Copies a supplier's contact and binds its values for the CONTACTOPROV row that
 * TProveedor::InsertContactos writes; running the statement is left to that caller.
 */
#include "purchasing/contacto_proveedor.h"

#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "platform/db/query.h"

TContactoProveedor& TContactoProveedor::Assign(const TContactoProveedor& o) {
  TContacto::Assign(o);
  Dato = o.Dato;
  return *this;
}

void TContactoProveedor::Enlazar(db::SqlCommand& c, const std::string& proveedor, int numero) const {
  c.ParamByName("proveedor_").SetString(proveedor);
  // InsertContactos passes 1, 2, 3 in list order and LoadContactos sorts by this number, so the
  // order survives a save and reload.
  c.ParamByName("numerocont_").SetInteger(numero);
  c.ParamByName("Nombre").SetString(Nombre);
  c.ParamByName("APELLIDO1").SetString(Apellido1);
  c.ParamByName("APELLIDO2").SetString(Apellido2);
  c.ParamByName("CONTACTO_NIF").SetString(NIF);
  c.ParamByName("Direccion").SetString(Direccion);
  c.ParamByName("Poblacion").SetString(Poblacion);
  c.ParamByName("Provincia").SetString(Provincia->PROVINCIA);
  c.ParamByName("CPostal").SetString(CPostal);
  c.ParamByName("Pais").SetString(Pais->PAIS);
  c.ParamByName("Telefono1").SetString(Telefono1);
  c.ParamByName("Telefono2").SetString(Telefono2);
  c.ParamByName("Fax").SetString(Fax);
  c.ParamByName("Email").SetString(Email);
  // A code of 0 is stored as NULL, while the name bound above is written either way.
  c.ParamByName("Provincia_").Set(Provincia->PROVINCIA_ == 0 ? Variant::Null() : Variant(Provincia->PROVINCIA_));
  c.ParamByName("Pais_").Set(Pais->PAIS_ == 0 ? Variant::Null() : Variant(Pais->PAIS_));
  // Code and name go together: with a code of 0 or less both are NULL, even if a name is held.
  const bool municipio = Municipio->MUNICIPIO_ > 0;
  c.ParamByName("MUNICIPIO_").Set(municipio ? Variant(Municipio->MUNICIPIO_) : Variant::Null());
  c.ParamByName("MUNICIPIO").Set(municipio ? Variant(Municipio->MUNICIPIO) : Variant::Null());
}
