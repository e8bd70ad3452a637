/*
 * Reads and writes portfolio concepts, which two sides keep in one table with separate numbering.
 * The base class holds all the SQL and asks the derived class for its side letter and default
 * posting side. That letter reaches the statements through the calculated column TIPO_, which
 * Enlazar binds together with the fields.
 */
#include "portfolio/concepto_cartera.h"

#include "platform/db/query.h"

TConceptoCartera::TConceptoCartera() {
  Tabla = "CONCEPTOCARTERA";
  CamposClave = "CONCEPTO_";
  CodigoSecuencial = true;
  NombreEntidad = "Concepto Cartera";
  Inicializar();
}

const Columnas<TConceptoCartera>& TConceptoCartera::Definicion() {
  static const Columnas<TConceptoCartera> c = Columnas<TConceptoCartera>()
      .Entero("CONCEPTO_", &TConceptoCartera::Codigo).Clave()
      .Calculada("TIPO_", [](const TConceptoCartera& o) { return Variant(o.TipoTexto()); })
      .Texto("DESCRIPCION", &TConceptoCartera::Descripcion).Descripcion()
      .Letra("PARTIDA", &TConceptoCartera::Partida).DefectoPropio()
      .Texto("CONTRAPARTIDA", &TConceptoCartera::Contrapartida);
  return c;
}

TConceptoCarteraCliente::TConceptoCarteraCliente() {
  NombreEntidad = "Concepto Cartera Cliente";
  CodigoEntidad = "CCARCL";
  // Set here and not in the base constructor, because while the base is being built the call could
  // not reach this class's PartidaDefecto, which is pure virtual there.
  Partida = PartidaDefecto();
}

TConceptoCarteraProveedor::TConceptoCarteraProveedor() {
  NombreEntidad = "Concepto Cartera Proveedor";
  CodigoEntidad = "CCARPR";
  Partida = PartidaDefecto();
}

void TConceptoCartera::Clear() {
  TObjetoTabla<TConceptoCartera>::Clear();
  // Has to follow the generic Clear, which would otherwise overwrite the side's letter with the
  // declared default.
  Partida = PartidaDefecto();
}

Variant TConceptoCartera::GetNextCode(db::Query& query) {
  constexpr int kMaximo = 9999;
  query.Close();
  query.SetSql("SELECT concepto_ FROM conceptocartera WHERE tipo_=:tipo_ ORDER BY concepto_ ASC;");
  query.ParamByName("tipo_").SetString(TipoTexto());
  query.Prepare();
  query.Open();
  // Walks the sorted numbers while they keep up with n and stops at the first gap: with 1, 2 and 4
  // stored, n reaches 3, 4 is greater, and 3 is returned. An empty side gives 1.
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

// The row of this side only: the generic statements with the side letter added to their key.
int TConceptoCartera::Select(db::Query& query) {
  TObjetoGestion::Select(query);
  query.Close();
  query.SetSql(Definicion().SqlSelect(Tabla) + " AND TIPO_=:TIPO_");
  Definicion().Enlazar(*this, query);
  query.Prepare();
  return AbrirYCargar(query);
}

int TConceptoCartera::Update(db::Statement& statement) {
  statement.Close();
  // puerta-segura: master data stored whole by its editor; no sale, document or other session's mark writes it
  statement.SetSql(
      "UPDATE CONCEPTOCARTERA SET DESCRIPCION=:DESCRIPCION,PARTIDA=:PARTIDA,"
      "CONTRAPARTIDA=:CONTRAPARTIDA WHERE CONCEPTO_=:CONCEPTO_ AND TIPO_=:TIPO_");
  Definicion().Enlazar(*this, statement);
  statement.Prepare();
  return EjecutarUpdate(statement);
}

int TConceptoCartera::Delete(db::Statement& statement) {
  statement.Close();
  statement.SetSql(Definicion().SqlDelete(Tabla) + " AND TIPO_=:TIPO_");
  Definicion().Enlazar(*this, statement);
  statement.Prepare();
  return EjecutarInsert(statement);
}
