#include "customers/pais.h"

#include "customers/provincia.h"
#include "platform/db/query.h"

TPais::TPais() { Clear(); }

TPais::~TPais() = default;

void TPais::Clear() {
  PAIS_ = 724;
  PAIS = "España";
  ISO3166_2 = "ES";
  ISO3166_3 = "ESP";
  ClearProvincias();
}

void TPais::ClearProvincias() { Provincias.clear(); }

void TPais::Assign(const TPais& other) {
  PAIS_ = other.PAIS_;
  PAIS = other.PAIS;
  ISO3166_2 = other.ISO3166_2;
  ISO3166_3 = other.ISO3166_3;
}

void TPais::LoadFromDataSet(db::DataSet& data) {
  Clear();
  PAIS_ = data.FieldByName("pais_").AsInteger();
  PAIS = data.FieldByName("pais").AsString();
  ISO3166_2 = data.FieldByName("iso3166_2").AsString();
  ISO3166_3 = data.FieldByName("iso3166_3").AsString();
  while (!data.Eof() && data.FieldByName("pais_").AsInteger() == PAIS_) {
    if (!data.FieldByName("PROVINCIA_").IsNull()) {
      auto p = std::make_unique<TProvincia>();
      p->LoadFromDataSet(data);
      Provincias.push_back(std::move(p));
    }
    data.Next();
  }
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
  if (count == 0) {
    PAIS_ = 724;
    PAIS = "España";
    ISO3166_2 = "ES";
    ISO3166_3 = "ESP";
  } else {
    query.First();
    LoadFromDataSet(query);
  }
  query.Close();
  return count;
}
