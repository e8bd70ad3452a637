/*
 * Maps a family to its table row and fills its list of subfamilies. Definicion ties each column to
 * a field, while the constructor names the table and key the row is stored under. The subfamilies
 * are loaded separately through LoadSubFamilias, and clearing the family empties that list as well
 * as the row's fields.
 */
#include "catalogue/familia.h"

#include "platform/db/query.h"

void TRegistroFamilia::Clear() {
  TObjetoTabla<TFamilia>::Clear();
  // The list lives in the other base class, so it is reached through TFamilia; the cast holds only
  // while the object really is a TFamilia.
  static_cast<TFamilia*>(this)->ClearSubFamilias();
}

TConjuntoSubFamilias::TConjuntoSubFamilias() = default;
TConjuntoSubFamilias::~TConjuntoSubFamilias() = default;

void TConjuntoSubFamilias::ClearSubFamilias() { SubFamilias.clear(); }

int TConjuntoSubFamilias::LoadSubFamilias(db::Query& query) {
  query.Close();
  query.ClearSql();
  query.AddSql("SELECT subfamilia_, nombre, ctacon, ctacon_compras");
  query.AddSql("FROM subfamilia");
  query.AddSql("ORDER BY subfamilia_ ASC");
  query.Open();
  // Read while the query is open, because it is returned after Close.
  const int count = query.RecordCount();
  if (count > 0) {
    for (query.First(); !query.Eof(); query.Next()) {
      auto sf = std::make_unique<TSubFamilia>();
      sf->SetCodigo(query.FieldByName("subfamilia_").AsString());
      sf->SetNombre(query.FieldByName("nombre").AsString());
      sf->SetCtaConVentas(query.FieldByName("ctacon").AsString());
      sf->SetCtaConCompras(query.FieldByName("ctacon_compras").AsString());
      SubFamilias.push_back(std::move(sf));
    }
  }
  query.Close();
  return count;
}

TFamilia::TFamilia() {
  Tabla = "FAMILIA";
  CamposClave = "FAMILIA_";
  LongitudCodigo = 3;
  NombreEntidad = "Familia";
  CodigoEntidad = "FAMILI";
  Inicializar();
}

TFamilia::~TFamilia() = default;

const Columnas<TFamilia>& TFamilia::Definicion() {
  static const Columnas<TFamilia> c = Columnas<TFamilia>()
                                          .Texto("FAMILIA_", &TFamilia::FAMILIA_).Clave().AlInsertar("UPPER(:FAMILIA_)")
                                          .Texto("NOMBRE", &TFamilia::NOMBRE).Descripcion().Alias("NOMFAM")
                                          .Texto("CTACON", &TFamilia::CTACON).Alias("CTACONF_VENTAS")
                                          .Texto("CTACON_COMPRAS", &TFamilia::CTACON_COMPRAS).Alias("CTACONF_COMPRAS");
  return c;
}
