#include "tills/departamento.h"

TDepartamento::TDepartamento() {
  Tabla = "DEPARTAMENTO";
  CamposClave = "DEPARTAMENTO_";
  LongitudCodigo = 4;
  NombreEntidad = "Departamento";
  CodigoEntidad = "DPTO";
  Inicializar();
}

const Columnas<TDepartamento>& TDepartamento::Definicion() {
  static const Columnas<TDepartamento> c =
      Columnas<TDepartamento>()
          .Texto("DEPARTAMENTO_", &TDepartamento::Codigo).Clave()
          .Texto("DESCRIPCION", &TDepartamento::Descripcion).Descripcion()
          .Texto("OBSERVACIONES", &TDepartamento::Observaciones);
  return c;
}

int TDepartamento::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT departamento_, descripcion, observaciones ");
  query.AddSql("FROM departamento");
  query.AddSql("WHERE departamento_=:departamento_");
  query.ParamByName("departamento_").SetString(Codigo);
  query.Prepare();
  return AbrirYCargar(query);
}

int TDepartamento::Delete(db::Statement& statement) {
  statement.Close();
  statement.SetSql("DELETE FROM DEPARTAMENTO WHERE DEPARTAMENTO_=:DEPARTAMENTO_");
  statement.ParamByName("DEPARTAMENTO_").SetString(Codigo);
  return EjecutarInsert(statement);
}

void TDepartamento::Assign(const TDepartamento& origen) {
  SetCodigo(origen.Codigo);
  SetDescripcion(origen.Descripcion);
  SetObservaciones(origen.Observaciones);
}
