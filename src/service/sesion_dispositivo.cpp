/*
 * Keeps a device's login state as text entries in a rest::Session and turns them back into values
 * on reading. Numbers go in as decimal text and switches as "S" or "N"; a switch getter compares
 * with "S", so other text, such as the empty text of a null session, reads as off. EscribirBD
 * copies a connection entry and EscribirOpciones the terminal configuration, and the getters later
 * answer from those copies without going back to their source. The session is borrowed: it is
 * neither created nor deleted here.
 */
#include "service/sesion_dispositivo.h"

#include <charconv>

#include "foundation/conexion_bd.h"
#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "platform/rest/session.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace {

// Presence of this key alone decides TieneBD, whatever its value; the other five only describe the
// database.
constexpr const char* kBD = "FIELD_BD";
constexpr const char* kNombreBD = "FIELD_BD_NAME";
constexpr const char* kConfigBD = "FIELD_BD_CONFIG";
constexpr const char* kIpBD = "FIELD_BD_IP";
constexpr const char* kPuertoBD = "FIELD_BD_PORT";
constexpr const char* kRutaBD = "FIELD_BD_PATH";
// The login of the session's user, kept after a successful login or a permitted recovery.
constexpr const char* kUsuario = "MESAVANT_USUARIO";
// Set on a session the service makes for a call of its own; no device's session carries it.
constexpr const char* kDelServicio = "MESAVANT_SERVICIO";

// Blanks, tabs and line ends around a value go.
std::string TrimDispositivo(const std::string& s) { return std::string(text::Trim(s, text::Blanks::Whitespace)); }

const char* SN(bool b) { return b ? "S" : "N"; }

// A date-time as the session keeps it: the time alone below one day, the date alone on a whole
// day, otherwise both.
std::string TextoFechaHora(TDateTime t) {
  // For example 0.5 gives a time alone, 45000.0 a date alone and 45000.25 both. Zero counts as a
  // time (midnight), and a negative value skips this test.
  if (t.value < 1.0 && t.value >= 0.0) return t.FormatTime();
  if (t.DatePart() == t) return t.FormatDate();
  return t.FormatDateTime();
}

}  // namespace

// Turns a null session into empty text in one place, so the getters built on it need no check of
// their own.
std::string TSesionDispositivo::Get(const char* key) const { return s_ ? s_->Get(key) : std::string(); }

bool TSesionDispositivo::TieneBD() const { return s_ && s_->Has(kBD); }

int TSesionDispositivo::BD() const {
  const std::string t = TrimDispositivo(Get(kBD));
  int value = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole trimmed text must be a number that fits an int: " 12 " gives 12, while "12a", an
  // empty text or an overflowing number gives 0.
  return ec == std::errc() && p == t.data() + t.size() ? value : 0;
}

std::string TSesionDispositivo::NombreBD() const { return Get(kNombreBD); }

TSesionDispositivo::Direccion TSesionDispositivo::DireccionBD() const {
  return {Get(kIpBD), Get(kPuertoBD), Get(kRutaBD)};
}

void TSesionDispositivo::EscribirBD(const TConexionBD& entrada) {
  if (!s_) return;
  rest::Session& s = *s_;
  // All six keys go before any is written, so nothing of the previous database is left beside the
  // new one.
  for (const char* k : {kBD, kNombreBD, kConfigBD, kIpBD, kPuertoBD, kRutaBD}) s.Remove(k);
  s.Put(kBD, std::to_string(entrada.Id));
  s.Put(kNombreBD, entrada.Descripcion);
  s.Put(kConfigBD, std::to_string(entrada.PrefijoCfg));
  s.Put(kIpBD, TrimDispositivo(entrada.IP));
  s.Put(kPuertoBD, std::to_string(entrada.Port));
  s.Put(kRutaBD, entrada.GetPath());
}

void TSesionDispositivo::QuitarBD() {
  // Once kBD is gone, TieneBD is false and BD gives 0, while ConfigBD and DireccionBD still answer
  // from the keys left in place.
  if (!s_ || !s_->Has(kBD)) return;
  s_->Remove(kBD);
  s_->Remove(kNombreBD);
}

