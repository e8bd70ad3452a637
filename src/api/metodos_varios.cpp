// What a device, the serving robot and the hotel hand over or ask for beside the till's own
// work: the hotel stays under way today (to charge a ticket to a room), the serving robot's
// notices relayed to the devices, the device's own operation-log entries and its configuration
// file kept for the console.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "api/marco_llamada.h"
#include "foundation/string_utils.h"
#include "json/json_miembro.h"
#include "json/json_transform.h"
#include "platform/atomic_file.h"
#include "platform/date_time.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/json_text.h"
#include "platform/rest/method_table.h"
#include "service/cuota_subidas.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/sesion_dispositivo.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// ---- Hotel stays ----

void GetReservasPosarinJSON(Llamada& ll) {
  auto& a = ll.Allocator();
  TMesavantSessionData& sesion = ll.Sesion();
  sesion.ConnectPosarinDB();
  db::Query& q = sesion.QueryPosarin();
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT D.HABITACION_, D.TIPO_, D.SERIE_, D.RESERVAHOTEL_, D.NUMERO_DETALLE_, D.FECHAIN_DETALLE, "
           "D.FECHAOUT_DETALLE, R.TITULAR, RG.REGIMEN, D.NUMADULTOS, D.NUMNINOS, D.CHECKIN, D.CHECKOUT, "
           "D.FACTURADA, RG.DESAYUNO, RG.COMIDA, RG.CENA ");
  q.AddSql("FROM DETALLERESERVA_HOTEL D ");
  q.AddSql("JOIN RESERVA_HOTEL R ON D.TIPO_=R.TIPO_ AND D.SERIE_=R.SERIE_ AND D.RESERVAHOTEL_=R.RESERVAHOTEL_ ");
  q.AddSql("JOIN REGIMEN RG ON RG.REGIMEN_=D.REGIMEN_ ");
  q.AddSql("WHERE (R.ANULADA='N' OR R.ANULADA IS NULL) ");
  q.AddSql("AND D.FECHAIN_DETALLE<=:f2 AND D.FECHAOUT_DETALLE>=:f1 AND D.CHECKIN='S'");
  const TDateTime hoy = TDateTime::Today();
  q.ParamByName("F1").SetDateTime(hoy);
  q.ParamByName("F2").SetDateTime(hoy);
  q.Open();
  const auto texto = [&](rapidjson::Value& o, const char* key, const char* columna) {
    JSONAddPair(o, key, q.FieldByName(columna).AsString(), a);
  };
  const auto entero = [&](rapidjson::Value& o, const char* key, const char* columna) {
    o.AddMember(rapidjson::StringRef(key), q.FieldByName(columna).AsInteger(), a);
  };
  // "S" only for exactly "S": NULL, "N", "s" and anything else give "N".
  const auto marca = [&](rapidjson::Value& o, const char* key, const char* columna) {
    JSONAddPair(o, key, q.FieldByName(columna).AsString() == "S" ? "S" : "N", a);
  };
  for (q.First(); !q.Eof(); q.Next()) {
    rapidjson::Value o(rapidjson::kObjectType);
    texto(o, "hab", "HABITACION_");
    entero(o, "tip", "TIPO_");
    entero(o, "ser", "SERIE_");
    entero(o, "res", "RESERVAHOTEL_");
    entero(o, "det", "NUMERO_DETALLE_");
    texto(o, "fin", "FECHAIN_DETALLE");
    texto(o, "fout", "FECHAOUT_DETALLE");
    texto(o, "tit", "TITULAR");
    texto(o, "reg", "REGIMEN");
    entero(o, "adu", "NUMADULTOS");
    entero(o, "nin", "NUMNINOS");
    marca(o, "cin", "CHECKIN");
    marca(o, "cout", "CHECKOUT");
    marca(o, "fra", "FACTURADA");
    marca(o, "des", "DESAYUNO");
    marca(o, "com", "COMIDA");
    marca(o, "cen", "CENA");
    ll.respuesta.PushBack(o, a);
  }
  ll.Log(kLogRecoveredSession, "Exportadas " + std::to_string(ll.respuesta.Size()) + " reservas actuales.");
}

// ---- Serving robot ----

constexpr const char* kCategoriaRobot = "BELLABOT";

// The word the log gives a delivery state.
std::string EstadoEntrega(const std::string& status) {
  if (status == "Await") return "pendiente";
  if (status == "OnTheWay") return "en camino";
  if (status == "Complete") return "finalizada";
  if (status == "Arrived") return "en destino";
  return status;
}

