#include "catalogue/valor_propiedad.h"

#include "catalogue/propiedad.h"
#include "platform/db/query.h"

TValorPropiedad::TValorPropiedad() = default;
TValorPropiedad::~TValorPropiedad() = default;

void TValorPropiedad::Assign(const TValorPropiedad& other) {
  VALOR = other.VALOR;
  DESCRIPCION = other.DESCRIPCION;
  ORDEN = other.ORDEN;
  VALCOMBINABLE = other.VALCOMBINABLE;
}

bool TValorPropiedad::EsDistinto(const TValorPropiedad& other) const {
  return TPropiedad::Recortado(VALOR) != TPropiedad::Recortado(other.VALOR);
}

void TValorPropiedad::LoadFromDataSet(db::DataSet& data) {
  if (db::Field* f = data.FindField("VALOR")) VALOR = f->AsString();
  if (db::Field* f = data.FindField("VALOR_")) VALOR = f->AsString();
  if (db::Field* f = data.FindField("DESCRIPCION")) DESCRIPCION = f->AsString();
  if (db::Field* f = data.FindField("ORDEN")) ORDEN = f->AsInteger();
  if (db::Field* f = data.FindField("VALCOMBINABLE")) VALCOMBINABLE = f->AsInteger() == 1;
}

int TValorPropiedad::Insert(db::Statement& statement) {
  if (!Propiedad) return 0;
  statement.Close();
  statement.SetSql(
      "INSERT INTO VALOR_PROP (propiedad_, valor, descripcion, orden, valcombinable) VALUES "
      "(:propiedad_, :valor, :descripcion, :orden, :valcombinable)");
  statement.ParamByName("propiedad_").SetString(Propiedad->PROPIEDAD_);
  statement.ParamByName("valor").SetString(VALOR);
  statement.ParamByName("descripcion").SetString(DESCRIPCION);
  statement.ParamByName("orden").SetInteger(ORDEN);
  statement.ParamByName("valcombinable").SetInteger(VALCOMBINABLE ? 1 : 0);
  statement.ExecQuery();
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}

void TValorPropiedad::PoseerPropiedad(std::unique_ptr<TPropiedad> propiedad) {
  propiedadPropia_ = std::move(propiedad);
  Propiedad = propiedadPropia_.get();
}
