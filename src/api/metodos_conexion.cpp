// Connection and login: how a device comes into service (connection data, login), the console's
// probes and the load test, and the obsolete entries that only tell old devices to update.
#include <memory>
#include <string>

#include "api/marco_llamada.h"
#include "foundation/conexion_bd.h"
#include "foundation/conjunto_conexiones.h"
#include "json/json_miembro.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "service/device_registry.h"
#include "service/freno_login.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/service_health.h"
#include "service/sesion_dispositivo.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// Connection-data calls in a row, without a device getting through, after which the service
// restarts itself.
constexpr int kLimiteIntentos = 3;
// The most iterations one load test runs; a larger request runs this many.
constexpr int kMaxIteracionesStress = 1000;
// The longest login and password (or PIN) the user tables hold, in characters; a longer value
// cannot match and is refused before it reaches the database.
constexpr size_t kMaxLogin = 30;
constexpr size_t kMaxPass = 30;

// One text for a wrong user, a wrong password or PIN and an attempt the brake refuses, so the
// device cannot tell them apart; the log does.
constexpr const char* kCredencialesIncorrectas = "Usuario o contraseña incorrecta";
constexpr const char* kErrorSistema =
    "Error abriendo base de datos de sistema. Intente reiniciar el servicio de Mesavant Server.";

