// The parts of a sale line built on the catalogue's composite articles: set menus and kits.
#include <stdexcept>

#include "sales/linea_venta.h"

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
