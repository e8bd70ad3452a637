#include "catalogue/familia.h"

#include "platform/db/query.h"

void TRegistroFamilia::Clear() {
  TObjetoTabla<TFamilia>::Clear();
  static_cast<TFamilia*>(this)->ClearSubFamilias();
}

TConjuntoSubFamilias::TConjuntoSubFamilias() = default;
TConjuntoSubFamilias::~TConjuntoSubFamilias() = default;

void TConjuntoSubFamilias::ClearSubFamilias() { SubFamilias.clear(); }

int TConjuntoSubFamilias::LoadSubFamilias(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT subfamilia_, nombre, ctacon, ctacon_compras");
  query.AddSql("FROM subfamilia");
  query.AddSql("ORDER BY subfamilia_ ASC");
  query.Open();
  const int count = query.RecordCount();
  if (count > 0) {
    for (query.First(); !query.Eof(); query.Next()) {
      auto sf = std::make_unique<TSubFamilia>();
      sf->SetCodigo(query.FieldByName("subfamilia_").AsString());
      sf->SetNombre(query.FieldByName("nombre").AsString());
      sf->SetCtaConVentas(query.FieldByName("ctacon").AsString());
      sf->SetCtaConCompras(query.FieldByName("ctacon_compras").AsString());
      SubFamilias.push_back(std::move(sf));
    }
  }
  query.Close();
  return count;
}

TFamilia::TFamilia() {
  Tabla = "FAMILIA";
  CamposClave = "FAMILIA_";
  LongitudCodigo = 3;
  NombreEntidad = "Familia";
  CodigoEntidad = "FAMILI";
  Inicializar();
}

TFamilia::~TFamilia() = default;

const Columnas<TFamilia>& TFamilia::Definicion() {
  static const Columnas<TFamilia> c = Columnas<TFamilia>()
                                          .Texto("FAMILIA_", &TFamilia::FAMILIA_).Clave()
                                          .Texto("NOMBRE", &TFamilia::NOMBRE).Descripcion()
                                          .Texto("CTACON", &TFamilia::CTACON)
                                          .Texto("CTACON_COMPRAS", &TFamilia::CTACON_COMPRAS);
  return c;
}

namespace {

std::string Alias(db::DataSet& data, const char* alias, const char* columna) {
  if (db::Field* f = data.FindField(alias)) return f->AsString();
  return data.FieldByName(columna).AsString();
}

}  // namespace

void TFamilia::LoadFromDataSet(db::DataSet& data) {
  FAMILIA_ = data.FieldByName("FAMILIA_").AsString();
  NOMBRE = Alias(data, "NOMFAM", "NOMBRE");
  CTACON = Alias(data, "CTACONF_VENTAS", "CTACON");
  CTACON_COMPRAS = Alias(data, "CTACONF_COMPRAS", "CTACON_COMPRAS");
  Cargado = true;
  Nuevo = false;
  Modificado = false;
}

int TFamilia::Ejecutar(db::Statement& statement) {
  statement.ParamByName("familia_").SetString(FAMILIA_);
  statement.ParamByName("nombre").SetString(NOMBRE);
  statement.ParamByName("ctacon_ventas").SetString(CTACON);
  statement.ParamByName("ctacon_compras").SetString(CTACON_COMPRAS);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

int TFamilia::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "INSERT INTO FAMILIA VALUES (UPPER(:familia_), :nombre, :ctacon_ventas, :ctacon_compras)");
  const int rows = Ejecutar(statement);
  Nuevo = Modificado = Cargado = false;
  return rows;
}

int TFamilia::Select(db::Query& query) {
  query.Close();
  query.SetSql(
      "SELECT FAMILIA_, NOMBRE AS NOMFAM, CTACON AS CTACONF_VENTAS, CTACON_COMPRAS AS "
      "CTACONF_COMPRAS FROM FAMILIA WHERE familia_ = :familia_");
  query.ParamByName("familia_").SetString(FAMILIA_);
  return AbrirYCargar(query);
}

int TFamilia::Update(db::Statement& statement) {
  statement.Close();
  statement.SetSql(
      "UPDATE FAMILIA SET nombre = :nombre, ctacon = :ctacon_ventas, ctacon_compras = "
      ":ctacon_compras WHERE familia_ = :familia_");
  const int rows = Ejecutar(statement);
  Nuevo = Modificado = false;
  Cargado = true;
  return rows;
}

void TFamilia::Assign(const TFamilia& other) {
  FAMILIA_ = other.FAMILIA_;
  NOMBRE = other.NOMBRE;
  CTACON = other.CTACON;
  CTACON_COMPRAS = other.CTACON_COMPRAS;
}
