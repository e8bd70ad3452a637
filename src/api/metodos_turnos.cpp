// Staff, tills and shifts: the waiters a device shows on its login screen, the tills and shifts
// open on a day, and attaching a device to an open shift.
#include <memory>
#include <string>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "foundation/conexion_bd.h"
#include "json/json_transform.h"
#include "service/service_log.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/turno.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The rights a device enforces itself, as (alias, permission code, member of the reply).
struct Derecho {
  const char* alias;
  const char* permiso;
  const char* columna;
  const char* miembro;
};
constexpr Derecho kDerechos[] = {
    {"p_lin_neg", "LIN_NEGAT", "PLINEASNEGATIVAS", "plineasnegativas"},
    {"p_borr", "TICK_BORRA", "PBORRADOR", "pborrador"},
    {"p_conf", "CONFIG", "PCONFIGURACION", "pconfiguracion"},
    {"p_lin_tic", "LIN_TICKET", "PLINEATICKET", "plinea_ticket"},
    {"p_lin_coman", "LIN_COMAND", "PLINEACOMANDADA", "plinea_comandada"},
    {"p_lin_apar", "LIN_APARC", "PLINEAAPARCADA", "plinea_aparcada"},
    {"p_tick_fact", "TICK_FACT", "PTICKETSFACTURAS", "pticketsfacturas"},
    {"p_updates", "ACTUALIZAR", "PUPDATES", "pupdates"},
};

void Texto(rapidjson::Value& o, const char* key, const std::string& v, rapidjson::Document::AllocatorType& a) {
  JSONAddPair(o, key, v, a);
}

// Every row of the open query, made by `fila`, as one element of the reply; how many there were.
template <class Fila>
int ResponderFilas(Llamada& ll, db::Query& q, Fila fila) {
  int n = 0;
  for (q.First(); !q.Eof(); q.Next(), ++n) {
    rapidjson::Value elemento = fila();
    ll.respuesta.PushBack(elemento, ll.Allocator());
  }
  return n;
}

void GetVendedoresJSON(Llamada& ll) {
  auto& a = ll.Allocator();
  const rapidjson::Value& datos = ll.call.Json("JSONDatos");
  // Read before any protection: a login object without them is answered with the layer's error.
  const int id = ArgumentoEntero(datos, "FIELD_BD");
  ll.login = ArgumentoTexto(datos, "FIELD_LOGIN");
  TMesavantSessionData& sesion = ll.Sesion();
  // The list is read before any login: the session forgets its database whatever happens, so that
  // its next call goes through recovery.
  struct Olvida {
    TMesavantSessionData& s;
    ~Olvida() { s.ClearSessionBD(); }
  } olvida{sesion};
  // The database the device has just chosen, even when the session remembers another one.
  std::unique_ptr<TConexionBD> entrada = sesion.setMesavantBD(id, true);
  if (!entrada) {
    ll.Fallo("No se encuentra ninguna conexión con el id " + std::to_string(id) +
             ".\r\nSalga de la aplicación y vuelva a intentarlo.");
    return;
  }
  db::Query& q = sesion.Query();
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT V.VENDEDOR_ AS VENDEDOR_, V.NOMBRE AS NOMBRE, V.NOMBRE_COMPLETO AS NOMBRE_COMPLETO, "
           "V.LOGIN AS LOGIN, V.PASS AS PASS, V.PIN AS PIN,");
  q.AddSql("V.COMISION AS COMISION, V.IMAGEN AS IMAGEN, ");
  for (size_t i = 0; i < std::size(kDerechos); ++i)
    q.AddSql(std::string(kDerechos[i].alias) + ".valor as " + kDerechos[i].columna +
             (i + 1 < std::size(kDerechos) ? ", " : " "));
  q.AddSql("FROM VENDEDOR V ");
  for (const Derecho& d : kDerechos)
    q.AddSql(std::string("left join PERF_PERM ") + d.alias + " on v.PERFIL_= " + d.alias + ".PERFIL_ and " +
             d.alias + ".PERMISO_='" + d.permiso + "' ");
  q.AddSql("WHERE V.VENDEDOR_ <> '' AND (V.FECHABAJA > CAST('now' AS DATE) OR V.FECHABAJA IS NULL) ");
  q.AddSql("UNION ");
  q.AddSql("SELECT LOGIN AS VENDEDOR_, LOGIN AS NOMBRE, LOGIN AS NOMBRE_COMPLETO, LOGIN AS LOGIN, "
           "PASS AS PASS, '' AS PIN, 0 AS COMISION, '' AS IMAGEN, ");
  q.AddSql("15 AS PLINEASNEGATIVAS, 15 AS PBORRADOR, 15 AS PCONFIGURACION, ");
  q.AddSql("15 AS PLINEATICKET, 15 AS PLINEACOMANDADA, 15 AS PLINEAAPARCADA, 15 AS PTICKETSFACTURAS, "
           "15 AS PUPDATES ");
  q.AddSql("FROM USR ");
  q.Open();
  const int n = ResponderFilas(ll, q, [&] {
    rapidjson::Value o(rapidjson::kObjectType);
    Texto(o, "vendedor_", q.FieldByName("VENDEDOR_").AsString(), a);
    Texto(o, "nombre", q.FieldByName("NOMBRE").AsString(), a);
    Texto(o, "nombre_completo", q.FieldByName("NOMBRE_COMPLETO").AsString(), a);
    o.AddMember("comision", q.FieldByName("COMISION").AsDouble(), a);
    Texto(o, "login", q.FieldByName("LOGIN").AsString(), a);
    // The list is served before any login, to whoever asks: credentials never leave the
    // server (the login is checked here, by LoginJSON). The members stay for the devices.
    Texto(o, "pass", "", a);
    Texto(o, "pin", "", a);
    Texto(o, "imagen", q.FieldByName("IMAGEN").AsString(), a);
    for (const Derecho& d : kDerechos)
      o.AddMember(rapidjson::StringRef(d.miembro), q.FieldByName(d.columna).AsInteger(), a);
    return o;
  });
  ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(n) + " vendedores.");
}

