#include "catalogue/articulo_propio.h"

TArticuloPropio::TArticuloPropio() {
  subFamilia->Familia = familiaSubFamilia.get();
  articulo->SubFamilia = subFamilia.get();
  articulo->Familia = familia.get();
  articulo->Magnitud = magnitud.get();
  articulo->Iva = iva.get();
  articulo->Proveedor.Seguir(proveedor);
}

// The article goes first: it points to the others.
TArticuloPropio::~TArticuloPropio() { articulo.reset(); }
