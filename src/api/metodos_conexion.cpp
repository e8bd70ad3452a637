// Connection and login: how a device comes into service (connection data, login), the console's
// probes and the load test, and the obsolete entries that only tell old devices to update.
#include <memory>
#include <string>

#include "api/marco_llamada.h"
#include "foundation/conexion_bd.h"
#include "foundation/conjunto_conexiones.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/rest/session.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/service_health.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// Connection-data calls in a row, without a device getting through, after which the service
// restarts itself.
constexpr int kLimiteIntentos = 3;
// The most iterations one load test runs; a larger request runs this many.
constexpr int kMaxIteracionesStress = 1000;

void AddString(rapidjson::Value& o, const char* key, const std::string& value, rapidjson::Document::AllocatorType& a) {
  JSONAddPair(o, key, value, a);
}

void GetDatosConexion(rest::Call& call) {
  TMesavantServerData& data = Datos();
  rapidjson::Document reply(rapidjson::kObjectType);
  auto& a = reply.GetAllocator();
  std::string error = call.Text("error");
  auto terminar = [&] {
    data.WriteLog(5, "Servicio", "GetDatosConexion enviando datos");
    call.SetText("error", error);
    call.ReturnJson(reply);
  };

  try {
    // Only the calls that did not get through are counted (below), so that devices connecting at
    // the same moment are not taken for a service that cannot reach its databases.
    const int previos = data.ConnectionAttempts.load();
    data.WriteLog(5, "Debug", "Intentos conexion " + std::to_string(previos + 1));
    if (previos >= kLimiteIntentos) {
      data.WriteLog(5, "Servicio", "Superado límite de intentos de conexión.  Reiniciando servicio.");
      AddString(reply, "-", "-", a);
      error = "El servicio se está reiniciando. Vuelva a intentarlo.";
      data.Health().StopService();
      call.SetText("error", error);
      call.ReturnJson(reply);
      return;
    }

    bool sistemaOk = false;
    try {
      std::lock_guard lock(data.SystemDBMutex());
      data.ConnectSystemDB();
      const std::string nombre = data.SystemDBConnectionName();
      data.WriteLog(5, "Debug", "GetDatosConexion BDSistema " + nombre);
      if (nombre.empty()) {
        error = "Error abriendo base de datos de sistema. Intente reiniciar el servicio de Mesavant Server.";
        data.WriteLog(5, "Debug", "GetDatosConexion " + error);
        ++data.ConnectionAttempts;
        data.Health().StopService();
        data.WriteLog(5, "Servicio", "GetDatosConexion no ok");
      } else {
        data.WriteLog(5, "Debug", nombre);
        sistemaOk = true;
      }
      data.DisconnectSystemDB();
    } catch (const std::exception& e) {
      error = e.what();
      data.WriteLog(0, "Sistema", e.what());
      ++data.ConnectionAttempts;
      data.Health().StopService();
      data.WriteLog(5, "Servicio", "GetDatosConexion no ok");
    }
    if (!sistemaOk) {
      terminar();
      return;
    }

    // The device registry; nothing of this step reaches the device.
    try {
      TMesavantSessionData sesion(nullptr);
      sesion.SaveDeviceData(call.Json("JSONDatos"));
    } catch (...) {
    }

    try {
      data.WriteLog(5, "Debug", "Obteniendo datos version");
      rapidjson::Value version(rapidjson::kObjectType);
      AddString(version, "fecha", TDateTime::Now().FormatDateTime().substr(0, 16), a);
      for (const char* url : {"urlActualizacion", "urlInstruccionesActualizacion", "urlInstalacion",
                              "urlInstruccionesInstalacion"})
        AddString(version, url, "", a);
      version.AddMember("major", data.OwnVersion.Major, a);
      version.AddMember("minor", data.OwnVersion.Minor, a);
      version.AddMember("release", data.OwnVersion.Release, a);
      version.AddMember("build", data.OwnVersion.Build, a);
      reply.AddMember("VERSION", version, a);
    } catch (const std::exception& e) {
      data.WriteLog(0, "Sistema", "Error obteniendo versión del servicio ");
      data.WriteLog(0, "Sistema", e.what());
      error = std::string("Error obteniendo versión del servicio ") + e.what();
    }

    try {
      data.WriteLog(5, "Debug", "Obteniendo bds");
      std::lock_guard lock(data.SystemDBMutex());
      struct Desconecta {
        TMesavantServerData& d;
        ~Desconecta() { d.DisconnectSystemDB(); }
      } desconecta{data};
      data.ConnectSystemDB();
      db::Transaction tr(data.SystemDB());
      db::Query q(tr);
      TConjuntoConexiones conexiones;
      const int n = conexiones.Load(q);
      data.WriteLog(5, "Debug", "Obtenidas " + std::to_string(n) + " bds");
      rapidjson::Value lista(rapidjson::kArrayType);
      for (int i = 0; i < conexiones.GetCount(); ++i) {
        TConexionBD* c = conexiones.GetItem(i);
        rapidjson::Value o(rapidjson::kObjectType);
        o.AddMember("id", c->Id, a);
        AddString(o, "descripcion", c->Descripcion, a);
        lista.PushBack(o, a);
      }
      data.WriteLog(5, "Debug", "BDs devueltas");
      reply.AddMember("CONEXIONES", lista, a);
      data.ConnectionAttempts = 0;
    } catch (const std::exception& e) {
      const std::string texto = e.what();
      error = texto;
      data.WriteLog(0, "Sistema", "Error obteniendo bbdds ");
      data.WriteLog(0, "Sistema", texto);
      if (texto.find("Unable to complete network request") != std::string::npos) {
        data.WriteLog(2, "Sistema", "Se ha producido un error de red.  compruebe que la ip del servidor es correcta.");
        data.WriteLog(2, "Sistema", "El servicio se reiniciará para intentar volver a conectar.");
        error = "Se ha producido un error de red. Intente conectarse de nuevo en unos instantes.";
      } else if (texto.find("invalid statement handle") != std::string::npos) {
        data.WriteLog(2, "Sistema", "Error invalid statemen handle.");
        data.WriteLog(2, "Sistema", "El servicio se reiniciará para intentar volver a conectar.");
        error = "Se ha producido un error de red. Intente conectarse de nuevo en unos instantes.";
      } else {
        data.WriteLog(2, "Sistema", "Error obteniendo bbdds " + texto);
        error = "Se ha producido un error obteniendo las bases de datos. Intente conectarse de nuevo en unos instantes.";
      }
      data.Health().StopService();
    }
  } catch (const std::exception& e) {
    error = e.what();
    data.WriteLog(0, "Servicio", e.what());
    data.Health().StopService();
  }
  terminar();
}

