// An extra a diner chose with an article on a sale line, or one an extras group offers: another
// article (a side, a sauce) or a free comment, in its order, with the units it takes and what
// it adds to the price.
#pragma once

#include <memory>
#include <string>

#include "catalogue/articulo_propio.h"
#include "catalogue/comentario.h"

class TExtraArticulo {
 public:
  // Copies factor, increment, order and group, and a copy of the article or comment it holds.
  TExtraArticulo& Assign(const TExtraArticulo& other);
  // The article's name when it holds an article, else the comment's text, else empty.
  std::string GetDescripcion() const;

  void SetFactor(double v) { Factor = v; }
  void SetIncremento(double v) { IncPrecio = v; }
  void SetOrden(int v) { Orden = v; }
  void SetGrupo(const std::string& v) { Grupo = v; }

  double Factor = 1.0;    // FACTOREXTRA: units of the extra's article per unit of the line
  double IncPrecio = 0;   // INCEXTRA: what the extra adds to the price
  int Orden = 1;          // ORDENEXTRA: 1-based position among the extras
  std::string Grupo;      // GRUPOEXTRA_
  // One of the two, owned.
  std::unique_ptr<TArticuloPropio> Articulo;
  std::unique_ptr<TComentario> Comentario;
};
