#include "catalogue/articulo.h"

#include "foundation/ficheros.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"

TArticulo::TArticulo() {
  Tabla = "ARTICULO";
  CamposClave = "ARTICULO_";
  LongitudCodigo = 14;
  NombreEntidad = "Artículo";
  CodigoEntidad = "ARTIC";
  Ficheros = std::make_unique<TConjuntoFicherosObjeto>(this, "FICHERO_ARTICULO", "ARTICULO_");
}

TArticulo::~TArticulo() = default;

void TArticulo::Clear() {
  articulo_.clear();
  nombre.clear();
  AFECTA_STOCK = true;
  Nuevo = true;
  Modificado = Cargado = false;
}

void TArticulo::LoadFromDataSet(db::DataSet& data) {
  articulo_ = data.FieldByName("articulo_").AsString();
  nombre = data.FieldByName("nombre").AsString();
  if (db::Field* f = data.FindField("AFECTA_STOCK")) AFECTA_STOCK = f->AsString() == "S";
  Cargado = true;
  Nuevo = Modificado = false;
}

void TArticulo::Assign(const TArticulo& origen) {
  articulo_ = origen.articulo_;
  nombre = origen.nombre;
  AFECTA_STOCK = origen.AFECTA_STOCK;
}

bool TArticulo::LoadAfectaStock(db::Query& query) {
  query.Close();
  query.SetSql("SELECT AFECTA_STOCK FROM ARTICULO WHERE ARTICULO_=:ART_");
  query.ParamByName("ART_").SetString(articulo_);
  query.Open();
  AFECTA_STOCK = query.RecordCount() > 0 && query.FieldByName("AFECTA_STOCK").AsString() == "S";
  query.Close();
  return AFECTA_STOCK;
}