const rapidjson::Value& Miembro(const rapidjson::Value& objeto, const char* nombre) {
  if (!rest::HasMember(objeto, nombre)) throw std::runtime_error(std::string("Falta el campo ") + nombre);
  return objeto.FindMember(nombre)->value;
}

const rapidjson::Value& Objeto(const rapidjson::Value& objeto, const char* nombre) {
  const rapidjson::Value& v = Miembro(objeto, nombre);
  if (!v.IsObject()) throw std::runtime_error(std::string("El campo ") + nombre + " no es un objeto");
  return v;
}

const rapidjson::Value& Lista(const rapidjson::Value& objeto, const char* nombre) {
  const rapidjson::Value& v = Miembro(objeto, nombre);
  if (!v.IsArray()) throw std::runtime_error(std::string("El campo ") + nombre + " no es una lista");
  return v;
}

void NotificacionMovimiento(const rapidjson::Value& data) {
  const std::string estado = rest::MemberText(data, "robotGoState");
  std::string destino;
  if (rest::HasMember(data, "destination")) destino = rest::MemberText(data["destination"], "name");
  if (estado == "Arrived")
    Log(kLogInformation, kCategoriaRobot, "Bellabot ha llegado a " + destino);
  else if (estado == "Arriving")
    Log(kLogInformation, kCategoriaRobot, "Bellabot en camino a " + destino);
}

// One record per tray, for the first destination of each.
void NotificacionEntrega(const rapidjson::Value& data) {
  for (const rapidjson::Value& bandeja : Lista(data, "trays").GetArray()) {
    const rapidjson::Value& destinos = Lista(bandeja, "destinations");
    if (destinos.Empty()) continue;
    const rapidjson::Value& primero = destinos[0];
    const std::string destino = json::RequiredText(primero, "destination");
    const std::string estado = json::RequiredText(primero, "status");
    Log(kLogInformation, kCategoriaRobot, "Bellabot " + destino + ": " + EstadoEntrega(estado));
  }
}

// The robot's notice goes to every device as it came (written back by our own JSON writer, so
// only well-formed JSON ever leaves), then a readable line about it goes to the log.
void updateNotificacionBellabot(Llamada& ll) {
  const rapidjson::Value& aviso = ll.call.Json("JSONNotifyMsg");
  if (!aviso.IsObject()) {
    Log(kLogError, "BellaBot", "Error tratando notificaciones del Robot");
    return;
  }
  const std::string texto = rest::ToJsonText(aviso);
  std::string tipo;
  if (rest::HasMember(aviso, "msgType")) {
    tipo = rest::MemberText(aviso, "msgType");
    ll.Datos().SendNotification("MSG_BELLABOT_" + texto);
  }
  try {
    if (tipo == "notifyGoState")
      NotificacionMovimiento(Objeto(aviso, "data"));
    else if (tipo == "notifyDeliveryTask")
      NotificacionEntrega(Objeto(aviso, "data"));
    else
      Log(kLogInformation, kCategoriaRobot, texto);
  } catch (const std::exception& e) {
    Log(kLogError, "BellaBot", "Error tratando notificaciones del Robot");
    Log(kLogError, "BellaBot", e.what());
    Log(kLogError, "BellaBot", texto);
  }
}

// ---- Device operation log and configuration files ----

// A device's own operation, recorded under the same switches as the server's. The device learns
// nothing: any failure ends the call without a row or a log record.
void PutLog(Llamada& ll) {
  try {
    const rapidjson::Value& login = ll.call.Json("JSONLogin");
    const rapidjson::Value& registro = ll.call.Json("JSONLog");
    TMesavantSessionData sesion(&login);
    const std::string usuario = json::RequiredText(login, "FIELD_LOGIN");
    const std::string terminal = json::RequiredText(login, "id");
    const std::string operacion = json::RequiredText(registro, "FIELD_OPERACION");
    const std::string objeto = json::RequiredText(registro, "FIELD_OBJETO");
    const std::string descripcion = json::RequiredText(registro, "FIELD_DESCRIPCION");
    ll.Datos().WriteOperationLog(usuario, terminal, operacion, objeto, descripcion, true, sesion);
  } catch (...) {
  }
}

// The largest configuration text kept; a bigger one is refused.
constexpr size_t kMaxConfiguracion = 512 * 1024;
// The most characters each of the device's address and description gives the file name.
constexpr size_t kMaxParteNombre = 64;

// A part of a file name taken from what the device says of itself: cut, and every character
// that could leave the folder or that file systems refuse becomes "_" (the full stops of an
// address too). Letters (accented ones included), digits, blanks, "-" and "_" stay.
std::string ParteNombre(const std::string& valor) {
  std::string parte = Utf8Left(valor, kMaxParteNombre);
  for (char& c : parte) {
    const auto u = static_cast<unsigned char>(c);
    const bool segura = u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        c == ' ' || c == '-' || c == '_';
    if (!segura) c = '_';
  }
  return parte;
}

