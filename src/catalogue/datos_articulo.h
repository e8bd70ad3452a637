// What the breakdowns and the breakdown set read of their article's stored row: its factors,
// extra tax, stock formula and the number of its properties.
#pragma once

#include <string>

namespace db {
class Query;
}
class TConjuntoPropiedades;

struct TDatosArticulo {
  bool existe = false;  // the article's row was found
  double factor = 1.0;
  double factorcompra = 1.0;
  double portasa = 0;   // percentage of the article's extra tax
  double imptasa = 0;   // amount of the article's extra tax
  std::string formulastock;
  int numPropiedades = 0;
};

// The values of the article's row (the defaults above when it has none). Errors reach the caller.
TDatosArticulo LeerDatosArticulo(db::Query& query, const std::string& articulo);

// Replaces `propiedades` by the article's properties (ART_PROP) in code order, without their
// values; the row count.
int LeerPropiedadesArticulo(db::Query& query, const std::string& articulo,
                            TConjuntoPropiedades& propiedades);
