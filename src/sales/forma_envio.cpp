/*
 * Maps a shipping method to its FORMAENVIO row through one column table and writes that row with
 * hand-written INSERT and UPDATE texts. Both writes follow the same path: clear the caller's
 * statement, add the SQL, bind the values through Enlazar, execute, then set the state flags.
 * Province, country and town are owned objects created with the shipping method, so the column
 * table and the binding can reach through them without checking for null.
 */
#include "sales/forma_envio.h"

#include "customers/municipio.h"
#include "customers/pais.h"
#include "customers/provincia.h"
#include "platform/db/rows.h"

TFormaEnvio::TFormaEnvio()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      Municipio(std::make_unique<TMunicipio>()) {
  Tabla = "FORMAENVIO";
  CamposClave = "FORMAENVIO_";
  NombreEntidad = "Forma Envío";
  CodigoEntidad = "FRMENV";
  LongitudCodigo = 8;
  Inicializar();
  Provincia->Clear();
  Pais->Clear();
}

// Defined here, where the three owned types are complete; the header only forward-declares them,
// and unique_ptr cannot delete an incomplete type.
TFormaEnvio::~TFormaEnvio() = default;

const Columnas<TFormaEnvio>& TFormaEnvio::Definicion() {
  using F = TFormaEnvio;
  // Built on the first call and shared by every instance afterwards, so it holds member pointers
  // and no object's values.
  static const Columnas<F> c =
      Columnas<F>()
          .Texto("FORMAENVIO_", &F::FORMAENVIO_).Clave()
          .Texto("DESCRIPCION", &F::DESCRIPCION).Descripcion()
          .Texto("RAZONSOCIAL", &F::RAZONSOCIAL).Opcional()
          .Texto("NIF", &F::NIF).Opcional()
          .Texto("DIRECCION", &F::DIRECCION).Opcional()
          .Texto("POBLACION", &F::POBLACION).Opcional()
          .Texto("CPOSTAL", &F::CPOSTAL).Opcional()
          .Relacion("PROVINCIA_", &F::Provincia, &TProvincia::PROVINCIA_, Nulo::Cero).Opcional()
          // The stored names come back with the row: an update of a loaded shipping method
          // writes them as they were instead of the empty names of objects never loaded.
          .Unida("PROVINCIA", &F::Provincia, &TProvincia::PROVINCIA).Escrita()
          .Relacion("PAIS_", &F::Pais, &TPais::PAIS_, Nulo::Cero).Opcional()
          .AlLeer([](F& f) { f.Provincia->GetPais().SetCodigo(f.Pais->PAIS_); })
          .Unida("PAIS", &F::Pais, &TPais::PAIS).Escrita()
          .Texto("TLF1", &F::TLF1).Opcional()
          .Texto("TLF2", &F::TLF2).Opcional()
          .Texto("EMAIL", &F::EMAIL).Opcional()
          .Texto("FAX", &F::FAX).Opcional()
          .Texto("ROPO", &F::ROPO).Opcional()
          .Relacion("MUNICIPIO_", &F::Municipio, &TMunicipio::MUNICIPIO_).Opcional()
          // Stored only with a town code above 0 (Enlazar).
          .Unida("MUNICIPIO", &F::Municipio, &TMunicipio::MUNICIPIO).Escrita();
  return c;
}

void TFormaEnvio::Enlazar(db::Statement& s) const {
  Definicion().Enlazar(*this, s);
  // Insert names its phone parameters differently from the columns TLF1 and TLF2, so they are
  // bound here by hand. Update uses Tlf1 and Tlf2, so there FindParam finds nothing and these two
  // lines do nothing.
  if (db::Param* p = s.FindParam("Telefono1")) p->SetString(TLF1);
  if (db::Param* p = s.FindParam("Telefono2")) p->SetString(TLF2);
  // Must follow the general binding, whose value it replaces: with town code 0 and a name still
  // held, the name is stored as NULL.
  if (Municipio->MUNICIPIO_ <= 0) s.ParamByName("MUNICIPIO").Set(Variant::Null());
}

int TFormaEnvio::Insert(db::Statement& s) {
  s.Close();
  s.ClearSql();
  s.AddSql("INSERT INTO FORMAENVIO (FORMAENVIO_,DESCRIPCION,RAZONSOCIAL,NIF,Direccion,Poblacion,Provincia,CPostal,Pais,Tlf1,Tlf2,Fax,Email,Provincia_,Pais_,MUNICIPIO_, MUNICIPIO, ROPO) ");
  s.AddSql("VALUES (:FORMAENVIO_,:DESCRIPCION,:RAZONSOCIAL,:NIF,:Direccion,:Poblacion,:Provincia,:CPostal,:Pais,:Telefono1,:Telefono2,:Fax,:Email,:Provincia_,:Pais_,:MUNICIPIO_, :MUNICIPIO, :ROPO)");
  Enlazar(s);
  const int rows = db::ExecuteAndClose(s);
  // Reached only when the execution did not throw, so a failed insert leaves the flags as they
  // were.
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TFormaEnvio::Update(db::Statement& s) {
  s.Close();
  s.ClearSql();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  s.AddSql("UPDATE FORMAENVIO SET DESCRIPCION=:DESCRIPCION, RAZONSOCIAL=:RAZONSOCIAL,NIF=:NIF,Direccion=:Direccion,Poblacion=:Poblacion,Provincia=:Provincia,CPostal=:CPostal,Pais=:Pais,Tlf1=:Tlf1,Tlf2=:Tlf2,Fax=:Fax,Email=:Email,Provincia_=:Provincia_,Pais_=:Pais_,MUNICIPIO_=:MUNICIPIO_,MUNICIPIO=:MUNICIPIO, ROPO=:ROPO");
  // The key is only searched for, never rewritten: after a change of code this addresses the row
  // with the new code, and returns 0 if there is none.
  s.AddSql("WHERE FORMAENVIO_=:FORMAENVIO_");
  Enlazar(s);
  const int rows = db::ExecuteAndClose(s);
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}
