#include "api/mesavant_server_methods.h"

#include <optional>
#include <stdexcept>

#include "api/marco_llamada.h"
#include "json/json_miembro.h"
#include "platform/db/error.h"
#include "platform/memory_budget.h"
#include "platform/rest/call.h"
#include "platform/rest/json_text.h"
#include "platform/rest/method_table.h"
#include "platform/text.h"
#include "platform/waits_behind.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/plazas_bd.h"
#include "service/service_health.h"

namespace api {

TMesavantServerData& Datos() {
  TMesavantServerData* d = TMesavantServerData::Instance();
  if (!d) throw std::logic_error("El servicio no está iniciado");
  return *d;
}

void Log(LogLevel level, std::string_view category, std::string_view message) noexcept {
  if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(level, category, message);
}

std::string ArgumentoTexto(const rapidjson::Value& json, const char* name) {
  if (!json::HasMember(json, name)) throw EArgumento(std::string("Falta el campo ") + name);
  return json::MemberText(json, name);
}

int ArgumentoEntero(const rapidjson::Value& json, const char* name) {
  const std::string texto = ArgumentoTexto(json, name);
  // Digits with an optional "-" and nothing around them.
  const std::optional<int> valor = text::ParseInteger<int>(texto, text::NumberRules{text::Blanks::None, false});
  if (!valor) throw EArgumento("'" + texto + "' no es un valor entero válido");
  return *valor;
}

Llamada::Llamada(rest::Call& c, const Variante& variante) : call(c), variante_(variante) {
  respuesta.SetArray();
  if (variante.respuestaObjeto) respuesta.SetObject();
}

Llamada::~Llamada() = default;

TMesavantSessionData& Llamada::Sesion() {
  if (!sesion_) throw std::logic_error("Este método no tiene contenedor de sesión");
  return *sesion_;
}

TMesavantServerData& Llamada::Datos() { return api::Datos(); }

void Llamada::Log(LogLevel level, std::string_view message) const noexcept { api::Log(level, login, message); }

std::string Llamada::TextoParaDispositivo(const std::exception& e) const {
  // Errors of the engine carry the database's detail and the statement's text.
  if (const auto* bd = dynamic_cast<const db::Error*>(&e); bd && bd->code() != 0) return variante_.textoErrorBD;
  return e.what();
}

void Llamada::Fallo(std::string_view prefijo, const std::exception& e) {
  error = TextoParaDispositivo(e);
  Log(kLogDetail, std::string(prefijo) + e.what());
}

void Llamada::EscribirElemento(const rapidjson::Value& v) {
  lista_ += elementos_ == 0 ? '[' : ',';
  rest::AppendJson(lista_, v);
  ++elementos_;
}

void Llamada::Fallo(const std::string& texto) {
  error = texto;
  Log(kLogDetail, texto);
}

namespace {

bool TieneParametro(const rest::Method& m, std::string_view nombre) {
  for (const rest::Param& p : m.params)
    if (p.name == nombre) return true;
  return false;
}

// "FIELD_LOGIN" into `login`, then "id" into `dispositivo`; reading stops at the first member
// that is missing, and the outputs keep what they held.
void GetLoginDispositivo(const rapidjson::Value& jsonLogin, std::string& login, std::string& dispositivo) {
  if (!json::HasMember(jsonLogin, "FIELD_LOGIN")) return;
  login = json::MemberText(jsonLogin, "FIELD_LOGIN");
  if (!json::HasMember(jsonLogin, "id")) return;
  dispositivo = json::MemberText(jsonLogin, "id");
}

}  // namespace

// One run of a call; false when the call gave everything up to wait and is to run again, with
// nothing replied.
bool EjecutarUnaVez(const Variante& v, void (*trabajo)(Llamada&), rest::Call& call, behind::Rerun& rerun) {
  Llamada ll(call, v);
  const bool conError = TieneParametro(call.method(), "error");
  const bool conLogin = TieneParametro(call.method(), "JSONLogin");
  if (conError && v.conservaError) ll.error = call.Text("error");
  if (conLogin) GetLoginDispositivo(call.Json("JSONLogin"), ll.login, ll.dispositivo);
  try {
    // What the last run had to wait for is waited for before this one takes anything.
    rerun.WaitNow();
    if (v.contenedor != Contenedor::Ninguno)
      ll.sesion_ = std::make_unique<TMesavantSessionData>(
          v.contenedor == Contenedor::ConLogin && conLogin ? &call.Json("JSONLogin") : nullptr);
    try {
      trabajo(ll);
      if (v.cuentaErrores) ll.Datos().Health().ResetErrorCount();
    } catch (const EArgumento&) {
      throw;
    } catch (const behind::WaitFirst&) {
      throw;
    } catch (const std::exception& e) {
      if (rerun.Asked()) throw behind::WaitFirst();
      ll.Fallo(v.prefijoError, e);
      if (v.respuestaFallo) v.respuestaFallo(ll);
      if (v.cuentaErrores) ll.Datos().Health().CountAccessViolation(e);
    } catch (...) {
      if (!v.cuentaErrores) throw;
      ll.Datos().Health().CountRuntimeError();
    }
    try {
      ll.sesion_.reset();
    } catch (...) {
    }
  } catch (const EArgumento&) {
    throw;
  } catch (const behind::WaitFirst&) {
    return false;
  } catch (const std::exception& e) {
    ll.error = ll.TextoParaDispositivo(e);
    ll.Log(kLogDetail, std::string(v.prefijoSesion) + e.what());
    if (v.respuestaFallo) v.respuestaFallo(ll);
  }
  // A wait asked for inside the work runs the call again whatever the work made of it.
  if (rerun.Asked()) return false;
  if (conError) call.SetText("error", ll.error);
  switch (call.method().result) {
    case rest::Kind::Json:
      if (ll.elementos_ > 0) {
        ll.lista_ += ']';
        call.ReturnJsonText(std::move(ll.lista_));
      } else {
        call.ReturnJson(ll.respuesta);
      }
      break;
    case rest::Kind::Boolean: call.ReturnBoolean(ll.resultado); break;
    case rest::Kind::Text: call.ReturnText(ll.texto); break;
    default: break;
  }
  return true;
}

void Ejecutar(const Variante& v, void (*trabajo)(Llamada&), rest::Call& call) {
  // What the call reserves for large documents is its own until its reply is written out, and
  // across its runs: a call that waited for its share runs again holding it.
  const MemoryBudget::Call memoria;
  // A call that has to wait behind another gives up its place, attachment and turns, waits, and
  // runs again (behind::Rerun).
  behind::Rerun rerun;
  const TPlazasBD::LecturaLigera ligera(v.ligera);
  while (!EjecutarUnaVez(v, trabajo, call, rerun)) {
  }
}

void Publicar(rest::MethodTable& table, std::initializer_list<Metodo> metodos) {
  for (const Metodo& m : metodos) {
    auto trabajo = m.trabajo;
    Variante variante = m.variante;
    table.Add(m.nombre, m.params, m.resultado,
              [trabajo, variante](rest::Call& call) { Ejecutar(variante, trabajo, call); });
  }
}

}  // namespace api

void TMesavantServerMethods::Register(rest::MethodTable& table) {
  api::RegistrarConexion(table);
  api::RegistrarTurnos(table);
  api::RegistrarCatalogo(table);
  api::RegistrarVarios(table);
  api::RegistrarCocina(table);
  api::RegistrarAparcar(table);
  api::RegistrarRecuperar(table);
  api::RegistrarLineas(table);
  api::RegistrarSincronizar(table);
  api::RegistrarEnvioCocina(table);
  api::RegistrarCobro(table);
  api::RegistrarCuenta(table);
  api::RegistrarAparcados(table);
  api::RegistrarDocumentos(table);
}