void GetCajasJSON(Llamada& ll) {
  const TDateTime fecha = ll.call.DateTime("fecha").DatePart();
  auto& a = ll.Allocator();
  // Only read: in the call's reading transaction (see TMesavantSessionData::TransactionLectura).
  db::Query q(ll.Sesion().TransactionLectura());
  q.AddSql("SELECT DISTINCT(C.NOMBRE), C.CAJA_, C.ALMACEN_, C.SERIE_ FROM CAJA C");
  q.AddSql("LEFT JOIN CAJATURNO CT ON C.CAJA_=CT.CAJA_ ");
  q.AddSql("WHERE CT.FECHA_APERTURA = :FECHA_APERTURA ");
  q.AddSql("AND (CT.FECHA_CIERRE IS NULL OR CT.SALDO_CIERRE IS NULL OR CT.VENDEDOR_CIERRE IS NULL) ");
  q.AddSql("ORDER BY C.CAJA_ ASC ");
  q.ParamByName("FECHA_APERTURA").SetDateTime(fecha);
  q.Open();
  const int n = ResponderFilas(ll, q, [&] {
    rapidjson::Value o(rapidjson::kObjectType);
    o.AddMember("caja_", q.FieldByName("CAJA_").AsInteger(), a);
    Texto(o, "almacen_", q.FieldByName("ALMACEN_").AsString(), a);
    o.AddMember("serie_", q.FieldByName("SERIE_").AsInteger(), a);
    Texto(o, "nombre", q.FieldByName("NOMBRE").AsString(), a);
    return o;
  });
  ll.Log(kLogRecoveredSession, "Enviadas " + std::to_string(n) + " cajas.");
}

void GetTurnosJSON(Llamada& ll) {
  const TDateTime fecha = ll.call.DateTime("fecha").DatePart();
  auto& a = ll.Allocator();
  try {
    TMesavantSessionData& sesion = ll.Sesion();
    db::Query q(sesion.TransactionLectura());  // only read
    q.AddSql("SELECT ALMACEN_, TURNO, CAJA_, SERIE_, FECHA_APERTURA, VENDEDOR_APERTURA FROM CAJATURNO "
             "WHERE FECHA_APERTURA = :FECHA_APERTURA");
    q.AddSql("AND (FECHA_CIERRE IS NULL OR SALDO_CIERRE IS NULL OR VENDEDOR_CIERRE IS NULL)");
    q.ParamByName("FECHA_APERTURA").SetDateTime(fecha);
    q.Open();
    TJSONTransform transform(sesion);
    const int n = ResponderFilas(ll, q, [&] {
      TTurno turno;
      turno.Caja->SetCaja(q.FieldByName("CAJA_").AsInteger());
      turno.Caja->Almacen.SetKey(Variant(q.FieldByName("ALMACEN_").AsString()));
      turno.Caja->Serie.SetSerie(q.FieldByName("SERIE_").AsInteger());
      turno.SetTurno(q.FieldByName("TURNO").AsInteger());
      turno.VendedorApertura.SetVendedor(q.FieldByName("VENDEDOR_APERTURA").AsString());
      turno.SetFechaApertura(q.FieldByName("FECHA_APERTURA").AsDateTime());
      return transform.FromTurno(turno, a);
    });
    ll.Log(kLogRecoveredSession, "Enviados " + std::to_string(n) + " turnos de fecha " + fecha.FormatDate());
  } catch (const std::exception& e) {
    // The date goes before the error's text in this method's record.
    ll.Fallo("Error enviando turnos de fecha : " + fecha.FormatDate() + "; error: ", e);
  }
}

