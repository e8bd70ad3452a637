// An article the waiter taps on the device becomes a line of the table's ticket: with the extras
// chosen, the stock of its lots when its properties take their values from stock, priced by the
// tariff that applies now, or summed into an equal line the ticket already has.
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/conjunto_desgloses.h"
#include "engine/lineas_comun.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

int TCartovaMethods::AddLineaTicket(TTicket& ticket, const std::string& articulo,
                                    const std::string& cantidad, const rapidjson::Value* extras,
                                    std::string& error, bool& pedirPrecio,
                                    const std::string& idTerminal) {
  pedirPrecio = false;
  return AnadirLinea(ticket, error, [&](LineaEnCurso& enCurso) {
    std::string texto = cantidad;
    ComprobarTurnoPermisos(ticket, texto, kMaximoArticulo, kTurnoCerrado, kSinLocalizador);

    const double pedida = CantidadDeTexto(texto);
    TLineaVenta& linea = enCurso.Anadir(idTerminal, pedida);

    TArticulo& art = *linea.Articulo;
    art.SetCodigo(articulo);
    if (art.Select(SessionData.Query()) == 0)
      throw std::runtime_error("Error añadiendo línea. Artículo, no encontrado: " + articulo);

    if (!TienePropiedades(art)) {
      linea.CONCEPTO = art.nombre;
    } else {
      if (art.Desgloses) art.Desgloses->Seleccionar(-1);
      const int modo = OpcionEntera("STOCK_PROP_DIN");
      if (art.TieneValoresDinamicos() && modo != 0) {
        art.Desgloses->AsignarStock(SessionData.Query(), ticket.Caja().Almacen, linea.CANTIDAD, modo,
                                    nullptr, false);
        const TDesglose* lote = art.Desgloses->GetSeleccionado();
        if (!lote) throw ECancelado("");
        linea.CANTIDAD = lote->CantidadAsignada;
      }
      // A line always says what it sells, also when no breakdown was chosen for it.
      linea.CONCEPTO = NombreLimpio(art);
    }

    LeerExtras(art, extras, SessionData.Query());

    const int recibe = Acumular(
        ticket, enCurso, pedida, idTerminal, SessionData.Query(), false, [&](TLineaVenta& otra) {
          // A line the kitchen monitors already show keeps its quantity.
          return AcumulaLineaSencilla(otra, art, articulo) &&
                 (!otra.COMANDAIMPRESA || otra.Articulo->CountMonitores(SessionData.SQL()) == 0);
        });
    if (recibe >= 0) return recibe;

    return TerminarLinea(ticket, enCurso, true, pedirPrecio);
  });
}