void LoginJSON(rest::Call& call) {
  TMesavantServerData& data = Datos();
  const rapidjson::Value& datos = call.Json("JSONDatos");
  std::string error;
  std::string login;
  bool resultado = false;
  try {
    TMesavantSessionData sesion(nullptr);
    const int id = Entero(TextoRequerido(datos, "FIELD_BD"));
    login = TextoRequerido(datos, "FIELD_LOGIN");
    const std::string pass = TextoRequerido(datos, "FIELD_PASS");

    std::unique_ptr<TConexionBD> entrada = sesion.setMesavantBD(id, true);
    if (!entrada) {
      data.WriteLog(0, "Sistema", "Error conectando con la base de datos con id " + std::to_string(id));
      error = "Error conectando con la base de datos";
    } else {
      sesion.CheckDBVersion();
      if (!TVersion::GreaterOrEqual(sesion.BDVersion, sesion.MinVersion)) {
        error = "La base de datos está en la versión " + sesion.BDVersion.ToString() +
                " y el Mesav@nt requiere la versión " + sesion.MinVersion.ToString() +
                ".  Debe actualizar la base de datos entrando a ella desde un Cart@va actualizado.";
        data.WriteLog(4, login, "Error haciendo login: " + error);
      } else {
        sesion.Usuario.SetLogin(login);
        sesion.setSessionBD(*entrada);
        const bool usarPin = sesion.DSSession && sesion.DSSession->Get("USAR_PIN") == "S";
        sesion.Usuario.SetPin(usarPin ? pass : std::string());
        sesion.Usuario.SetPass(usarPin ? std::string() : pass);
        if (sesion.Usuario.Login(sesion.Query(), usarPin, "") > 0) {
          data.WriteLog(3, login, "Login correcto");
          resultado = true;
          if (sesion.DSSession) {
            sesion.DSSession->Put(TMesavantSessionData::kUsuarioSesion, login);
            // Remembered so that this device, from this address, may get a lost session back.
            try {
              device_registry::RecordLogin(data.DeviceRegistryFileName, device_registry::MemberText(datos, "id"),
                                           sesion.DSSession->RemoteAddress(), login);
            } catch (const std::exception& e) {
              data.WriteLog(0, "Sistema", std::string("Error guardando el login del dispositivo: ") + e.what());
            }
          }
        } else {
          sesion.Usuario.SetLogin("");
          sesion.Usuario.SetPass("");
          sesion.Usuario.SetPin("");
          sesion.ClearSessionBD();
          if (sesion.DSSession) sesion.DSSession->Remove(TMesavantSessionData::kUsuarioSesion);
          error = "Usuario o contraseña incorrecta";
          data.WriteLog(4, login, "Error haciendo login: " + error);
        }
      }
    }
    data.Health().ResetErrorCount();
  } catch (const std::exception& e) {
    error = e.what();
    data.WriteLog(4, login, std::string("Error haciendo login: ") + e.what());
    data.Health().CountAccessViolation(e.what());
    resultado = false;
  } catch (...) {
    data.Health().CountRuntimeError();
    resultado = false;
  }
  call.SetText("error", error);
  call.ReturnBoolean(resultado);
}

