#include "portfolio/concepto_cartera.h"

#include "platform/db/query.h"

namespace {

std::string Letra(char c) { return c ? std::string(1, c) : std::string(); }

char PrimeraLetra(const std::string& s) { return s.empty() ? '\0' : s[0]; }

}  // namespace

TConceptoCartera::TConceptoCartera() {
  Tabla = "CONCEPTOCARTERA";
  CamposClave = "CONCEPTO_";
  CodigoSecuencial = true;
  NombreEntidad = "Concepto Cartera";
}

TConceptoCarteraCliente::TConceptoCarteraCliente() {
  NombreEntidad = "Concepto Cartera Cliente";
  CodigoEntidad = "CCARCL";
  Partida = PartidaDefecto();
}

TConceptoCarteraProveedor::TConceptoCarteraProveedor() {
  NombreEntidad = "Concepto Cartera Proveedor";
  CodigoEntidad = "CCARPR";
  Partida = PartidaDefecto();
}

void TConceptoCartera::Clear() {
  Codigo = 0;
  Descripcion.clear();
  Partida = PartidaDefecto();
  Contrapartida.clear();
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

void TConceptoCartera::Assign(const TConceptoCartera& other) {
  Codigo = other.Codigo;
  Descripcion = other.Descripcion;
  Contrapartida = other.Contrapartida;
  Partida = other.Partida;
}

void TConceptoCartera::LoadFromDataSet(db::DataSet& data) {
  Codigo = data.FieldByName("concepto_").AsInteger();
  Descripcion = data.FieldByName("descripcion").AsString();
  Partida = PrimeraLetra(data.FieldByName("partida").AsString());
  Contrapartida = data.FieldByName("contrapartida").AsString();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

Variant TConceptoCartera::GetNextCode(db::Query& query) {
  constexpr int kMaximo = 9999;
  query.Close();
  query.SetSql("SELECT concepto_ FROM conceptocartera WHERE tipo_=:tipo_ ORDER BY concepto_ ASC;");
  query.ParamByName("tipo_").SetString(TipoTexto());
  query.Prepare();
  query.Open();
  int n = 1;
  if (!query.IsEmpty()) {
    query.First();
    while (n < kMaximo && !query.Eof() && query.FieldByName("concepto_").AsInteger() <= n) {
      query.Next();
      ++n;
    }
  }
  query.Close();
  return Variant(n);
}

int TConceptoCartera::Select(db::Query& query) {
  TObjetoGestion::Select(query);
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT concepto_,tipo_,descripcion,partida,contrapartida");
  query.AddSql("FROM CONCEPTOCARTERA");
  query.AddSql("WHERE concepto_=:concepto_ AND tipo_=:tipo_");
  query.ParamByName("concepto_").SetInteger(Codigo);
  query.ParamByName("tipo_").SetString(TipoTexto());
  query.Prepare();
  query.Open();
  int count = 0;
  if (!query.IsEmpty()) {
    query.First();
    LoadFromDataSet(query);
    Nuevo = false;
    Modificado = false;
    count = query.RecordCount();
  }
  query.Close();
  return count;
}

namespace {

void EnlazarConcepto(const TConceptoCartera& c, db::Statement& s) {
  s.ParamByName("CONCEPTO_").SetInteger(c.Codigo);
  s.ParamByName("TIPO_").SetString(std::string(1, c.Tipo()));
  s.ParamByName("DESCRIPCION").SetString(c.Descripcion);
  s.ParamByName("PARTIDA").SetString(Letra(c.Partida));
  s.ParamByName("CONTRAPARTIDA").SetString(c.Contrapartida);
}

}  // namespace

int TConceptoCartera::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "INSERT INTO CONCEPTOCARTERA (CONCEPTO_,TIPO_,DESCRIPCION,PARTIDA,CONTRAPARTIDA) "
      "VALUES (:CONCEPTO_,:TIPO_,:DESCRIPCION,:PARTIDA,:CONTRAPARTIDA)");
  EnlazarConcepto(*this, statement);
  return EjecutarInsert(statement);
}

int TConceptoCartera::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "UPDATE CONCEPTOCARTERA SET DESCRIPCION=:DESCRIPCION,PARTIDA=:PARTIDA,"
      "CONTRAPARTIDA=:CONTRAPARTIDA WHERE CONCEPTO_=:CONCEPTO_ AND TIPO_=:TIPO_");
  EnlazarConcepto(*this, statement);
  statement.Prepare();
  return EjecutarUpdate(statement);
}

int TConceptoCartera::Delete(db::Statement& statement) {
  statement.Close();
  statement.SetSql("DELETE FROM CONCEPTOCARTERA WHERE concepto_ = :concepto_ AND tipo_=:tipo_");
  statement.ParamByName("concepto_").SetInteger(Codigo);
  statement.ParamByName("tipo_").SetString(TipoTexto());
  statement.Prepare();
  return EjecutarInsert(statement);
}
