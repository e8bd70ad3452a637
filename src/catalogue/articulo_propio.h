// An article built for a caller's own use (an extra, a sale line, a menu dish) together with the
// classification objects it points to: a subfamily with its family, a family, a unit, a sales
// VAT rate and a supplier, all empty at first and all freed with it, after the article. The
// supplier is built the first time anything reaches it, through the article or directly.
#pragma once

#include <memory>

#include "catalogue/articulo.h"
#include "catalogue/familia.h"
#include "catalogue/iva.h"
#include "catalogue/magnitud.h"
#include "catalogue/sub_familia.h"
#include "purchasing/proveedor.h"
#include "foundation/reciclado.h"

struct TArticuloPropio : Reciclado<TArticuloPropio> {
  TArticuloPropio();
  ~TArticuloPropio();
  TArticuloPropio(const TArticuloPropio&) = delete;
  TArticuloPropio& operator=(const TArticuloPropio&) = delete;

  TArticulo* operator->() const { return articulo.get(); }
  TArticulo& operator*() const { return *articulo; }

  std::unique_ptr<TFamilia> familiaSubFamilia = std::make_unique<TFamilia>();
  std::unique_ptr<TSubFamilia> subFamilia = std::make_unique<TSubFamilia>();
  std::unique_ptr<TFamilia> familia = std::make_unique<TFamilia>();
  std::unique_ptr<TMagnitud> magnitud = std::make_unique<TMagnitud>();
  std::unique_ptr<TIva> iva = std::make_unique<TIva>();
  // Built the first time it is reached: most articles of sale lines never look at their supplier.
  Diferido<TProveedor> proveedor;
  std::unique_ptr<TArticulo> articulo = std::make_unique<TArticulo>();
};

namespace columnas_detalle {

// A declared relation to such an article reaches the article itself (absent with its holder).
template <>
struct Relacionado<std::unique_ptr<TArticuloPropio>> {
  using Tipo = TArticulo;
  static TArticulo* Objeto(const std::unique_ptr<TArticuloPropio>& h) {
    return h ? h->articulo.get() : nullptr;
  }
};

}  // namespace columnas_detalle
