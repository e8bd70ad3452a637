#include "api/mesavant_server_methods.h"

#include <charconv>
#include <stdexcept>

#include "api/marco_llamada.h"
#include "platform/rest/method_table.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"

namespace api {

TMesavantServerData& Datos() {
  TMesavantServerData* d = TMesavantServerData::Instance();
  if (!d) throw std::logic_error("El servicio no está iniciado");
  return *d;
}

void Log(int level, std::string_view category, std::string_view message) noexcept {
  if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(level, category, message);
}

void GetLoginDispositivo(const rapidjson::Value& jsonLogin, std::string& login, std::string& dispositivo) noexcept {
  if (!device_registry::HasMember(jsonLogin, "FIELD_LOGIN")) return;
  login = device_registry::MemberText(jsonLogin, "FIELD_LOGIN");
  if (!device_registry::HasMember(jsonLogin, "id")) return;
  dispositivo = device_registry::MemberText(jsonLogin, "id");
}

std::string TextoRequerido(const rapidjson::Value& json, const char* name) {
  if (!device_registry::HasMember(json, name)) throw std::runtime_error(std::string("Falta el campo ") + name);
  return device_registry::MemberText(json, name);
}

int Entero(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end)
    throw std::invalid_argument("'" + text + "' no es un valor entero válido");
  return value;
}

}  // namespace api

void TMesavantServerMethods::Register(rest::MethodTable& table) {
  api::RegistrarConexion(table);
  api::RegistrarTurnos(table);
}
