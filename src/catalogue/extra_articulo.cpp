/*
 * Copies an extra deeply, so the copy owns its own article or comment, and gives its display text.
 */
#include "catalogue/extra_articulo.h"

TExtraArticulo& TExtraArticulo::Assign(const TExtraArticulo& other) {
  // Without this check, the resets below would free the article or comment about to be copied.
  if (&other == this) return *this;
  Factor = other.Factor;
  IncPrecio = other.IncPrecio;
  Orden = other.Orden;
  Grupo = other.Grupo;
  Articulo.reset();
  Comentario.reset();
  if (other.Articulo) {
    Articulo = std::make_unique<TArticuloPropio>();
    Articulo->articulo->Assign(*other.Articulo->articulo);
  }
  if (other.Comentario) Comentario = std::make_unique<TComentario>(*other.Comentario);
  return *this;
}

std::string TExtraArticulo::GetDescripcion() const {
  if (Articulo) return (*Articulo)->nombre;
  if (Comentario) return Comentario->Texto;
  return {};
}
