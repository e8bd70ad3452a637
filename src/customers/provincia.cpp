/*
 * Loads a province by a key of two parts, its own code and that of the country object it owns.
 * Select binds both, runs the join and passes the first row to LoadFromDataSet.
 */
#include "customers/provincia.h"

#include "customers/municipio.h"
#include "platform/db/query.h"

// Each province creates a country, but a new country starts with no provinces, so construction
// does not recurse.
TProvincia::TProvincia() : Pais(std::make_unique<TPais>()) {
  Tabla = "PROVINCIA";
  Inicializar();
}

TProvincia::~TProvincia() = default;

// PAIS_ belongs to the key: province 8 of country 724 and province 8 of country 620 are different
// rows. AUTONOMIA is read-only because its name comes from the joined table.
const Columnas<TProvincia>& TProvincia::Definicion() {
  static const Columnas<TProvincia> c = Columnas<TProvincia>()
      .Entero("PROVINCIA_", &TProvincia::PROVINCIA_).Clave()
      .Unida("PAIS_", &TProvincia::Pais, &TPais::PAIS_).Clave().Escrita()
      .Texto("PROVINCIA", &TProvincia::PROVINCIA)
      .Entero("AUTONOMIA_", &TProvincia::AUTONOMIA_)
      .Texto("NUT_III", &TProvincia::NUT_III)
      .Texto("AUTONOMIA", &TProvincia::AUTONOMIA).SoloLectura()
      .Unida("PAIS", &TProvincia::Pais, &TPais::PAIS);
  return c;
}

void TProvincia::Clear() {
  TObjetoTabla<TProvincia>::Clear();
  // This sets the default country, so the code becomes 724, not 0.
  Pais->Clear();
}

void TProvincia::ClearMunicipios() { Municipios.clear(); }

bool TProvincia::LoadFromDataSet(db::DataSet& data) {
  Clear();
  TObjetoTabla<TProvincia>::LoadFromDataSet(data);
  return true;
}

int TProvincia::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT PR.PROVINCIA_, PR.PROVINCIA, A.AUTONOMIA_, A.AUTONOMIA, P.PAIS_, P.PAIS, PR.NUT_III");
  query.AddSql("FROM PROVINCIA PR LEFT OUTER JOIN AUTONOMIA A ON PR.AUTONOMIA_=A.AUTONOMIA_ LEFT OUTER JOIN PAIS P ON P.PAIS_=A.PAIS_");
  query.AddSql("WHERE PR.PROVINCIA_=:PROVINCIA_ AND PR.PAIS_=:PAIS_");
  query.AddSql("ORDER BY PR.PROVINCIA_ ASC");
  // Takes PAIS_ from the owned country, so its code must be set before calling Select. Binding
  // comes before the load, whose Clear resets both codes.
  Definicion().EnlazarClave(*this, query);
  query.Open();
  const int count = query.RecordCount();
  if (count == 0) {
    // The province's own columns; the country stays.
    Definicion().Reiniciar(*this);
  } else {
    query.First();
    LoadFromDataSet(query);
  }
  query.Close();
  return count;
}
