// What the files of the stock-document line share: the key of a line's rows, its selected
// breakdown and the document that owns it.
#pragma once

#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "stock_documents/documento_almacen.h"
#include "stock_documents/linea_almacen.h"

namespace linea_almacen {

// The condition that keys every row of one line of a document.
inline constexpr const char* kClave = "NUMERO_=:NUMERO_ AND SERIE_=:SERIE_ AND TIPO_=:TIPO_ AND NUM_LIN=:NUM_LIN";

inline const TDesglose* Seleccionado(const TArticulo& a) {
  return a.Desgloses ? a.Desgloses->GetSeleccionado() : nullptr;
}

// REQUIRES an owner: every statement of the line is keyed by its document.
inline const TDocumentoAlmacen& DocumentoDe(const TLineaAlmacen& l) {
  const TDocumentoAlmacen* d = l.Propietario();
  if (!d) throw std::logic_error("a stock-document line without its document");
  return *d;
}

}  // namespace linea_almacen