// Counts UTF-8 characters, not bytes: continuation bytes (10xxxxxx) are skipped, so "contraseña"
// counts 10 although it takes 11 bytes. An empty text gives 0.
size_t Caracteres(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void AddString(rapidjson::Value& o, const char* key, const std::string& value, rapidjson::Document::AllocatorType& a) {
  JSONAddPair(o, key, value, a);
}

// Works in steps: the attempt counter, the loan of the system database, the device registry, the
// version and the list of connections. The last three each catch their own failures, so a failed
// registry or version step still lets the list go out. `error` holds one text only: a later
// failure replaces an earlier one.
void GetDatosConexion(Llamada& ll) {
  TMesavantServerData& data = ll.Datos();
  ServiceHealth& health = data.Health();
  rapidjson::Document& reply = ll.respuesta;
  auto& a = ll.Allocator();
  std::string& error = ll.error;
  // The closing log line. The refusal for too many attempts and the outer catch leave without it.
  auto terminar = [&] { data.WriteLog(kLogDebug, "Servicio", "GetDatosConexion enviando datos"); };

  try {
    // Only the calls that did not get through are counted (below), so that devices connecting at
    // the same moment are not taken for a service that cannot reach its databases.
    const int previos = data.ConnectionAttempts.load();
    data.WriteLog(kLogDebug, "Debug", "Intentos conexion " + std::to_string(previos + 1));
    // The counter holds the failures before this call: with a limit of 3, calls that find 0, 1 or
    // 2 go on and the one that finds 3 is refused. This branch does not lower the counter, so it
    // cannot by itself let the next call through.
    if (previos >= kLimiteIntentos) {
      data.WriteLog(kLogDebug, "Servicio", "Superado límite de intentos de conexión.  Reiniciando servicio.");
      AddString(reply, "-", "-", a);
      error = "El servicio se está reiniciando. Vuelva a intentarlo.";
      health.StopServiceFromRequest();
      return;
    }

    // One loan of the system database serves the whole call.
    TSistemaBD sistema = data.SystemDB();
    // The name is asked for only when the loan was granted; an empty name therefore covers both a
    // refused loan and a connection without a name, and one branch handles the two.
    const std::string nombre = sistema ? data.SystemDBConnectionName() : std::string();
    data.WriteLog(kLogDebug, "Debug", "GetDatosConexion BDSistema " + nombre);
    if (nombre.empty()) {
      error = kErrorSistema;
      data.WriteLog(kLogDebug, "Debug", std::string("GetDatosConexion ") + error);
      // The one place in this method that raises the counter; failures further down stop the
      // service without being counted.
      ++data.ConnectionAttempts;
      health.StopServiceFromRequest();
      data.WriteLog(kLogDebug, "Servicio", "GetDatosConexion no ok");
      terminar();
      return;
    }
    data.WriteLog(kLogDebug, "Debug", nombre);

    // The device registry; nothing of this step reaches the device. A device coming through
    // starts the connection attempts over. No session container: this step needs no working
    // database, and a device that logged in before would have its attachment taken for nothing.
    data.ConnectionAttempts = 0;
    // Whatever is thrown here is dropped without a log line, even what is not a std::exception,
    // and the device still gets its version and connections.
    try {
      TMesavantSessionData::SaveDeviceData(data, rest::CurrentSession(), ll.call.Json("JSONDatos"));
    } catch (...) {
    }

    try {
      data.WriteLog(kLogDebug, "Debug", "Obteniendo datos version");
      rapidjson::Value version(rapidjson::kObjectType);
      AddString(version, "fecha", TDateTime::Now().FormatDateTime().substr(0, 16), a);
      // The four keys go out with empty texts, so they are present in the reply even though they
      // carry no address.
      for (const char* url : {"urlActualizacion", "urlInstruccionesActualizacion", "urlInstalacion",
                              "urlInstruccionesInstalacion"})
        AddString(version, url, "", a);
      version.AddMember("major", data.OwnVersion.Major, a);
      version.AddMember("minor", data.OwnVersion.Minor, a);
      version.AddMember("release", data.OwnVersion.Release, a);
      version.AddMember("build", data.OwnVersion.Build, a);
      // AddMember moves `version` into the reply and leaves the local value null. It comes last,
      // so a failure while filling it leaves no half-built VERSION behind.
      reply.AddMember("VERSION", version, a);
    } catch (const std::exception& e) {
      // Unlike a failure of the list below, this one neither ends the call nor stops the service.
      data.WriteLog(kLogError, "Sistema", "Error obteniendo versión del servicio ");
      data.WriteLog(kLogError, "Sistema", e.what());
      error = std::string("Error obteniendo versión del servicio ") + e.what();
    }

    try {
      data.WriteLog(kLogDebug, "Debug", "Obteniendo bds");
      // The query and its transaction live inside the try block: on a failure both are already
      // destroyed when the catch marks the loan as broken.
      db::Transaction tr(sistema.Database(), {.readOnly = true});
      db::Query q(tr);
      TConjuntoConexiones conexiones;
      const int n = conexiones.Load(q);
      data.WriteLog(kLogDebug, "Debug", "Obtenidas " + std::to_string(n) + " bds");
      // Filled apart and added to the reply only when complete: a failure halfway leaves no
      // CONEXIONES member, while a system database with no connections gives an empty array.
      rapidjson::Value lista(rapidjson::kArrayType);
      for (int i = 0; i < conexiones.GetCount(); ++i) {
        TConexionBD* c = conexiones.GetItem(i);
        rapidjson::Value o(rapidjson::kObjectType);
        o.AddMember("id", c->Id, a);
        AddString(o, "descripcion", c->Descripcion, a);
        lista.PushBack(o, a);
      }
      data.WriteLog(kLogDebug, "Debug", "BDs devueltas");
      reply.AddMember("CONEXIONES", lista, a);
      // A call running alongside may have counted a failure since the reset above; a list read to
      // its end clears that too.
      data.ConnectionAttempts = 0;
    } catch (const std::exception& e) {
      const std::string texto = e.what();
      // Every failure of this step marks the loan and stops the service, whatever its cause. The
      // text of the exception only chooses what is logged and what the device is told.
      sistema.MarkBroken();
      data.WriteLog(kLogError, "Sistema", "Error obteniendo bbdds ");
      data.WriteLog(kLogError, "Sistema", texto);
      // The match is on the exact English wording, capitals included; a message in another
      // language or wording falls to the last branch.
      if (texto.find("Unable to complete network request") != std::string::npos) {
        data.WriteLog(kLogInformation, "Sistema", "Se ha producido un error de red.  compruebe que la ip del servidor es correcta.");
        data.WriteLog(kLogInformation, "Sistema", "El servicio se reiniciará para intentar volver a conectar.");
        error = "Se ha producido un error de red. Intente conectarse de nuevo en unos instantes.";
      } else if (texto.find("invalid statement handle") != std::string::npos) {
        data.WriteLog(kLogInformation, "Sistema", "Error invalid statemen handle.");
        data.WriteLog(kLogInformation, "Sistema", "El servicio se reiniciará para intentar volver a conectar.");
        error = "Se ha producido un error de red. Intente conectarse de nuevo en unos instantes.";
      } else {
        data.WriteLog(kLogInformation, "Sistema", "Error obteniendo bbdds " + texto);
        error = "Se ha producido un error obteniendo las bases de datos. Intente conectarse de nuevo en unos instantes.";
      }
      health.StopServiceFromRequest();
    }
  } catch (const std::exception& e) {
    // Reached by what the steps do not catch themselves, such as a failure while taking the loan.
    // The raw text goes to the log; the device gets the one made for it.
    error = ll.TextoParaDispositivo(e);
    data.WriteLog(kLogError, "Servicio", e.what());
    health.StopServiceFromRequest();
    return;
  }
  terminar();
}

// The order matters: the brake is asked before any database is opened, the version is checked
// before the session is tied to the database, and the user comes last. Only a rejected user or
// password counts as a failed attempt; a database that cannot be opened or is too old does not.
// `resultado` is set only on success.
void LoginJSON(Llamada& ll) {
  TMesavantServerData& data = ll.Datos();
  TMesavantSessionData& sesion = ll.Sesion();
  const rapidjson::Value& datos = ll.call.Json("JSONDatos");
  const int id = json::Integer(json::RequiredText(datos, "FIELD_BD"));
  ll.login = json::RequiredText(datos, "FIELD_LOGIN");
  // Either a password or a PIN: which of the two is settled only once the database is open.
  const std::string pass = json::RequiredText(datos, "FIELD_PASS");
  const std::string& login = ll.login;
  const std::string direccion = ll.call.remote_address();

  // Repeated failures from this device slow its next attempts down, then lock them out.
  FrenoLogin& freno = data.Logins();
  if (const FrenoLogin::Veredicto v = freno.Consultar(direccion, login); v != FrenoLogin::Veredicto::Permitido) {
    ll.error = kCredencialesIncorrectas;
    ll.Log(kLogDetail, std::string("Error haciendo login: intento de ") + direccion + " no comprobado: " +
                           (v == FrenoLogin::Veredicto::Bloqueado ? "bloqueado por intentos fallidos"
                                                                  : "demasiado pronto tras un intento fallido"));
    return;
  }
  // `error` is set again after ll.Fallo so that the device reads the plain text, without the log's
  // prefix. The block is logged in whole minutes, cut down: 90 seconds would show as 1.
  auto fallo = [&] {
    ll.Fallo(std::string("Error haciendo login: ") + kCredencialesIncorrectas);
    ll.error = kCredencialesIncorrectas;
    if (freno.Fallo(direccion, login))
      ll.Log(kLogWarning, "Login bloqueado para " + direccion + " durante " +
                              std::to_string(std::chrono::duration_cast<std::chrono::minutes>(freno.ajustes().bloqueo).count()) +
                              " minutos tras " + std::to_string(freno.ajustes().fallosBloqueo) + " intentos fallidos");
  };

  std::unique_ptr<TConexionBD> entrada = sesion.setMesavantBD(id, true);
  if (!entrada) {
    data.WriteLog(kLogError, "Sistema", "Error conectando con la base de datos con id " + std::to_string(id));
    ll.error = "Error conectando con la base de datos";
    return;
  }
  sesion.CheckDBVersion();
  // An equal version is accepted. The comparison needs CheckDBVersion to have run on this database
  // first.
  if (!TVersion::GreaterOrEqual(sesion.BDVersion, sesion.MinVersion)) {
    ll.error = "La base de datos está en la versión " + sesion.BDVersion.ToString() +
               " y el Mesav@nt requiere la versión " + sesion.MinVersion.ToString() +
               ".  Debe actualizar la base de datos entrando a ella desde un Cart@va actualizado.";
    ll.Log(kLogDetail, "Error haciendo login: " + ll.error);
    return;
  }
  TSesionDispositivo claves(sesion.DSSession);
  sesion.Usuario.SetLogin(login);
  // Done before the user is known; a rejected login undoes it with ClearSessionBD.
  sesion.setSessionBD(*entrada);
  const bool usarPin = claves.UsarPin();
  // One of the two is filled and the other emptied, so nothing from an earlier login in this
  // session takes part in the check.
  sesion.Usuario.SetPin(usarPin ? pass : std::string());
  sesion.Usuario.SetPass(usarPin ? std::string() : pass);
  // Thirty "ñ" take 60 bytes and pass; 31 plain letters do not. A value that is too long skips the
  // query but ends as any failed login, counted by the brake.
  const bool medidas = Caracteres(login) <= kMaxLogin && Caracteres(pass) <= kMaxPass;
  // The user check changes nothing: it goes on in the reading transaction of the version check.
  db::Query usuarios(sesion.TransactionLectura());
  if (medidas && sesion.Usuario.Login(usuarios, usarPin, "") > 0) {
    ll.Log(kLogRecoveredSession, "Login correcto");
    ll.resultado = true;
    freno.Exito(direccion, login);
    // Without a device session there is nothing to remember, and the login is still correct.
    if (sesion.DSSession) {
      claves.SetUsuario(login);
      // Remembered so that this device, from this address, may get a lost session back, for this
      // user on this database only.
      try {
        device_registry::RecordLogin(data.DeviceRegistryFileName, json::MemberText(datos, "id"),
                                     sesion.DSSession->RemoteAddress(), TMesavantSessionData::ClaveLogin(id, login));
      } catch (const std::exception& e) {
        // The login stands: `resultado` is already true, and only the record for recovering the
        // session is missing.
        data.WriteLog(kLogError, "Sistema", std::string("Error guardando el login del dispositivo: ") + e.what());
      }
    }
  } else {
    // Takes back all that was set for the check, and the stored user with it: a failed login
    // leaves no earlier user in the session. `login` refers to ll.login, so fallo() still has the
    // name.
    sesion.Usuario.SetLogin("");
    sesion.Usuario.SetPass("");
    sesion.Usuario.SetPin("");
    sesion.ClearSessionBD();
    claves.QuitarUsuario();
    fallo();
  }
}

// Touches no database or session: true means only that the service answers.
void OnLine(Llamada& ll) { ll.resultado = true; }

// True once the notification has been handed over; nothing here checks that a device received it.
void NotificationTest(Llamada& ll) {
  ll.Datos().SendNotification("MSG_TEST");
  ll.resultado = true;
}

// Creates and destroys one session per turn, with no device behind it. Zero or a negative number
// runs no turn. A failure ends the loop and is only logged: the answer is true all the same.
void StressTest(Llamada& ll) {
  TMesavantServerData& data = ll.Datos();
  int iteraciones = ll.call.Integer("iteraciones");
  data.WriteLog(kLogWarning, "Stress", "Iniciando test de estress con " + std::to_string(iteraciones) + " iteraciones");
  if (iteraciones > kMaxIteracionesStress) {
    data.WriteLog(kLogWarning, "Stress", "Iteraciones limitadas a " + std::to_string(kMaxIteracionesStress));
    iteraciones = kMaxIteracionesStress;
  }
  try {
    for (int i = 0; i < iteraciones; ++i) {
      TMesavantSessionData sesion(nullptr);
      sesion.StressText += "1";
      // Progress is logged at turns 0, 100, 200 and so on, so the full 1000 turns write ten pairs
      // of lines.
      if (i % 100 == 0) {
        data.WriteLog(kLogWarning, "Stress", "Iter " + std::to_string(i));
        data.WriteLog(kLogWarning, "Stress", "Iter " + sesion.StressText);
      }
    }
  } catch (const std::exception& e) {
    data.WriteLog(kLogWarning, "Stress", std::string("Error haciendo test de estress ") + e.what());
  }
  ll.resultado = true;
}

// The warning goes to the server's log; the device itself just receives true.
void Conectado(Llamada& ll) {
  Log(kLogWarning, "Sistema", "Debe actualizar las tablets a la última versión.");
  ll.resultado = true;
}

// Serves two published names, both with an `error` parameter, which is how the message reaches the
// device.
void Obsoleto(Llamada& ll) {
  ll.error = "Debe actualizar la aplicación Mesavant de este dispositivo para poder conectarse al servidor.";
}

}  // namespace

