#include "tills/permiso.h"

#include "platform/db/query.h"

TPermiso::TPermiso() {
  Tabla = "PERMISO";
  CamposClave = "PERMISO_";
  NombreEntidad = "Permiso";
  CodigoEntidad = "PERMIS";
  LongitudCodigo = 10;
}

TPermiso::~TPermiso() = default;

void TPermiso::LoadFromDataSet(db::DataSet& data) {
  Codigo = data.FieldByName("PERM_PERMISO_").AsString();
  Nombre = data.FieldByName("PERM_NOMBRE").AsString();
  Descripcion = data.FieldByName("PERM_DESCRIPCION").AsString();
  // The permission's own row has no category, active value or granted value: those come only
  // with a profile's rows, so a permission read by its code keeps the ones it had.
  if (db::Field* f = data.FindField("PERM_CATEGORIA")) Categoria = f->AsString();
  if (db::Field* f = data.FindField("PERM_VALORACTIVO")) ValorActivo = f->AsInteger();
  if (db::Field* f = data.FindField("PERM_VALOR")) Valor = f->AsInteger();
  Cargado = true;
  Nuevo = Modificado = false;
}

int TPermiso::Insert(db::Statement& statement) {
  statement.Close();
  statement.SetSql("INSERT INTO PERMISO (PERMISO_, NOMBRE, DESCRIPCION) VALUES (:PERMISO_, :NOMBRE, :DESCRIPCION)");
  statement.ParamByName("PERMISO_").SetString(Codigo);
  statement.ParamByName("NOMBRE").SetString(Nombre);
  statement.ParamByName("DESCRIPCION").SetString(Descripcion);
  statement.Prepare();
  return EjecutarInsert(statement);
}

int TPermiso::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT PERMISO_ AS PERM_PERMISO_, NOMBRE AS PERM_NOMBRE, DESCRIPCION AS PERM_DESCRIPCION");
  query.AddSql("FROM PERMISO");
  query.AddSql("WHERE PERMISO_ = :PERMISO_");
  query.ParamByName("PERMISO_").SetString(Codigo);
  query.Prepare();
  return AbrirYCargar(query);
}
