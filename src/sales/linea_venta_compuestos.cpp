// The parts of a sale line built on the catalogue's composite articles: set menus and kits.
#include <stdexcept>

#include "catalogue/extra_articulo.h"
#include "sales/linea_venta.h"
#include "sales/linea_venta_compuestos.h"

void TLineaVenta::AssignPartes(const TLineaVenta& o) {
  if (o.Menu || o.Kit) throw std::logic_error("not built yet");
  EsMenu = false;
  ParteDeMenu = o.ParteDeMenu;
  EsKit = o.EsKit;
}

std::string TLineaVenta::CodigoCombinado() const {
  if (Kit) throw std::logic_error("not built yet");
  return {};
}

bool TLineaVenta::EsBono() const {
  if (Kit) throw std::logic_error("not built yet");
  return false;
}

int TLineaVenta::InsertLineasMenu(db::Statement&, const std::string&) {
  throw std::logic_error("not built yet");
}

int TLineaVenta::CrearBonoCliente(db::Statement&) { throw std::logic_error("not built yet"); }

int TLineaVenta::UpdateLineasComandaMenu(db::Statement&, const std::string&, int) {
  throw std::logic_error("not built yet");
}

double FactorExtra(const TExtraArticulo&) { return 1.0; }
std::string GrupoExtra(const TExtraArticulo&) { return {}; }

std::string DescripcionExtra(const TExtraArticulo& extra) {
  if (extra.Articulo) return (*extra.Articulo)->nombre;
  if (extra.Comentario) return extra.Comentario->Texto;
  return {};
}

void PonerExtra(TExtraArticulo& extra, double, double incremento, const std::string&) {
  extra.IncPrecio = incremento;
}
