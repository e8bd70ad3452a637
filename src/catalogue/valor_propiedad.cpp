/*
 * Moves a property value between memory and its VALOR_PROP row, with one column list behind
 * copying, loading and the insert. The property's code is computed from the linked property, so
 * the link has to be set before Insert.
 */
#include "catalogue/valor_propiedad.h"

#include "catalogue/propiedad.h"
#include "foundation/columnas.h"
#include "platform/db/query.h"

TValorPropiedad::TValorPropiedad() = default;
TValorPropiedad::~TValorPropiedad() = default;

const Columnas<TValorPropiedad>& TValorPropiedad::Definicion() {
  using V = TValorPropiedad;
  static const Columnas<V> c = Columnas<V>()
      .Calculada("PROPIEDAD_",
                 [](const V& v) {
                   // NULL stands for a missing property; Insert turns that case away before it
                   // binds anything.
                   return v.Propiedad ? Variant(v.Propiedad->PROPIEDAD_) : Variant::Null();
                 })
      .Texto("VALOR", &V::VALOR).Alias("VALOR_").Opcional()
      .Texto("DESCRIPCION", &V::DESCRIPCION).Opcional()
      .Entero("ORDEN", &V::ORDEN).Defecto(Variant(1)).Opcional()
      .Logico("VALCOMBINABLE", &V::VALCOMBINABLE).Opcional();
  return c;
}

void TValorPropiedad::Assign(const TValorPropiedad& other) { Definicion().Copiar(*this, other); }

bool TValorPropiedad::EsDistinto(const TValorPropiedad& other) const {
  // " XL " and "XL" count as equal, "xl" and "XL" as different.
  return TPropiedad::Recortado(VALOR) != TPropiedad::Recortado(other.VALOR);
}

void TValorPropiedad::LoadFromDataSet(db::DataSet& data) {
  Definicion().Cargar(*this, data);
  // Combinable only for exactly 1 (the declared truth value takes any non-zero number).
  if (db::Field* f = data.FindField("VALCOMBINABLE")) VALCOMBINABLE = f->AsInteger() == 1;
}

int TValorPropiedad::Insert(db::Statement& statement) {
  if (!Propiedad) return 0;
  statement.Close();
  statement.SetSql(Definicion().SqlInsert("VALOR_PROP"));
  Definicion().Enlazar(*this, statement);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

void TValorPropiedad::PoseerPropiedad(std::unique_ptr<TPropiedad> propiedad) {
  // A property owned earlier is destroyed here, so Propiedad is pointed at the new one right
  // after; a null argument leaves it null.
  propiedadPropia_ = std::move(propiedad);
  Propiedad = propiedadPropia_.get();
}
