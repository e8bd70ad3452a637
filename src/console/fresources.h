// The program's shared image lists: the action icons in 22 and 32 pixels, each with its greyed
// copy for controls shown disabled, and the small 16-pixel icons. The base form's buttons,
// actions and menus draw from the 22-pixel list; image i means the same action in every list.
#pragma once

#include <QIcon>
#include <QImage>

#include "foundation/custom_graph_utils.h"

class TFResources {
 public:
  // The one instance (FResources), made on first use and kept for the whole run: its lists are
  // read from the compiled-in pictures, then the greyed lists are filled.
  static TFResources& FResources();

  TImageList imlBaseActions22px;
  TImageList imlBaseActions22px_disabled;
  TImageList imlBaseActions32px;
  TImageList imlBaseActions32px_disabled;
  TImageList iml16px;

  // Pictures the lists hold when made: 245 actions, 45 small icons.
  static constexpr int kAcciones = 245;
  static constexpr int kPequenos = 45;
  // The indexes the base form uses.
  static constexpr int kCerrar = 0;
  static constexpr int kExportar = 87;
  static constexpr int kBuscar = 97;
  static constexpr int kAceptar = 138;
  static constexpr int kRestaurarVentana = 139;
  static constexpr int kVentanaEnPestana = 171;

  // An icon of image `indice` of a list; with `gris`, the greyed list gives its disabled state.
  // A null icon for an index outside the list.
  static QIcon Icono(const TImageList& lista, int indice, const TImageList* gris = nullptr);
  QIcon Accion22(int indice) const { return Icono(imlBaseActions22px, indice, &imlBaseActions22px_disabled); }
  QIcon Accion32(int indice) const { return Icono(imlBaseActions32px, indice, &imlBaseActions32px_disabled); }
  static QImage ComoImagen(const Picture& picture);

 private:
  TFResources();
};