const char* TSesionDispositivo::ClaveUsuario() { return kUsuario; }

std::string TSesionDispositivo::Usuario() const { return Get(kUsuario); }
void TSesionDispositivo::MarcarDelServicio() {
  if (s_) s_->Put(kDelServicio, "S");
}
// Only the presence of the mark counts; the "S" stored with it is not read.
bool TSesionDispositivo::DelServicio() const { return s_ && s_->Has(kDelServicio); }
void TSesionDispositivo::SetUsuario(const std::string& login) {
  if (s_) s_->Put(kUsuario, login);
}
void TSesionDispositivo::QuitarUsuario() {
  // The key is removed, not blanked, because a session holding it counts as logged in even with an
  // empty value.
  if (s_) s_->Remove(kUsuario);
}

bool TSesionDispositivo::EscribirOpciones(TConfigFile& c) {
  // With no session nothing is written, and true keeps the caller from taking this for a refused
  // hotel.
  if (!s_) return true;
  rest::Session& s = *s_;
  bool hotelAdmitido = true;
  s.Put("CLIENTE_CONTADO", std::to_string(c.Caja.ClienteContado));
  s.Put("LOCALIZADOR_DEFECTO", c.Localizadores.LocalizadorPorDefecto);
  s.Put("IVA_INCLUIDO", SN(c.General.IvaIncPrecios));
  s.Put("REC_INCLUIDO", SN(c.General.RecIncPrecios));
  s.Put("USAR_OFERTAS", SN(c.Varios.ActivarOfertas));
  // Stored as an unsigned 16-bit number: 2 gives "2", and a negative value would wrap, -1 to
  // "65535".
  s.Put("NUM_DECIMALES", std::to_string(static_cast<uint16_t>(c.General.NDecimales)));
  s.Put("COBRO_MISMO_EMPLEADO", SN(c.General.PermitirCobroSoloMismoEmpleado));
  s.Put("GENERAR_NUM_COMANDA", SN(c.Comanda.GenerarNumComanda));
  s.Put("PEDIR_TARIFA_LIBRE", SN(c.Varios.PedirTarifaLibre));
  s.Put("ELIMINAR_COMANDA_CERRAR_VENTA", SN(c.General.EliminarComandaCerrarVenta));
  s.Put("MAX_CANTIDAD", FormatNumber(static_cast<double>(c.Varios.MaxCantidad)));
  // The signed cast keeps a negative value as it is: -1 gives "-1".
  s.Put("STOCK_PROP_DIN", std::to_string(static_cast<int16_t>(c.Stock.StockPropDinTPV)));
  s.Put("FIEACUMULAR_CANTIDADES_LINEAD_HUELLA_CLI", SN(c.Varios.AcumulaCantidadesLineaTicket));
  // An hour of the day is a fraction below 1.0, so it is stored as a time without a date.
  s.Put("HORA_FINAL_TS", TextoFechaHora(c.Varios.HoraFinalTS));
  s.Put("HORA_INICIAL_TS", TextoFechaHora(c.Varios.HoraInicialTS));
  s.Put("TARIFAS_ESPECIALES", SN(c.Varios.TarifasEspeciales));
  s.Put("CLIENTE_CONTADO", std::to_string(c.Caja.ClienteContado));
  s.Put("TARIFA_CLIENTE", SN(c.Varios.TarifaCliente));
  s.Put("IMPRIMIR_CAMBIO_LOCALIZADOR", SN(c.Comanda.ImprimirCambioLocalizador));
  s.Put("CAJA", std::to_string(c.Caja.Codigo));
  s.Put("CAJA_PRINCIPAL", SN(c.Caja.CajaPrincipal));
  s.Put("IMPRESORA_FACTURAS", c.GetImpresoraFacturas());
  s.Put("FORMATO_FACTURA", c.GetFormatoFactura());
  s.Put("IMPRESORA_TICKETS", c.GetImpresoraTickets());
  s.Put("FORMATO_TICKET", c.GetFormatoTicket());
  s.Put("COPIAS_TICKET", std::to_string(c.GetCopiasTicket()));
  s.Put("CONSOLIDAR_TICKET_AL_IMPRIMIR", SN(c.General.ConsolidarTicketAlImprimirCuenta));
  s.Put("FORMATO_BORRADOR", c.GetFormatoTicketBorrador());
  s.Put("PEDIR_TARIFA", SN(c.Varios.PedirTarifaLibre));
  s.Put("COMANDA_AUTO_PEDIR_COMENSALES", SN(c.General.NuevaComandaArtAutoPedirCom));
  s.Put("CAMBIAR_TARIFA_CAMBIO_LOCALIZADOR", SN(c.General.UpdateTarifaCambioLoc));

  s.Put("POSARIN_ACTIVADO", SN(c.Posarin.CargosHotel_Activos));
  // Three outcomes: active with V5 stores "S" and the address and returns true; active without V5
  // stores "N" and returns false; inactive stores "N" and returns true.
  if (c.Posarin.CargosHotel_Activos && c.Posarin.CargosHotel_V5) {
    s.Put("POSARIN_ACTIVADO", "S");
    s.Put("POSARIN_IP", c.Posarin.IPServidorBD);
    s.Put("POSARIN_PORT", std::to_string(c.Posarin.PortServidorBD));
    s.Put("POSARIN_RUTA_BD", TrimDispositivo(c.Posarin.RutaBD));
    s.Put("POSARIN_MASK", c.Posarin.Mascara_Cargo);
  } else if (c.Posarin.CargosHotel_Activos) {
    s.Put("POSARIN_ACTIVADO", "N");
    hotelAdmitido = false;
  } else {
    s.Put("POSARIN_ACTIVADO", "N");
  }

  s.Put("LOG_ENABLED", SN(c.Log.Enabled));
  // The list becomes one comma text, which LogOperaciones hands back unsplit.
  s.Put("LOG_OPER", JoinCommaText(c.Log.LogOper));
  s.Put("LOG_OBJ", JoinCommaText(c.Log.LogObj));
  s.Put("USAR_PIN", SN(c.Seguridad.UsarIdPIN));
  s.Put("VOSTREL_API_KEY", c.ReservasOnline.ApiKey);
  return hotelAdmitido;
}

