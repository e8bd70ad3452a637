#include "catalogue/extra_articulo.h"

TExtraArticulo& TExtraArticulo::Assign(const TExtraArticulo& other) {
  Orden = other.Orden;
  IncPrecio = other.IncPrecio;
  Articulo.reset();
  Comentario.reset();
  if (other.Articulo) {
    Articulo = std::make_unique<TArticuloPropio>();
    Articulo->articulo->Assign(*other.Articulo->articulo);
  }
  if (other.Comentario) Comentario = std::make_unique<TComentario>(*other.Comentario);
  return *this;
}
