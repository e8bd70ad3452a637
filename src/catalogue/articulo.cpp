#include "catalogue/articulo.h"

#include "foundation/ficheros.h"
#include "platform/db/dataset.h"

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
  Nuevo = true;
  Modificado = Cargado = false;
}

void TArticulo::LoadFromDataSet(db::DataSet& data) {
  articulo_ = data.FieldByName("articulo_").AsString();
  nombre = data.FieldByName("nombre").AsString();
  Cargado = true;
  Nuevo = Modificado = false;
}

void TArticulo::Assign(const TArticulo& origen) {
  articulo_ = origen.articulo_;
  nombre = origen.nombre;
}