// LoginJSON is the one entry here with a session container, of the kind that needs no prior login.
// The others are published with none, so their methods must keep to ll.Datos() and the call's
// parameters and not use ll.Sesion().
void RegistrarConexion(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param datos{"JSONDatos", Kind::Json, Direction::In};
  const Variante sinContenedor{.contenedor = Contenedor::Ninguno};
  Publicar(t, {
      {"GetDatosConexion", {datos, error}, Kind::Json, GetDatosConexion,
       {.contenedor = Contenedor::Ninguno, .respuestaObjeto = true, .conservaError = true}},
      {"GetBaseDatosActual", {error}, Kind::Text, Obsoleto, sinContenedor},
      {"GetBaseDatosJSON", {datos, error}, Kind::Text, Obsoleto, sinContenedor},
      {"LoginJSON", {datos, error}, Kind::Boolean, LoginJSON,
       {.contenedor = Contenedor::SinLogin, .prefijoError = "Error haciendo login: ", .cuentaErrores = true,
        .textoErrorBD = "Error conectando con la base de datos"}},
      {"OnLine", {}, Kind::Boolean, OnLine, sinContenedor},
      {"Conectado", {}, Kind::Boolean, Conectado, sinContenedor},
      {"StressTest", {{"iteraciones", Kind::Integer, Direction::In}}, Kind::Boolean, StressTest, sinContenedor},
      {"NotificationTest", {}, Kind::Boolean, NotificationTest, sinContenedor},
  });
}

}  // namespace api
