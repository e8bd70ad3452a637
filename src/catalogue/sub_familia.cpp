#include "catalogue/sub_familia.h"

#include <stdexcept>

#include "catalogue/familia.h"
#include "platform/db/savepoint.h"

TSubFamilia::TSubFamilia() : Propiedades(std::make_unique<TConjuntoPropiedades>()) {
  Tabla = "SUBFAMILIA";
  CamposClave = "SUBFAMILIA_";
  LongitudCodigo = 4;
  NombreEntidad = "Subfamilia";
  CodigoEntidad = "SUBFAM";
  Inicializar();
}

TSubFamilia::~TSubFamilia() = default;

const Columnas<TSubFamilia>& TSubFamilia::Definicion() {
  static const Columnas<TSubFamilia> c = Columnas<TSubFamilia>()
                                             .Texto("SUBFAMILIA_", &TSubFamilia::SUBFAMILIA_).Clave()
                                             .Texto("NOMBRE", &TSubFamilia::NOMBRE).Descripcion()
                                             .Texto("CTACON", &TSubFamilia::CTACON)
                                             .Texto("CTACON_COMPRAS", &TSubFamilia::CTACON_COMPRAS)
                                             .Texto("FORMULASTOCK", &TSubFamilia::FORMULASTOCK);
  return c;
}

void TSubFamilia::Clear() {
  if (Familia) Familia->Clear();
  Propiedades->Clear();
  TObjetoTabla<TSubFamilia>::Clear();
}

namespace {

// The joined query names the subfamily's columns with aliases; a row of the table itself has
// the plain names.
std::string Alias(db::DataSet& data, const char* alias, const char* columna) {
  if (db::Field* f = data.FindField(alias)) return f->AsString();
  return data.FieldByName(columna).AsString();
}

}  // namespace

void TSubFamilia::LoadFromDataSet(db::DataSet& data) {
  SUBFAMILIA_ = data.FieldByName("SUBFAMILIA_").AsString();
  NOMBRE = Alias(data, "NOMSF", "NOMBRE");
  CTACON = Alias(data, "CTACONSF_VENTAS", "CTACON");
  CTACON_COMPRAS = Alias(data, "CTACONSF_COMPRAS", "CTACON_COMPRAS");
  if (Familia) {
    try {
      Familia->LoadFromDataSet(data);
    } catch (const std::exception&) {
      // A row without the family's columns still loads the subfamily.
    }
  }
  if (db::Field* f = data.FindField("FORMULASTOCK")) FORMULASTOCK = f->AsString();
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

void TSubFamilia::EnlazarFila(db::Statement& statement) const {
  if (!Familia) throw std::logic_error("La subfamilia " + SUBFAMILIA_ + " no tiene familia");
  statement.ParamByName("subfamilia_").SetString(SUBFAMILIA_);
  statement.ParamByName("familia_").SetString(Familia->FAMILIA_);
  statement.ParamByName("nombre").SetString(NOMBRE);
  statement.ParamByName("ctacon_ventas").SetString(CTACON);
  statement.ParamByName("formulastock").SetString(FORMULASTOCK);
  statement.ParamByName("ctacon_compras").SetString(CTACON_COMPRAS);
}

int TSubFamilia::Insert(db::Statement& statement) {
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.SetSql(
      "INSERT INTO SUBFAMILIA (subfamilia_, familia_, nombre, ctacon, formulastock, "
      "ctacon_compras) VALUES (:subfamilia_, :familia_, :nombre, :ctacon_ventas, :formulastock, "
      ":ctacon_compras)");
  EnlazarFila(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  InsertPropiedades(statement);
  punto.Release();
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TSubFamilia::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql(
      "SELECT SF.SUBFAMILIA_, SF.NOMBRE AS NOMSF, SF.CTACON AS CTACONSF_VENTAS, SF.CTACON_COMPRAS "
      "AS CTACONSF_COMPRAS, SF.FAMILIA_, F.NOMBRE AS NOMFAM, F.CTACON AS CTACONF_VENTAS, "
      "F.CTACON_COMPRAS AS CTACONF_COMPRAS, SF.FORMULASTOCK");
  query.AddSql("FROM SUBFAMILIA SF JOIN FAMILIA F ON SF.FAMILIA_=F.FAMILIA_");
  query.AddSql("WHERE SF.subfamilia_ = :subfamilia_");
  query.ParamByName("subfamilia_").SetString(SUBFAMILIA_);
  return AbrirYCargar(query);
}

int TSubFamilia::Update(db::Statement& statement) {
  // The property rows are deleted and written again: a failure half-way would lose them, so the
  // whole update is undone and the caller hears of it.
  db::Savepoint punto(statement.transaction());
  statement.Close();
  statement.SetSql(
      "UPDATE SUBFAMILIA SET nombre = :nombre, ctacon = :ctacon_ventas, ctacon_compras = "
      ":ctacon_compras, familia_ = :familia_, formulastock = :formulastock WHERE subfamilia_ = "
      ":subfamilia_");
  EnlazarFila(statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  DeletePropiedades(statement);
  InsertPropiedades(statement);
  punto.Release();
  Cargado = true;
  Nuevo = Modificado = false;
  return rows;
}

void TSubFamilia::Assign(const TSubFamilia& other) {
  if (&other == this) return;
  SUBFAMILIA_ = other.SUBFAMILIA_;
  NOMBRE = other.NOMBRE;
  CTACON = other.CTACON;
  CTACON_COMPRAS = other.CTACON_COMPRAS;
  Propiedades->Assign(*other.Propiedades);
  FORMULASTOCK = other.FORMULASTOCK;
  IncPrecio = other.IncPrecio;
  if (Familia && other.Familia) Familia->Assign(*other.Familia);
}

int TSubFamilia::InsertPropiedades(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "INSERT INTO SUBF_PROP (subfamilia_, propiedad_) VALUES (:subfamilia_, :propiedad_)");
  for (const auto& p : Propiedades->Lista) {
    statement.ParamByName("subfamilia_").SetString(SUBFAMILIA_);
    statement.ParamByName("propiedad_").SetString(p->PROPIEDAD_);
    statement.ExecQuery();
  }
  statement.Close();
  return Propiedades->GetCount();
}

int TSubFamilia::DeletePropiedades(db::Statement& statement) {
  statement.Close();
  statement.SetSql("DELETE FROM SUBF_PROP WHERE SUBFAMILIA_ = :SUBFAMILIA_");
  statement.ParamByName("SUBFAMILIA_").SetString(SUBFAMILIA_);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}
