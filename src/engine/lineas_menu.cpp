// Set menus on a ticket: kept as one line, one line per menu ordered, or broken into a line per
// chosen dish, as the menu says.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "catalogue/articulo.h"
#include "catalogue/grupo.h"
#include "catalogue/menu_tpv.h"
#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "platform/db/database.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

constexpr const char* kMaximoMenu =
    "Ha superado la cantidad maxima permitida por linea!\r\rLa cantidad maxima establecida es ";

// The most lines one fixed menu ordered per unit may make: one per menu, and with its dishes
// broken down one per dish too.
constexpr double kMaxLineasPorUnidad = 1000;

// The largest quantity a fixed menu takes on one line; none (0) for a free menu. Split per unit,
// the lines it makes stay within kMaxLineasPorUnidad; kept as one line, its dishes count whole
// units of an int.
double MaximoMenus(const TMenuTPV& menu) {
  if (!menu.FIJO) return 0;
  if (menu.Dividir != 2) return std::numeric_limits<int>::max();
  double lineasPorMenu = 1;
  if (menu.ARTINDIVIDUAL)
    for (const auto& grupo : menu.Grupos) lineasPorMenu += static_cast<double>(grupo->Articulos.size());
  return std::max(1.0, std::floor(kMaxLineasPorUnidad / lineasPorMenu));
}

// Makes `linea` a set-menu line holding a copy of `menu`.
void DarMenu(TLineaVenta& linea, const TMenuTPV& menu) {
  linea.Menu = std::make_unique<TMenuTPV>();
  linea.Menu->Assign(menu);
  linea.EsMenu = true;
}

}  // namespace

int TCartovaMethods::AddLineaMenu(TTicket& ticket, TMenuTPV& menu, const std::string& cantidad, std::string& error,
                                  bool& pedirPrecio, bool impreso, const std::string& idTerminal) {
  TListaLineas& lineas = ticket.GetListaLineas();
  const std::size_t antes = lineas.size();
  int indice = 0;
  try {
    std::string texto = cantidad;
    ComprobarTurnoPermisos(ticket, texto, kMaximoMenu, "El turno no esta abierto", "Seleccione un Localizador");
    const double unidades = CantidadDeTexto(texto);
    // Supplements are shared out per menu ordered: no menus, nothing to share them over.
    if (unidades == 0) throw ECantidadExcepcion("La cantidad de un menú no puede ser 0");
    const double maximo = MaximoMenus(menu);
    if (maximo > 0 && std::fabs(unidades) > maximo) throw EMaxCantidadException(kMaximoMenu + FormatNumber(maximo));

    const bool vacio = ticket.GetNumLineas() == 0;
    TLineaVenta& linea = *lineas.emplace_back(std::make_unique<TLineaVenta>());
    indice = static_cast<int>(lineas.size()) - 1;
    linea.Documento = &ticket;
    DarMenu(linea, menu);
    const bool porUnidad = menu.Dividir == 2;
    if (ticket.ImpresoBorrador) linea.SetIncluidaEnCuenta(false);
    linea.SetHora(TDateTime::Now());
    linea.SetInvitacion(false);
    linea.SetIdTerminalLin(idTerminal);
    linea.Vendedor.Assign(ticket.Vendedor);
    linea.SetCantidad(unidades);

    linea.Articulo->SetCodigo(menu.Codigo);
    linea.Articulo->Select(SessionData.Query());
    linea.SetConcepto(menu.Nombre);
    linea.SetComandaImpresa(impreso);
    if (menu.PosComensal != 0) linea.Articulo->PosComensal = menu.PosComensal;

    linea.SetPrecio(GetTarifaEspecial(ticket, linea));
    // A menu without a price in the tariff has its price typed in by the waiter.
    const bool sinPrecio = linea.PRECIO == 0;
    if (menu.GetPrecio() > 0) linea.SetPrecio(menu.GetPrecio());
    linea.Menu->Articulo->SetTarifa1(linea.PRECIO);
    if (!(menu.FIJO && menu.ARTINDIVIDUAL)) linea.SetPrecio(linea.PRECIO + linea.Menu->GetImporteArticulos() / unidades);
    linea.SetPorComision(linea.GetPorComisionVendedor(SessionData.Query()));

    // Whole menus of a fixed menu, within an int by MaximoMenus; a free menu uses none.
    const int n = menu.FIJO ? static_cast<int>(std::trunc(unidades)) : 0;
    db::Query& query = SessionData.Query();
    if (menu.FIJO && porUnidad) {
      // One line per menu ordered, each of one unit (a cancelling one takes one back), each with
      // its own menu: broken down into dishes, every unit from the menu as the device sent it (a
      // dish ordered twice is twice in each); kept whole, its dishes at one unit.
      const double uno = unidades < 0 ? -1 : 1;
      TMenuTPV unidad;
      unidad.Assign(*linea.Menu);
      unidad.SetCantidad(1, false);
      if (menu.ARTINDIVIDUAL) ticket.DesglosarMenu(linea, query, 1);
      else linea.Menu->SetCantidad(1, false);
      for (int copias = 0; std::fabs(linea.CANTIDAD) - 1 > copias; ++copias) {
        TLineaVenta& copia = *lineas.emplace_back(std::make_unique<TLineaVenta>());
        copia.Assign(linea);
        copia.Documento = &ticket;
        copia.SetCantidad(uno);
        copia.SetComandaImpresa(impreso);
        DarMenu(copia, menu.ARTINDIVIDUAL ? menu : unidad);
        if (menu.ARTINDIVIDUAL) ticket.DesglosarMenu(copia, query, 1);
      }
      linea.SetCantidad(uno);
      linea.SetComandaImpresa(impreso);
    } else if (menu.FIJO && menu.ARTINDIVIDUAL) {
      ticket.DesglosarMenu(linea, query, n);
    } else if (menu.FIJO) {
      linea.Menu->SetCantidad(n, false);
    } else if (menu.ARTINDIVIDUAL) {
      ticket.DesglosarMenu(linea, query, 1);
    }

    if (sinPrecio && OpcionActiva("PEDIR_TARIFA") && !linea.INVITACION && !linea.ENOFERTA) {
      linea.SetPrecio(0);
      pedirPrecio = true;
    }
    ticket.CalcImportesLineas(OpcionActiva("IVA_INCLUIDO"), OpcionActiva("REC_INCLUIDO"), OpcionActiva("USAR_OFERTAS"),
                              SessionData.QueryTPV());
    if (vacio) TomarNumComanda(ticket);
    return indice;
  } catch (const EExcepcionNegocio& e) {
    error = e.what();
    return indice;
  } catch (const std::exception& e) {
    // Nothing of a failed addition stays on the ticket: the menu line, its copies and dishes.
    lineas.resize(antes);
    error = motor::TextoFallo(e);
    motor::Registrar(kLogError, "Sistema", e.what());
    throw std::runtime_error(error);
  }
}
