#include "catalogue/dispositivo_salida.h"

#include "platform/db/query.h"

TDispositivoSalida::TDispositivoSalida() { LongitudCodigo = 8; }

TDispositivoSalida::~TDispositivoSalida() { ClearArticulos(); }

void TDispositivoSalida::ClearArticulos() { Articulos.clear(); }

void TDispositivoSalida::Clear() {
  Codigo.clear();
  Nombre.clear();
  ClearArticulos();
  Nuevo = true;
  Modificado = false;
  Cargado = false;
}

int TDispositivoSalida::Select(db::Query& query) {
  ClearArticulos();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT *");
  query.AddSql("FROM " + Tabla);
  query.AddSql("WHERE " + CamposClave + " = :COD_");
  query.ParamByName("COD_").SetString(Codigo);
  if (!query.Prepared()) query.Prepare();
  query.Open();
  int result = 0;
  if (query.RecordCount() > 0) {
    query.First();
    LoadFromDataSet(query);
    result = query.RecordCount();
    Nuevo = false;
    Modificado = false;
  }
  query.Close();
  return result;
}

int TDispositivoSalida::Delete(db::Statement& statement) {
  statement.Close();
  // The unary plus keeps the column as it is; the text is the one the till product sends.
  // puerta-segura: a delete by key of master data: it puts back nothing a copy loaded
  statement.SetSql("DELETE FROM " + Tabla + " WHERE +" + CamposClave + " = :COD_");
  statement.ParamByName("COD_").SetString(Codigo);
  return EjecutarInsert(statement);
}
