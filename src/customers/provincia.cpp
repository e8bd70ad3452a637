#include "customers/provincia.h"

#include "customers/municipio.h"
#include "customers/pais.h"
#include "platform/db/query.h"

TProvincia::TProvincia() : Pais(std::make_unique<TPais>()) { Clear(); }

TProvincia::~TProvincia() = default;

void TProvincia::Clear() {
  PROVINCIA_ = 0;
  PROVINCIA.clear();
  NUT_III.clear();
  AUTONOMIA_ = 0;
  AUTONOMIA.clear();
  Pais->Clear();
}

void TProvincia::ClearMunicipios() { Municipios.clear(); }

void TProvincia::Assign(const TProvincia& other) {
  PROVINCIA_ = other.PROVINCIA_;
  PROVINCIA = other.PROVINCIA;
  AUTONOMIA_ = other.AUTONOMIA_;
  NUT_III = other.NUT_III;
  AUTONOMIA = other.AUTONOMIA;
}

void TProvincia::LoadFromDataSet(db::DataSet& data) {
  Clear();
  PROVINCIA_ = data.FieldByName("PROVINCIA_").AsInteger();
  PROVINCIA = data.FieldByName("PROVINCIA").AsString();
  NUT_III = data.FieldByName("NUT_III").AsString();
  AUTONOMIA_ = data.FieldByName("AUTONOMIA_").AsInteger();
  Pais->SetCodigo(data.FieldByName("PAIS_").AsInteger());
  Pais->SetNombre(data.FieldByName("PAIS").AsString());
  AUTONOMIA = data.FieldByName("AUTONOMIA").AsString();
}

int TProvincia::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT PR.PROVINCIA_, PR.PROVINCIA, A.AUTONOMIA_, A.AUTONOMIA, P.PAIS_, P.PAIS, PR.NUT_III");
  query.AddSql("FROM PROVINCIA PR LEFT OUTER JOIN AUTONOMIA A ON PR.AUTONOMIA_=A.AUTONOMIA_ LEFT OUTER JOIN PAIS P ON P.PAIS_=A.PAIS_");
  query.AddSql("WHERE PR.PROVINCIA_=:PROVINCIA_ AND PR.PAIS_=:PAIS_");
  query.AddSql("ORDER BY PR.PROVINCIA_ ASC");
  query.ParamByName("PROVINCIA_").SetInteger(PROVINCIA_);
  query.ParamByName("PAIS_").SetInteger(Pais->GetCodigo());
  query.Open();
  const int count = query.RecordCount();
  if (count == 0) {
    PROVINCIA_ = 0;
    PROVINCIA.clear();
    NUT_III.clear();
    AUTONOMIA.clear();
    AUTONOMIA_ = 0;
  } else {
    query.First();
    LoadFromDataSet(query);
  }
  query.Close();
  return count;
}
