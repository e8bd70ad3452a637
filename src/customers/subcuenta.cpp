/*
 * Fills, reloads and copies one sub-account of a customer. The constructor makes the five owned
 * objects, and the other methods use them without checking, so none may be left null. Select needs
 * the customer's code and the number set beforehand; it then reads the row through
 * LoadFromDataSet.
 */
#include "customers/subcuenta.h"

#include "customers/cliente.h"
#include "customers/lectura.h"
#include "customers/lugar.h"
#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "customers/ruta.h"

using clientes::LeerSiHay;

TSubcuenta::TSubcuenta()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      Cliente(std::make_unique<TCliente>()),
      Ruta(std::make_unique<TRuta>()),
      Municipio(std::make_unique<TMunicipio>()) {}

TSubcuenta::~TSubcuenta() = default;

void TSubcuenta::Assign(const TSubcuenta& o) {
  if (&o == this) return;
  NUMERO = o.NUMERO;
  NIF = o.NIF;
  DESCRIPCION = o.DESCRIPCION;
  DIRECCION = o.DIRECCION;
  POBLACION = o.POBLACION;
  ProvinciaTexto = o.ProvinciaTexto;
  CPOSTAL = o.CPOSTAL;
  PaisTexto = o.PaisTexto;
  TLFFIJO = o.TLFFIJO;
  TLFMOVIL = o.TLFMOVIL;
  FAX = o.FAX;
  EMAIL = o.EMAIL;
  OBSERVACIONES = o.OBSERVACIONES;
  EAN13 = o.EAN13;
  REFERENCIA = o.REFERENCIA;
  // Copying a province leaves the country inside it as it was; the sub-account's own Pais is a
  // separate object, copied next.
  Provincia->Assign(*o.Provincia);
  Pais->Assign(*o.Pais);
  Municipio->Assign(*o.Municipio);
  // Only the code is taken, so the route's description here stays what it was.
  Ruta->SetCodigo(o.Ruta->RUTA_);
  LONGITUD = o.LONGITUD;
  LATITUD = o.LATITUD;
}

void TSubcuenta::LoadFromDataSet(db::DataSet& ds) {
  LeerSiHay(ds, "CLIENTE_", Cliente->CLIENTE_);
  LeerSiHay(ds, "NUMERO", NUMERO);
  LeerSiHay(ds, "REFERENCIA", REFERENCIA);
  LeerSiHay(ds, "DESCRIPCION", DESCRIPCION);
  LeerSiHay(ds, "NIF", NIF);
  LeerSiHay(ds, "DIRECCION", DIRECCION);
  LeerSiHay(ds, "POBLACION", POBLACION);
  LeerSiHay(ds, "CPOSTAL", CPOSTAL);
  clientes::LeerLugar(ds, "PROVINCIA", "PAIS", ProvinciaTexto, PaisTexto, *Provincia, *Pais,
                      *Municipio);
  LeerSiHay(ds, "TLFFIJO", TLFFIJO);
  LeerSiHay(ds, "TLFMOVIL", TLFMOVIL);
  LeerSiHay(ds, "FAX", FAX);
  LeerSiHay(ds, "EMAIL", EMAIL);
  if (db::Field* f = ds.FindField("OBSERVACIONES"); f && !f->IsNull()) OBSERVACIONES = f->AsString();
  LeerSiHay(ds, "EAN13", EAN13);
  if (db::Field* f = ds.FindField("RUTA_"); f && !f->IsNull()) Ruta->SetCodigo(f->AsString());
  // The position the customer's storage wrote with the row.
  if (!LeerSiHay(ds, "SCLONGITUD", LONGITUD)) LeerSiHay(ds, "LONGITUD", LONGITUD);
  // Each coordinate falls back on its own, and in a row with both names the SC one wins.
  if (!LeerSiHay(ds, "SCLATITUD", LATITUD)) LeerSiHay(ds, "LATITUD", LATITUD);
}

int TSubcuenta::Select(db::Query& query) {
  query.Close();
  query.SetSql("SELECT * FROM SUBCUENTA S WHERE S.CLIENTE_ = :CLIENTE_ AND S.NUMERO=:NUMERO");
  query.ParamByName("CLIENTE_").SetInteger(Cliente->CLIENTE_);
  query.ParamByName("NUMERO").SetInteger(NUMERO);
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    query.First();
    LoadFromDataSet(query);
    // This reuses the same query, so the sub-account's row must be fully read and its count taken
    // before this call.
    Cliente->Select(query);
  }
  query.Close();
  return count;
}
