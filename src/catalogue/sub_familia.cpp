/*
 * Stores a subfamily with a link to its family and one SUBF_PROP row per property it holds. Insert
 * and Update check that a family is attached before they touch the database, then write the row
 * and the property rows as one unit. Select joins the family in, and LoadFromDataSet fills both
 * objects from that one row. The family belongs to the caller, whereas the property set is owned
 * and lives as long as the subfamily.
 */
#include "catalogue/sub_familia.h"

#include <stdexcept>

#include "catalogue/familia.h"

// The property set is created here and not tested for null later: Clear, Assign and
// InsertPropiedades use it directly.
TSubFamilia::TSubFamilia() : Propiedades(std::make_unique<TConjuntoPropiedades>()) {
  Tabla = "SUBFAMILIA";
  CamposClave = "SUBFAMILIA_";
  LongitudCodigo = 4;
  NombreEntidad = "Subfamilia";
  CodigoEntidad = "SUBFAM";
  Inicializar();
}

TSubFamilia::~TSubFamilia() = default;

const Columnas<TSubFamilia>& TSubFamilia::Definicion() {
  // FAMILIA_ is not a field of the subfamily but is reached through the Familia pointer. The
  // aliases are the names Select gives the subfamily's columns, so the two must change together.
  static const Columnas<TSubFamilia> c = Columnas<TSubFamilia>()
                                             .Texto("SUBFAMILIA_", &TSubFamilia::SUBFAMILIA_).Clave()
                                             .Relacion("FAMILIA_", &TSubFamilia::Familia, &TFamilia::FAMILIA_).Opcional()
                                             .Texto("NOMBRE", &TSubFamilia::NOMBRE).Descripcion().Alias("NOMSF")
                                             .Texto("CTACON", &TSubFamilia::CTACON).Alias("CTACONSF_VENTAS")
                                             .Texto("CTACON_COMPRAS", &TSubFamilia::CTACON_COMPRAS).Alias("CTACONSF_COMPRAS")
                                             .Texto("FORMULASTOCK", &TSubFamilia::FORMULASTOCK).Opcional();
  return c;
}

void TSubFamilia::Clear() {
  Propiedades->Clear();
  TObjetoTabla<TSubFamilia>::Clear();
}

bool TSubFamilia::LoadFromDataSet(db::DataSet& data) {
  TObjetoTabla<TSubFamilia>::LoadFromDataSet(data);
  // The attached family is filled in place; none is created when the pointer is null.
  if (Familia) {
    try {
      Familia->LoadFromDataSet(data);
    } catch (const std::exception&) {
      // A row without the family's columns still loads the subfamily.
    }
  }
  return true;
}

// The stored family code comes from the attached object, so without one there is nothing to write
// in FAMILIA_. Throws std::logic_error before any statement runs.
void TSubFamilia::RequerirFamilia() const {
  if (!Familia) throw std::logic_error("La subfamilia " + SUBFAMILIA_ + " no tiene familia");
}

int TSubFamilia::Insert(db::Statement& statement) {
  RequerirFamilia();
  return InsertarConDetalle(statement, [&](db::Statement& s) { InsertPropiedades(s); });
}

int TSubFamilia::Select(db::Query& query) {
  query.Close();
  query.ClearSql();
  // Both tables have NOMBRE, CTACON and CTACON_COMPRAS; the aliases tell the subfamily's columns
  // from the family's in the joined row.
  query.AddSql(
      "SELECT SF.SUBFAMILIA_, SF.NOMBRE AS NOMSF, SF.CTACON AS CTACONSF_VENTAS, SF.CTACON_COMPRAS "
      "AS CTACONSF_COMPRAS, SF.FAMILIA_, F.NOMBRE AS NOMFAM, F.CTACON AS CTACONF_VENTAS, "
      "F.CTACON_COMPRAS AS CTACONF_COMPRAS, SF.FORMULASTOCK");
  query.AddSql("FROM SUBFAMILIA SF JOIN FAMILIA F ON SF.FAMILIA_=F.FAMILIA_");
  query.AddSql("WHERE SF.subfamilia_ = :subfamilia_");
  query.ParamByName("subfamilia_").SetString(SUBFAMILIA_);
  return AbrirYCargar(query);
}

int TSubFamilia::Update(db::Statement& statement) {
  RequerirFamilia();
  // The property rows are deleted and written again: a failure half-way would lose them, so the
  // whole update is undone and the caller hears of it.
  return ActualizarConDetalle(
      statement, [&](db::Statement& s) { DeletePropiedades(s); }, [&](db::Statement& s) { InsertPropiedades(s); });
}

TSubFamilia& TSubFamilia::Assign(const TSubFamilia& other) {
  if (&other == this) return *this;
  TObjetoTabla<TSubFamilia>::Assign(other);
  Propiedades->Assign(*other.Propiedades);
  // Not a column in Definicion, so it is copied by hand.
  IncPrecio = other.IncPrecio;
  return *this;
}

int TSubFamilia::InsertPropiedades(db::Statement& statement) {
  statement.Close();
  // The text is set once and run again for each property with new parameters. With no properties
  // nothing is executed.
  statement.SetSql(
      "INSERT INTO SUBF_PROP (subfamilia_, propiedad_) VALUES (:subfamilia_, :propiedad_)");
  for (const auto& p : Propiedades->Lista) {
    statement.ParamByName("subfamilia_").SetString(SUBFAMILIA_);
    statement.ParamByName("propiedad_").SetString(p->PROPIEDAD_);
    statement.ExecQuery();
  }
  statement.Close();
  // The size of the set, not a sum of affected rows.
  return Propiedades->GetCount();
}

int TSubFamilia::DeletePropiedades(db::Statement& statement) {
  statement.Close();
  // puerta-segura: one of its owner's own lists, rewritten whole with it by its editor; nothing else writes it
  statement.SetSql("DELETE FROM SUBF_PROP WHERE SUBFAMILIA_ = :SUBFAMILIA_");
  statement.ParamByName("SUBFAMILIA_").SetString(SUBFAMILIA_);
  statement.ExecQuery();
  // Read before Close; 0 when the subfamily had no property rows stored.
  const int rows = statement.RowsAffected();
  statement.Close();
  return rows;
}