void OnLine(rest::Call& call) { call.ReturnBoolean(true); }

void NotificationTest(rest::Call& call) {
  Datos().SendNotification("MSG_TEST");
  call.ReturnBoolean(true);
}

void StressTest(rest::Call& call) {
  TMesavantServerData& data = Datos();
  int iteraciones = call.Integer("iteraciones");
  data.WriteLog(1, "Stress", "Iniciando test de estress con " + std::to_string(iteraciones) + " iteraciones");
  if (iteraciones > kMaxIteracionesStress) {
    data.WriteLog(1, "Stress", "Iteraciones limitadas a " + std::to_string(kMaxIteracionesStress));
    iteraciones = kMaxIteracionesStress;
  }
  try {
    for (int i = 0; i < iteraciones; ++i) {
      TMesavantSessionData sesion(nullptr);
      sesion.StressText += "1";
      if (i % 100 == 0) {
        data.WriteLog(1, "Stress", "Iter " + std::to_string(i));
        data.WriteLog(1, "Stress", "Iter " + sesion.StressText);
      }
    }
  } catch (const std::exception& e) {
    data.WriteLog(1, "Stress", std::string("Error haciendo test de estress ") + e.what());
  }
  call.ReturnBoolean(true);
}

void Conectado(rest::Call& call) {
  Log(1, "Sistema", "Debe actualizar las tablets a la última versión.");
  call.ReturnBoolean(true);
}

constexpr const char* kActualizar =
    "Debe actualizar la aplicación Mesavant de este dispositivo para poder conectarse al servidor.";

void GetBaseDatosActual(rest::Call& call) {
  call.SetText("error", kActualizar);
  call.ReturnText("");
}

void GetBaseDatosJSON(rest::Call& call) {
  call.SetText("error", kActualizar);
  call.ReturnText("");
}

}  // namespace

void RegistrarConexion(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param datos{"JSONDatos", Kind::Json, Direction::In};
  t.Add("GetDatosConexion", {datos, error}, Kind::Json, GetDatosConexion);
  t.Add("GetBaseDatosActual", {error}, Kind::Text, GetBaseDatosActual);
  t.Add("GetBaseDatosJSON", {datos, error}, Kind::Text, GetBaseDatosJSON);
  t.Add("LoginJSON", {datos, error}, Kind::Boolean, LoginJSON);
  t.Add("OnLine", {}, Kind::Boolean, OnLine);
  t.Add("Conectado", {}, Kind::Boolean, Conectado);
  t.Add("StressTest", {{"iteraciones", Kind::Integer, Direction::In}}, Kind::Boolean, StressTest);
  t.Add("NotificationTest", {}, Kind::Boolean, NotificationTest);
}

}  // namespace api
