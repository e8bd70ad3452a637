// What a kitchen monitor shows of a sale line: its LINEACOMANDA rows (article, set-menu dishes,
// extras) and the property values of their breakdowns in VAL_PROP_LINEACOMANDA.
#include <stdexcept>

#include "sales/linea_venta.h"

int TLineaVenta::UpdateLineaComanda(db::Statement&, const std::string&, int) {
  throw std::logic_error("not built yet");
}

int TLineaVenta::InsertExtrasComanda(db::Statement&, const std::string&, int, TArticulo&, int,
                                     const std::string&, int, int) {
  throw std::logic_error("not built yet");
}