// address_description_dd-mm-yy_hh-nn.conf, of the moment of the upload.
std::string NombreConfiguracion(const std::string& ip, const std::string& descripcion, TDateTime momento) {
  const TDateTime::Parts p = momento.Decode();
  char fecha[32];
  std::snprintf(fecha, sizeof fecha, "_%02d-%02d-%02d_%02d-%02d", p.day, p.month, p.year % 100, p.hour, p.minute);
  return ParteNombre(ip) + "_" + ParteNombre(descripcion) + fecha + ".conf";
}

// The device's configuration, kept as a file of the OrdConfig folder for the console. Taken only
// from a device logged in on this session as the user its login object names.
void GuardarConfiguracionEnServicioJSON(Llamada& ll) {
  ll.call.ReturnInteger(-1);
  TMesavantServerData& data = ll.Datos();
  try {
    const rapidjson::Value& login = ll.call.Json("JSONLogin");
    TMesavantSessionData sesion(&login);
    const std::string usuario = TSesionDispositivo(sesion.DSSession).Usuario();
    if (usuario.empty() || usuario != rest::MemberText(login, "FIELD_LOGIN"))
      throw std::runtime_error("Configuración rechazada: el dispositivo no ha hecho login en esta sesión.");
    const std::string contenido = rest::MemberText(ll.call.Json("JSONDatos"), "CONFIG_FILE");
    const std::string descripcion = rest::MemberText(login, "FIELD_DESCRIPCION");
    const std::string dispositivo = rest::MemberText(login, "id");
    const std::string ip = rest::MemberText(login, "ip");
    if (contenido.size() > kMaxConfiguracion)
      throw std::runtime_error("La configuración de " + dispositivo + " supera los " +
                               std::to_string(kMaxConfiguracion) + " bytes.");
    const std::string nombre = NombreConfiguracion(ip, descripcion, TDateTime::Now());
    const std::string fichero = (std::filesystem::path(data.OrdConfigFolder) / nombre).string();
    // Uploads run side by side: each writes through a temporary file of its own.
    static std::atomic<unsigned> contador{0};
    const std::string temporal = (std::filesystem::path(data.OrdConfigFolder) /
                                  ("." + nombre + "." + std::to_string(::getpid()) + "." +
                                   std::to_string(++contador) + ".tmp"))
                                     .string();
    // Each device keeps a bounded number of files and bytes there; its oldest uploads go first.
    data.Subidas().Subir(data.OrdConfigFolder, ll.call.remote_address(), nombre, contenido.size(),
                         [&] { files::WriteAtomically(fichero, contenido, temporal); });
    ll.call.ReturnInteger(1);
    data.WriteLog(kLogInformation, "Sistema", "Datos recibidos de " + dispositivo + " conectado desde la ip " + ip);
    data.WriteLog(kLogInformation, "Sistema", "Configuración descargada correctamente " + nombre);
  } catch (const std::exception& e) {
    data.WriteLog(kLogError, "Sistema", e.what());
  }
}

// The console sends configurations to the devices itself: this end only answers.
void EnviarConfiguracionADispositivoJSON(Llamada& ll) { JSONAddPair(ll.respuesta, "void", "void", ll.Allocator()); }

}  // namespace

void RegistrarVarios(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const rest::Param datos{"JSONDatos", Kind::Json, Direction::In};
  const Variante sinContenedor{.contenedor = Contenedor::Ninguno};
  Publicar(t, {
      {"GetReservasPosarinJSON", {jsonLogin, error}, Kind::Json, GetReservasPosarinJSON,
       {.prefijoError = "Error exportando reservas actuales: "}},
      {"updateNotificacionBellabot", {{"JSONNotifyMsg", Kind::Json, Direction::In}}, Kind::None,
       updateNotificacionBellabot, sinContenedor},
      {"PutLog", {jsonLogin, {"JSONLog", Kind::Json, Direction::In}}, Kind::None, PutLog, sinContenedor},
      {"GuardarConfiguracionEnServicioJSON", {jsonLogin, datos, error}, Kind::Integer,
       GuardarConfiguracionEnServicioJSON, sinContenedor},
      {"EnviarConfiguracionADispositivoJSON", {jsonLogin, datos, error}, Kind::Json,
       EnviarConfiguracionADispositivoJSON, {.contenedor = Contenedor::Ninguno, .respuestaObjeto = true}},
  });
}

}  // namespace api
