/*
 * Stores and loads prospects through one column declaration, which also generates the INSERT and
 * UPDATE texts and binds their parameters. Province, country and customer are owned objects whose
 * codes and names are mapped straight onto the prospect's columns. ProvinciaTexto and PaisTexto
 * lie outside that declaration, so Clear, LoadFromDataSet and Assign look after them separately.
 */
#include "customers/posible_cliente.h"

#include "customers/cliente.h"
#include "customers/lectura.h"
#include "customers/pais.h"
#include "customers/provincia.h"

TPosibleCliente::TPosibleCliente()
    : Provincia(std::make_unique<TProvincia>()),
      Pais(std::make_unique<TPais>()),
      Cliente(std::make_unique<TCliente>()) {
  NombreEntidad = "Posible Cliente";
  CodigoEntidad = "POSCLI";
  Tabla = "POSIBLECLIENTE";
  CamposClave = "POSIBLECLIENTE_";
  CodigoSecuencial = true;
  Inicializar();
}

TPosibleCliente::~TPosibleCliente() = default;

// A Relacion column reads and writes a member of the owned object, so PROVINCIA and PROVINCIA_
// both go through Provincia, and PAIS and PAIS_ through Pais. Those pointers must stay non-null.
const Columnas<TPosibleCliente>& TPosibleCliente::Definicion() {
  using P = TPosibleCliente;
  static const Columnas<P> c =
      Columnas<P>()
          .Entero("POSIBLECLIENTE_", &P::POSIBLECLIENTE_).Clave()
          .Texto("NOMBRE", &P::NOMBRE).Descripcion()
          .Texto("NIF", &P::NIF)
          .Texto("DIRECCION", &P::DIRECCION)
          .Texto("POBLACION", &P::POBLACION)
          // The names stored are those of the province and country the prospect is in.
          .Relacion("PROVINCIA", &P::Provincia, &TProvincia::PROVINCIA)
          .Texto("CPOSTAL", &P::CPOSTAL)
          .Relacion("PAIS", &P::Pais, &TPais::PAIS)
          .Texto("EMAIL", &P::EMAIL)
          .Texto("NOMCOMERCIAL", &P::NOMCOMERCIAL)
          .Texto("TLFFIJO", &P::TLFFIJO)
          .Texto("TLFMOVIL", &P::TLFMOVIL)
          .Texto("FAX", &P::FAX)
          .Texto("OBSERVACIONES", &P::OBSERVACIONES)
          .Texto("VENDEDOR_CLI", &P::VENDEDOR_CLI, Nulo::Vacio)
          .Fecha("FECHAALTA", &P::FECHAALTA, Nulo::Nunca)
          .Relacion("CLIENTE_", &P::Cliente, &TCliente::CLIENTE_)
          .Relacion("PROVINCIA_", &P::Provincia, &TProvincia::PROVINCIA_)
          .Relacion("PAIS_", &P::Pais, &TPais::PAIS_)
          .Texto("TIPODOCUMENTO", &P::TIPODOCUMENTO).Opcional();
  return c;
}

void TPosibleCliente::Clear() {
  TObjetoTabla<TPosibleCliente>::Clear();
  ProvinciaTexto.clear();
  PaisTexto.clear();
}

// PrimerHueco compares the codes with a count from 1, so it needs the ascending order, and it
// closes the query. Codes 1, 2, 4 give 3, since 3 is below 4; an empty table gives 1.
Variant TPosibleCliente::GetNextCode(db::Query& query) {
  query.Close();
  query.SetSql("SELECT posiblecliente_ FROM posiblecliente ORDER BY posiblecliente_ ASC");
  query.Open();
  return Variant(clientes::PrimerHueco(query, 1, 9999));
}

bool TPosibleCliente::LoadFromDataSet(db::DataSet& data) {
  TObjetoTabla<TPosibleCliente>::LoadFromDataSet(data);
  ProvinciaTexto = Provincia->PROVINCIA;
  PaisTexto = Pais->PAIS;
  // The province holds a country object of its own, separate from Pais; its code is part of the
  // province's key and has to match.
  Provincia->GetPais().SetCodigo(Pais->PAIS_);
  return true;
}

// Must run after Enlazar, which binds the plain values: a country code of 0 would otherwise be
// sent as 0 instead of NULL. The object itself keeps its 0 or "0".
void TPosibleCliente::CompletarParametros(db::Statement& st) const {
  if (VENDEDOR_CLI == "0") st.ParamByName("VENDEDOR_CLI").SetNull();
  if (Provincia->PROVINCIA_ == 0) st.ParamByName("PROVINCIA_").SetNull();
  if (Pais->PAIS_ == 0) st.ParamByName("PAIS_").SetNull();
}

int TPosibleCliente::Insert(db::Statement& statement) {
  // Stamped before binding, so the stored row and the object in memory carry the same date; a date
  // already set is kept.
  if (FECHAALTA.IsZero()) FECHAALTA = TDateTime::Now();
  statement.Close();
  statement.SetSql(Definicion().SqlInsert(Tabla));
  Definicion().Enlazar(*this, statement);
  CompletarParametros(statement);
  return EjecutarInsert(statement);
}

int TPosibleCliente::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlUpdate(Tabla));
  Definicion().Enlazar(*this, statement);
  CompletarParametros(statement);
  return EjecutarUpdate(statement);
}

TPosibleCliente& TPosibleCliente::Assign(const TPosibleCliente& o) {
  if (&o == this) return *this;
  TObjetoTabla<TPosibleCliente>::Assign(o);
  // The base copies declared columns only, and these two texts are not among them.
  ProvinciaTexto = o.ProvinciaTexto;
  PaisTexto = o.PaisTexto;
  return *this;
}
