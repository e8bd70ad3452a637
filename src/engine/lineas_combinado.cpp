// Two more ways a waiter adds a line: a combination of two articles served as one (a wine with
// lemonade), sold as the combination's own article, and one breakdown of an article (a size, a
// lot) picked on the device by the value's code and description.
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/combinado.h"
#include "catalogue/conjunto_desgloses.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "engine/lineas_comun.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"

namespace {

std::string Limpio(const std::string& s) { return std::string(text::Trim(s, text::Blanks::Control)); }

// Selects, among the article's breakdowns, exactly those that hold a value `coincide` accepts;
// the first value matched in list order, or none.
template <class F>
const TValorPropiedad* SeleccionarPorValor(TArticulo& articulo, F coincide) {
  if (!articulo.Desgloses) return nullptr;
  const TValorPropiedad* primero = nullptr;
  for (const auto& d : articulo.Desgloses->Lista) {
    d->Seleccionado = false;
    for (const auto& v : d->Valores) {
      if (!coincide(*v)) continue;
      d->Seleccionado = true;
      if (!primero) primero = v.get();
      break;
    }
  }
  return primero;
}

}  // namespace

int TCartovaMethods::AddLineaTicketCombinado(TTicket& ticket, const std::string& articuloBase,
                                             const std::string& articuloSegundo,
                                             const std::string& cantidad, std::string& error,
                                             bool& pedirPrecio, const std::string& idTerminal,
                                             const TValorPropiedad& valor) {
  pedirPrecio = false;
  return AnadirLinea(ticket, error, [&](LineaEnCurso& enCurso) {
    std::string texto = cantidad;
    ComprobarTurnoPermisos(ticket, texto, kMaximoLinea, kTurnoCerrado, kSinLocalizador);

    TCombinado buscador;
    auto ninguno = [](const std::string& c) { return c.empty() || c == "0"; };
    std::string codigo = buscador.BuscarCombinado(SessionData.Query(), articuloBase, articuloSegundo, &valor);
    if (ninguno(codigo))
      codigo = buscador.BuscarCombinado(SessionData.Query(), articuloBase, articuloSegundo, nullptr);
    if (ninguno(codigo)) throw ECombinado("El combinado no esta creado");

    const double pedida = CantidadDeTexto(texto);
    TLineaVenta& linea = enCurso.Anadir(idTerminal, pedida);
    auto combinado = std::make_unique<TCombinado>();
    combinado->SetCodigo(codigo);
    combinado->LoadComponentes(SessionData.Query());
    const std::string nombreCombinado = combinado->Nombre;
    const std::string articulo = combinado->Articulo->articulo_;
    linea.Kit = std::move(combinado);
    linea.EsKit = true;

    TArticulo& art = *linea.Articulo;
    art.SetCodigo(articulo);
    if (art.Select(SessionData.Query()) == 0)
      throw std::runtime_error("Error añadiendo línea combinado. Artículo, no encontrado: " + articulo);
    linea.CONCEPTO = art.nombre;

    const std::string propiedad = valor.Propiedad ? Limpio(valor.Propiedad->PROPIEDAD_) : std::string();
    const std::string codigoValor = Limpio(valor.VALOR);
    const TValorPropiedad* elegido = SeleccionarPorValor(art, [&](const TValorPropiedad& v) {
      return Limpio(v.VALOR) == codigoValor && v.Propiedad && Limpio(v.Propiedad->PROPIEDAD_) == propiedad;
    });
    if (elegido) linea.CONCEPTO = nombreCombinado + " " + Limpio(elegido->DESCRIPCION);

    const bool conPropiedades = TienePropiedades(art);
    const int recibe = Acumular(
        ticket, enCurso, pedida, idTerminal, SessionData.QueryTPV(), true, [&](TLineaVenta& otra) {
          if (otra.Articulo->articulo_ != articulo || otra.INVITACION) return false;
          if (!conPropiedades) return true;
          const TDesglose* suyo = DesgloseElegido(*otra.Articulo);
          const TDesglose* nuevo = DesgloseElegido(art);
          // A combination with properties is the same only with the same breakdown chosen.
          return suyo && nuevo && suyo->EsIgual(nuevo);
        });
    if (recibe >= 0) return recibe;

    return TerminarLinea(ticket, enCurso, false, pedirPrecio);
  });
}

int TCartovaMethods::AddLineaTicketDesglose(TTicket& ticket, const std::string& articulo,
                                            const std::string& descripcionValor,
                                            const std::string& valor, const std::string& cantidad,
                                            const rapidjson::Value* extras, std::string& error,
                                            bool& pedirPrecio, const std::string& idTerminal) {
  pedirPrecio = false;
  return AnadirLinea(ticket, error, [&](LineaEnCurso& enCurso) {
    // An article that is not found still makes the line, holding only the code.
    TArticuloPropio elegido;
    elegido->SetCodigo(articulo);
    elegido->Select(SessionData.Query());
    const std::string codigoValor = Limpio(valor);
    const std::string descripcion = Limpio(descripcionValor);
    SeleccionarPorValor(*elegido, [&](const TValorPropiedad& v) {
      return Limpio(v.VALOR) == codigoValor && Limpio(v.DESCRIPCION) == descripcion;
    });

    std::string texto = cantidad;
    ComprobarTurnoPermisos(ticket, texto, kMaximoLinea, kTurnoCerrado, kSinLocalizador);
    const double pedida = CantidadDeTexto(texto);
    TLineaVenta& linea = enCurso.Anadir(idTerminal, pedida);

    TArticulo& art = *linea.Articulo;
    art.Assign(*elegido);
    linea.CONCEPTO = NombreLimpio(art) + " " + descripcionValor;
    LeerExtras(art, extras, SessionData.Query());

    const int recibe = Acumular(
        ticket, enCurso, pedida, idTerminal, SessionData.QueryTPV(), false,
        [&](TLineaVenta& otra) { return AcumulaLineaSencilla(otra, art, articulo); });
    if (recibe >= 0) return recibe;

    // A breakdown line draws its kitchen-order number once its amounts are recomputed.
    return TerminarLinea(ticket, enCurso, true, pedirPrecio, true);
  });
}
