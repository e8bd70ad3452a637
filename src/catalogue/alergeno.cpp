/*
 * Binds the allergen record to its table, key column and article link table through inherited
 * members, and fills the inherited code and name plus its own picture path from a row or from
 * another allergen.
 */
#include "catalogue/alergeno.h"

#include "platform/db/dataset.h"

TAlergeno::TAlergeno() {
  Tabla = "ALERGENO";
  CamposClave = "CODALER_";
  NombreEntidad = "Alérgeno";
  TablaArticulos = "ARTALER";
}

TAlergeno::~TAlergeno() = default;

void TAlergeno::Clear() {
  TDispositivoSalida::Clear();
  PathImg.clear();
}

bool TAlergeno::LoadFromDataSet(db::DataSet& data) {
  Codigo = data.FieldByName("CODALER_").AsString();
  Nombre = data.FieldByName("DESCALER").AsString();
  PathImg = data.FieldByName("PATHIMG").AsString();
  return true;
}

bool TAlergeno::BuscarCodigo(db::Query&, bool) { return false; }

TAlergeno& TAlergeno::Assign(const TAlergeno& other) {
  Codigo = other.Codigo;
  Nombre = other.Nombre;
  PathImg = other.PathImg;
  return *this;
}
