#include "engine/cartova_methods.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "platform/rest/session.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"
#include "tickets/ticket.h"

namespace {

// Numbers in options and in the quantities a device sends: "." for decimals, blanks around them
// and an exponent allowed; never NaN or infinity, which no quantity or limit can be.
constexpr text::NumberRules kNumero{text::Blanks::SpaceTab, true, true, false, false};

std::optional<double> Decimal(const std::string& texto) { return text::ParseDecimal(texto, kNumero); }

// The rights a seller's profile grants as bits of one value per permission code.
constexpr const char* kPermisoBorrador = "TICK_BORRA";  // bit 2: change a ticket whose bill was printed
constexpr int kBitBorrador = 2;
constexpr const char* kPermisoNegativas = "LIN_NEGAT";  // bit 1: cancel (add negative lines)
constexpr int kBitNegativas = 1;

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
  if (ticket.ImpresoBorrador &&
      (Usuario.GetValorPermiso(SessionData.Query(), kPermisoBorrador) & kBitBorrador) == 0)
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
      // A negative quantity is never held to the limit: who may take back is the right to
      // negative lines, checked below.
      throw EMaxCantidadException(textoMaximo + FormatNumber(*limite));
    }
  }

  if (CantidadDeTexto(cantidad) < 0 &&
      (Usuario.GetValorPermiso(SessionData.Query(), kPermisoNegativas) & kBitNegativas) == 0)
    throw EPermisos("No tiene permisos para añadir líneas negativas.");
}

void TCartovaMethods::CalcularTotales(TTicket& ticket) {
  for (const auto& l : ticket.GetListaLineas())
    if (l && l->Vendedor.GetVendedor().empty()) l->Vendedor.Assign(ticket.Vendedor);
  // The same amounts as the ticket's own recomputation, so that a ticket's totals never depend
  // on which of the two computed them last; offers and the bonus stay as they are.
  ticket.CalcImportesYTotales(OpcionActiva("IVA_INCLUIDO"), OpcionActiva("REC_INCLUIDO"));
  ticket.APagar = ticket.ImporteTotal - ticket.Bonificacion;
}
