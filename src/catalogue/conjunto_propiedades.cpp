/*
 * Owns a list of property objects that is emptied before each load or copy, then refilled from
 * PROPIEDAD rows or from another set.
 */
#include "catalogue/conjunto_propiedades.h"

#include "platform/db/query.h"

TConjuntoPropiedades::TConjuntoPropiedades() = default;
TConjuntoPropiedades::~TConjuntoPropiedades() = default;

int TConjuntoPropiedades::Load(db::Query& query) {
  Clear();
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT *");
  query.AddSql("FROM PROPIEDAD");
  query.AddSql("ORDER BY PROPIEDAD_ ASC");
  query.Open();
  const int count = query.RecordCount();
  // An empty table leaves the list empty and gives 0, without moving the cursor.
  if (count > 0) {
    for (query.First(); !query.Eof(); query.Next()) {
      Lista.push_back(std::make_unique<TPropiedad>());
      Lista.back()->LoadFromDataSet(query);
    }
  }
  query.Close();
  return count;
}

void TConjuntoPropiedades::Clear() { Lista.clear(); }

void TConjuntoPropiedades::Assign(const TConjuntoPropiedades& other) {
  // Copying a set onto itself would otherwise clear the very list it is about to read.
  if (&other == this) return;
  Clear();
  for (const auto& p : other.Lista) {
    auto copia = std::make_unique<TPropiedad>();
    copia->Assign(*p);
    Lista.push_back(std::move(copia));
  }
}

int TConjuntoPropiedades::IndexOf(const TPropiedad& propiedad) const {
  for (size_t i = 0; i < Lista.size(); ++i)
    if (!Lista[i]->EsDistinto(propiedad)) return static_cast<int>(i);
  return -1;
}

// One such property is enough; an empty set gives false.
bool TConjuntoPropiedades::TieneValoresDinamicos() const {
  for (const auto& p : Lista)
    if (p->VALORESDINAMICOS) return true;
  return false;
}