bool TSesionDispositivo::UsarPin() const { return Get("USAR_PIN") == "S"; }
bool TSesionDispositivo::LogActivo() const { return Get("LOG_ENABLED") == "S"; }
std::string TSesionDispositivo::LogOperaciones() const { return Get("LOG_OPER"); }
std::string TSesionDispositivo::LogObjetos() const { return Get("LOG_OBJ"); }
bool TSesionDispositivo::CajaPrincipal() const { return Get("CAJA_PRINCIPAL") == "S"; }
std::string TSesionDispositivo::Caja() const { return Get("CAJA"); }

TSesionDispositivo::Hotel TSesionDispositivo::DireccionHotel() const {
  return {Get("POSARIN_IP"), Get("POSARIN_PORT"), Get("POSARIN_RUTA_BD")};
}

std::string TSesionDispositivo::ConfigBD() const { return Get(kConfigBD); }
std::string TSesionDispositivo::ClienteContado() const { return Get("CLIENTE_CONTADO"); }
std::string TSesionDispositivo::LocalizadorDefecto() const { return Get("LOCALIZADOR_DEFECTO"); }

// Values leave exactly as stored, so switches travel as "S" or "N" and the decimals as text; with
// a null session every member is still present, with an empty value.
std::vector<TSesionDispositivo::OpcionDispositivo> TSesionDispositivo::OpcionesDispositivo() const {
  // The same-waiter collection switch travels as "venta_apertura".
  return {{"iva_incluido", Get("IVA_INCLUIDO")},
          {"ndecimales", Get("NUM_DECIMALES")},
          {"cambiar_tarifa_cambio_localizador", Get("CAMBIAR_TARIFA_CAMBIO_LOCALIZADOR")},
          {"vostrel_api_key", Get("VOSTREL_API_KEY")},
          {"venta_apertura", Get("COBRO_MISMO_EMPLEADO")},
          {"comanda_auto_pedir_comensales", Get("COMANDA_AUTO_PEDIR_COMENSALES")},
          {"posarin_activado", Get("POSARIN_ACTIVADO")}};
}
