// An extra a diner chose with an article on a sale line: another article (a side, a sauce) or a
// free comment, in the order it was added, with what it adds to the price.
#pragma once

#include <memory>

#include "catalogue/articulo_propio.h"
#include "catalogue/comentario.h"

class TExtraArticulo {
 public:
  // Copies the order, the price increment and the article or comment it holds.
  TExtraArticulo& Assign(const TExtraArticulo& other);

  int Orden = 0;          // 1-based position among the line's extras
  double IncPrecio = 0;   // what the extra adds to the line's price
  // One of the two, owned.
  std::unique_ptr<TArticuloPropio> Articulo;
  std::unique_ptr<TComentario> Comentario;
};
