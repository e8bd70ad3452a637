// The parts of a sale line built on the catalogue's composite articles: set menus and kits.
#include <stdexcept>
#include <string>

#include "catalogue/bono.h"
#include "catalogue/combinado.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/pack.h"
#include "sales/linea_venta.h"

namespace {

// A copy of the kit by its most derived class; a bono is a pack too, so it is tried first.
std::shared_ptr<TKit> CopiaKit(const TKit& kit) {
  if (auto* c = dynamic_cast<const TCombinado*>(&kit)) {
    auto copia = std::make_shared<TCombinado>();
    copia->Assign(*c);
    return copia;
  }
  if (auto* b = dynamic_cast<const TBono*>(&kit)) {
    auto copia = std::make_shared<TBono>();
    copia->Assign(*b);
    return copia;
  }
  if (auto* p = dynamic_cast<const TPack*>(&kit)) {
    auto copia = std::make_shared<TPack>();
    copia->Assign(*p);
    return copia;
  }
  throw std::logic_error("kit part of an unknown kind");
}

}  // namespace

void TLineaVenta::AssignPartes(const TLineaVenta& o) {
  Menu.reset();
  if (o.Menu) {
    Menu = std::make_shared<TMenuTPV>();
    Menu->Assign(*o.Menu);
  }
  EsMenu = Menu != nullptr;
  ParteDeMenu = o.ParteDeMenu;
  Kit = o.Kit ? CopiaKit(*o.Kit) : nullptr;
  EsKit = o.EsKit;
}

std::string TLineaVenta::CodigoCombinado() const {
  const auto* c = dynamic_cast<const TCombinado*>(Kit.get());
  return c ? c->Codigo : std::string();
}

bool TLineaVenta::EsBono() const { return dynamic_cast<const TBono*>(Kit.get()) != nullptr; }

int TLineaVenta::InsertLineasMenu(db::Statement&, const std::string&) {
  throw std::logic_error("not built yet");
}

int TLineaVenta::CrearBonoCliente(db::Statement&) { throw std::logic_error("not built yet"); }

int TLineaVenta::UpdateLineasComandaMenu(db::Statement&, const std::string&, int) {
  throw std::logic_error("not built yet");
}
