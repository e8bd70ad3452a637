#include "foundation/conjunto_conexiones.h"

#include "platform/db/query.h"

int TConjuntoConexiones::Load(db::Query& query) {
  Clear();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT *");
  query.AddSql("FROM CONEXIONBD");
  query.AddSql("ORDER BY ORDEN ASC");
  if (!query.Prepared()) query.Prepare();
  query.Open();
  const int count = query.RecordCount();
  for (query.First(); !query.Eof(); query.Next()) {
    auto conexion = std::make_unique<TConexionBD>();
    conexion->LoadFromDataSet(query);
    items_.push_back(std::move(conexion));
  }
  query.Close();
  return count;
}
