#include "engine/cartova_methods.h"

#include <optional>
#include <stdexcept>

#include "catalogue/articulo.h"
#include "catalogue/iva.h"
#include "platform/rest/session.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/permiso.h"
#include "tills/usuario.h"

namespace {

// Numbers in options and in the quantities a device sends: "." for decimals, blanks around them
// and an exponent allowed; never NaN or infinity, which no quantity or limit can be.
constexpr text::NumberRules kNumero{text::Blanks::SpaceTab, true, true, false, false};

std::optional<double> Decimal(const std::string& texto) { return text::ParseDecimal(texto, kNumero); }

}  // namespace

// Numbers are always written with "." for decimals and " " between thousands by the platform's
// fixed formats, so there is no process-wide format to set here.
// A server call's container holds no user until someone loads one: the rights are then those of
// the user the HTTP session logged in as, never of a seller code the device sends.
TCartovaMethods::TCartovaMethods(TMesavantSessionData& sessionData)
    : SessionData(sessionData), Usuario(sessionData.Usuario) {
  if (!Usuario.GetLogin().empty() || !SessionData.Connected() || !SessionData.DSSession) return;
  const std::string login = TSesionDispositivo(SessionData.DSSession).Usuario();
  if (!login.empty()) Usuario.LoadSesion(SessionData.Query(), login);
}

std::string TCartovaMethods::GetOpcion(const std::string& clave) const {
  return SessionData.DSSession ? SessionData.DSSession->Get(clave) : std::string();
}

bool TCartovaMethods::OpcionActiva(const std::string& clave) const { return GetOpcion(clave) == "S"; }

double TCartovaMethods::OpcionDecimal(const std::string& clave) const {
  const std::string texto = GetOpcion(clave);
  const std::optional<double> v = Decimal(texto);
  if (!v) throw std::invalid_argument("'" + texto + "' is not a valid floating point value");
  return *v;
}

int TCartovaMethods::OpcionEntera(const std::string& clave) const {
  const std::string texto = GetOpcion(clave);
  const std::optional<int> v = text::ParseInteger<int>(texto, kNumero);
  if (!v) throw std::invalid_argument("'" + texto + "' is not a valid integer value");
  return *v;
}

double TCartovaMethods::CantidadDeTexto(const std::string& cantidad) {
  if (cantidad.empty()) return 1;
  if (cantidad == "-") return -1;
  return Decimal(cantidad).value_or(1);
}

void TCartovaMethods::ComprobarTurnoPermisos(TTicket& ticket, std::string& cantidad,
                                             const std::string& textoMaximo,
                                             const std::string& textoTurno,
                                             const std::string& textoLocalizador) {
  if (ticket.Turno.Cerrado) throw ETurnoAbierto(textoTurno);
  // The right is the calling user's own, as the session logged them in: a seller code that the
  // device writes into the ticket grants nothing.
  if (ticket.ImpresoBorrador && !Usuario.TieneDerecho(SessionData.Query(), derechos::kBorrarTickets))
    throw EPermisos("No tiene permisos para modificar ticket borrador.");
  if (ticket.Localizador.LOCALIZADOR_.empty()) throw ELocalizadorException(textoLocalizador);

  // A limit or a quantity that does not read as a number limits nothing; a quantity text that
  // begins with "-" then stands for one unit taken back.
  const std::optional<double> limite = Decimal(GetOpcion("MAX_CANTIDAD"));
  if (!limite) {
    if (!cantidad.empty() && cantidad.front() == '-') cantidad = "-1";
  } else if (*limite > 0 && !cantidad.empty()) {
    const std::optional<double> pedida = Decimal(cantidad);
    if (!pedida) {
      if (cantidad.front() == '-') cantidad = "-1";
    } else if (*pedida > *limite) {
      // The limit guards against ordering too much; taking units back is the cancel right's
      // matter below.
      throw EMaxCantidadException(textoMaximo + FormatNumber(*limite));
    }
  }

  if (CantidadDeTexto(cantidad) < 0 && !Usuario.TieneDerecho(SessionData.Query(), derechos::kLineasNegativas))
    throw EPermisos("No tiene permisos para añadir líneas negativas.");
}

void TCartovaMethods::CalcularTotales(TTicket& ticket) {
  const bool conIva = OpcionActiva("IVA_INCLUIDO");
  const bool recargoIncluido = OpcionActiva("REC_INCLUIDO");
  const bool exento = ticket.Cliente.EXENTOIVA;
  // The till's series adds surcharge to the lines; only the customer's own flag brings it into
  // the ticket's total.
  const bool recargo = ticket.Cliente.CONRECARGO || ticket.Caja().Serie.CONRECARGO;
  double base = 0, iva = 0, rec = 0;
  for (const auto& l : ticket.GetListaLineas()) {
    if (!l) continue;
    TLineaVenta& linea = *l;
    if (linea.Vendedor.GetVendedor().empty()) linea.Vendedor.Assign(ticket.Vendedor);
    linea.PorRecargo = 0;
    linea.RECARGO = 0;
    const TArticulo& articulo = *linea.Articulo;
    const double tipo = articulo.Iva ? articulo.Iva->IVA : 0;
    const double bruto = (linea.PRECIO - linea.ImporteDto) * linea.CANTIDAD;
    if (!conIva && !exento) {
      linea.IVA = tipo;
      linea.CUANTIAIVA = bruto * tipo / 100;
      linea.BASE = bruto;
    } else {
      // A price for an exempt customer still holds the VAT the article carries: the base is
      // what remains without it, and the customer pays no VAT on it.
      const float divisor = static_cast<float>(1 + tipo / 100);
      linea.BASE = bruto / divisor;
      linea.IVA = 0;
      linea.CUANTIAIVA = 0;
      if (!exento) {
        linea.IVA = tipo;
        linea.CUANTIAIVA = bruto - linea.BASE;
      }
    }
    if (recargo) {
      const double tipoRecargo = articulo.Iva ? articulo.Iva->REC : 0;
      linea.PorRecargo = tipoRecargo;
      if (!recargoIncluido) {
        linea.RECARGO = tipoRecargo * linea.BASE / 100;
      } else {
        const float divisor = static_cast<float>(1 + tipoRecargo / 100);
        const double antes = linea.BASE;
        linea.BASE = antes / divisor;
        linea.RECARGO = static_cast<float>(antes) - linea.BASE;
      }
    }
    base += linea.BASE;
    iva += linea.CUANTIAIVA;
    rec += linea.RECARGO;
  }
  ticket.CuantiaIva = exento ? 0 : iva;
  ticket.Base = base;
  ticket.CuantiaRecargo = ticket.Cliente.CONRECARGO ? rec : 0;
  ticket.CerrarTotales();
  ticket.APagar = ticket.ImporteTotal - ticket.Bonificacion;
}
