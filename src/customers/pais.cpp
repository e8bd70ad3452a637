/*
 * Loads a country and its provinces from joined rows, one row per province. Select runs the query
 * and hands the rows to LoadFromDataSet, which groups them by country code.
 */
#include "customers/pais.h"

#include "customers/provincia.h"
#include "platform/db/query.h"

TPais::TPais() {
  Tabla = "PAIS";
  Inicializar();
}

// Provincias owns its elements, so they are destroyed here, where TProvincia is complete.
TPais::~TPais() = default;

const Columnas<TPais>& TPais::Definicion() {
  static const Columnas<TPais> c = Columnas<TPais>()
      .Entero("PAIS_", &TPais::PAIS_).Clave().Defecto(Variant(724))
      .Texto("ISO3166_3", &TPais::ISO3166_3).Defecto(Variant(std::string("ESP")))
      .Texto("ISO3166_2", &TPais::ISO3166_2).Defecto(Variant(std::string("ES")))
      .Texto("PAIS", &TPais::PAIS).Defecto(Variant(std::string("España")));
  return c;
}

void TPais::Clear() {
  ClearProvincias();
  TObjetoTabla<TPais>::Clear();
}

void TPais::ClearProvincias() { Provincias.clear(); }

bool TPais::LoadFromDataSet(db::DataSet& data) {
  Clear();
  TObjetoTabla<TPais>::LoadFromDataSet(data);
  // PAIS_ was just read from the first row and marks the group. With rows 724/1, 724/2 and 620/5,
  // two provinces are added and the dataset stays on the 620 row.
  while (!data.Eof() && data.FieldByName("PAIS_").AsInteger() == PAIS_) {
    // The outer join gives a country without provinces one row with a NULL PROVINCIA_; it adds no
    // province.
    if (!data.FieldByName("PROVINCIA_").IsNull()) {
      auto p = std::make_unique<TProvincia>();
      p->LoadFromDataSet(data);
      Provincias.push_back(std::move(p));
    }
    data.Next();
  }
  return true;
}

int TPais::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT P.PAIS_, P.ISO3166_3, P.ISO3166_2, PAIS, R.PROVINCIA_, R.PROVINCIA, R.AUTONOMIA_, R.NUT_III, A.AUTONOMIA");
  query.AddSql("FROM PAIS P ");
  query.AddSql("LEFT OUTER JOIN PROVINCIA R ON P.PAIS_=R.PAIS_");
  query.AddSql("LEFT OUTER JOIN AUTONOMIA A ON A.AUTONOMIA_=R.AUTONOMIA_");
  query.AddSql("WHERE P.PAIS_=:PAIS_");
  query.AddSql("ORDER BY P.PAIS ASC, R.PROVINCIA_ ASC;");
  query.ParamByName("PAIS_").SetInteger(PAIS_);
  query.Open();
  const int count = query.RecordCount();
  // No row also replaces the code asked for: looking up an unknown 999 leaves PAIS_ at 724 and
  // returns 0, so callers must check the count.
  if (count == 0) {
    // The default country's columns; the provinces and the flags stay.
    Definicion().Reiniciar(*this);
  } else {
    query.First();
    LoadFromDataSet(query);
  }
  query.Close();
  return count;
}