// The checks of attaching a device to a shift: the shift document read, its till there and not
// closed for the day, the shift open; the operation log records an open shift. Every check runs
// whatever an earlier one found, so the last failed one gives the answer. A shift document that
// cannot be read ends the checks unless `seguirSinTurno`. True when no check failed; a failure is
// logged as the failure to attach.
bool ComprobarTurno(Llamada& ll, TTurno& turno, bool seguirSinTurno) {
  const auto fallido = [&] {
    ll.Log(kLogDetail, "Error abriendo turno: " + ll.error);
    return false;
  };
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  try {
    transform.ToTurno(ll.call.Json("JSONTurno"), turno);
  } catch (const std::exception& e) {
    ll.Fallo("Error convirtiendo turno a JSON: ", e);
    if (!seguirSinTurno) return fallido();
  }
  try {
    if (turno.Caja->Select(sesion.Query()) <= 0) ll.Fallo("Caja no existente");
  } catch (const std::exception& e) {
    ll.Fallo("Error consultando caja: ", e);
  }
  try {
    turno.Caja->Serie.Select(sesion.Query());
    if (turno.Caja->ExisteCierre(sesion.Query(), turno.FECHA_APERTURA)) ll.Fallo("La caja ha sido cerrada");
  } catch (const std::exception& e) {
    ll.Fallo("Error consultando caja de serie: ", e);
  }
  try {
    if (turno.EstaCerrado(sesion.Query())) ll.Fallo("Ese turno ya ha sido cerrado");
  } catch (const std::exception& e) {
    ll.Fallo("Error consultando turno cerrado: ", e);
  }
  bool abierto = false;
  try {
    abierto = turno.EstaAbierto(sesion.Query());
    if (!abierto) ll.Fallo("El turno al que desea acceder esta cerrado.\n Proceda a abrirlo desde el TPV.");
  } catch (const std::exception& e) {
    ll.Fallo("Error consultando turno abierto: ", e);
  }
  if (abierto) {
    try {
      turno.VendedorApertura.Select(sesion.Query());
      ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, "INS", "TURNO",
                                   "Abrir turno " + std::to_string(turno.TURNO) + " de fecha " +
                                       turno.FECHA_APERTURA.FormatDate(),
                                   true, sesion);
    } catch (const std::exception& e) {
      ll.Fallo("Error consultando vendedor turno: ", e);
    }
  }
  return ll.error.empty() || fallido();
}

std::string TurnoAbierto(const TTurno& turno) {
  return "Turno " + std::to_string(turno.TURNO) + " abierto correctamente.";
}

void AbrirTurno(Llamada& ll) {
  TTurno turno;
  if (ComprobarTurno(ll, turno, false)) ll.Log(kLogRecoveredSession, TurnoAbierto(turno));
}

// Attaching to a shift that also hands back the device's ticket as the server reads it, or
// {"D": []} when a check fails. The ticket is not stored.
void AbrirTurnoConTicket(Llamada& ll) {
  ResponderSinTicket(ll);
  TTurno turno;
  if (!ComprobarTurno(ll, turno, true)) return;
  try {
    TJSONTransform transform(ll.Sesion());
    TTicket ticket;
    transform.ToTicket(ll.call.Json("JSONTicket"), ticket);
    rapidjson::Value documento = transform.FromTicket(ticket, ll.Allocator());
    ResponderTicket(ll, documento);
    ll.Log(kLogRecoveredSession, TurnoAbierto(turno));
  } catch (const std::exception& e) {
    ll.Fallo("Error abriendo turno: ", e);
  }
}

}  // namespace

void RegistrarTurnos(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const rest::Param fecha{"fecha", Kind::DateTime, Direction::In};
  Publicar(t, {
      {"GetVendedoresJSON", {{"JSONDatos", Kind::Json, Direction::In}, error}, Kind::Json, GetVendedoresJSON,
       {.contenedor = Contenedor::SinLogin, .prefijoError = "Error exportando vendedores: "}},
      {"GetCajasJSON", {jsonLogin, fecha, error}, Kind::Json, GetCajasJSON, {.prefijoError = "Error enviando cajas: "}},
      {"GetTurnosJSON", {jsonLogin, fecha, error}, Kind::Json, GetTurnosJSON},
      {"AbrirTurno",
       {jsonLogin, {"JSONTurno", Kind::Json, Direction::In}, {"localizador_", Kind::Text, Direction::In}, error},
       Kind::None, AbrirTurno},
      {"AbrirTurnoConTicket",
       {jsonLogin, {"JSONTurno", Kind::Json, Direction::In}, {"JSONTicket", Kind::Json, Direction::In}, error},
       Kind::Json, AbrirTurnoConTicket, {.respuestaObjeto = true, .respuestaFallo = ResponderSinTicket}},
  });
}

}  // namespace api
