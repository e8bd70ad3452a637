#include "purchasing/contacto_proveedor.h"

#include "platform/db/dataset.h"
#include "platform/db/query.h"

namespace {
void Texto(db::DataSet& d, const char* nombre, std::string& v) {
  if (db::Field* f = d.FindField(nombre)) v = f->AsString();
}
void Entero(db::DataSet& d, const char* nombre, int& v) {
  if (db::Field* f = d.FindField(nombre)) v = f->AsInteger();
}
}  // namespace

TContactoProveedor::TContactoProveedor() {
  Provincia.Clear();
  Pais.Clear();
}

TContactoProveedor::~TContactoProveedor() = default;

void TContactoProveedor::LoadFromDataSet(db::DataSet& d) {
  Entero(d, "NUMEROCONT_", NUMEROCONT_);
  Texto(d, "CONTACTO_NOMBRE", Nombre);
  Texto(d, "CONTACTO_APELLIDO1", APELLIDO1);
  Texto(d, "CONTACTO_APELLIDO2", APELLIDO2);
  Texto(d, "CONTACTO_NIF", CONTACTO_NIF);
  Texto(d, "CONTACTO_DIRECCION", Direccion);
  Texto(d, "CONTACTO_POBLACION", Poblacion);
  Texto(d, "CONTACTO_PROVINCIA", ProvinciaTexto);
  Texto(d, "CONTACTO_CPOSTAL", CPostal);
  Texto(d, "CONTACTO_PAIS", PaisTexto);
  Texto(d, "CONTACTO_TELEFONO1", Telefono1);
  Texto(d, "CONTACTO_TELEFONO2", Telefono2);
  Texto(d, "CONTACTO_FAX", Fax);
  Texto(d, "CONTACTO_EMAIL", Email);
  Entero(d, "PROVINCIA_", Provincia.PROVINCIA_);
  Provincia.SetNombre(ProvinciaTexto);
  Entero(d, "PAIS_", Pais.PAIS_);
  Pais.PAIS = PaisTexto;
  Entero(d, "MUNICIPIO_", Municipio->MUNICIPIO_);
  Texto(d, "MUNICIPIO", Municipio->MUNICIPIO);
}

TContactoProveedor& TContactoProveedor::Assign(const TContactoProveedor& o) {
  NUMEROCONT_ = o.NUMEROCONT_;
  Nombre = o.Nombre;
  APELLIDO1 = o.APELLIDO1;
  APELLIDO2 = o.APELLIDO2;
  CONTACTO_NIF = o.CONTACTO_NIF;
  Direccion = o.Direccion;
  Poblacion = o.Poblacion;
  ProvinciaTexto = o.ProvinciaTexto;
  CPostal = o.CPostal;
  PaisTexto = o.PaisTexto;
  Telefono1 = o.Telefono1;
  Telefono2 = o.Telefono2;
  Fax = o.Fax;
  Email = o.Email;
  Provincia.Assign(o.Provincia);
  Pais.Assign(o.Pais);
  Municipio->Assign(*o.Municipio);
  Dato = o.Dato;
  return *this;
}

void TContactoProveedor::Enlazar(db::SqlCommand& c, const std::string& proveedor, int numero) const {
  c.ParamByName("proveedor_").SetString(proveedor);
  c.ParamByName("numerocont_").SetInteger(numero);
  c.ParamByName("Nombre").SetString(Nombre);
  c.ParamByName("APELLIDO1").SetString(APELLIDO1);
  c.ParamByName("APELLIDO2").SetString(APELLIDO2);
  c.ParamByName("CONTACTO_NIF").SetString(CONTACTO_NIF);
  c.ParamByName("Direccion").SetString(Direccion);
  c.ParamByName("Poblacion").SetString(Poblacion);
  c.ParamByName("Provincia").SetString(Provincia.PROVINCIA);
  c.ParamByName("CPostal").SetString(CPostal);
  c.ParamByName("Pais").SetString(Pais.PAIS);
  c.ParamByName("Telefono1").SetString(Telefono1);
  c.ParamByName("Telefono2").SetString(Telefono2);
  c.ParamByName("Fax").SetString(Fax);
  c.ParamByName("Email").SetString(Email);
  c.ParamByName("Provincia_").Set(Provincia.PROVINCIA_ == 0 ? Variant::Null() : Variant(Provincia.PROVINCIA_));
  c.ParamByName("Pais_").Set(Pais.PAIS_ == 0 ? Variant::Null() : Variant(Pais.PAIS_));
  const bool municipio = Municipio->MUNICIPIO_ > 0;
  c.ParamByName("MUNICIPIO_").Set(municipio ? Variant(Municipio->MUNICIPIO_) : Variant::Null());
  c.ParamByName("MUNICIPIO").Set(municipio ? Variant(Municipio->MUNICIPIO) : Variant::Null());
}
