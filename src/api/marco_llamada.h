// What every published method shares: reading the caller's login and device from its login
// object, the log of the call, and the registration of each group of methods.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

class TMesavantServerData;
namespace rest {
class MethodTable;
}

namespace api {

// The data module of the running service. Throws std::logic_error when there is none.
TMesavantServerData& Datos();
// Writes one log record. Never throws.
void Log(int level, std::string_view category, std::string_view message) noexcept;

// "FIELD_LOGIN" into `login`, then "id" into `dispositivo`; reading stops at the first member
// that is missing, and the outputs keep what they held. Never throws.
void GetLoginDispositivo(const rapidjson::Value& jsonLogin, std::string& login, std::string& dispositivo) noexcept;

// A member read through its text form, required: a missing member throws std::runtime_error.
std::string TextoRequerido(const rapidjson::Value& json, const char* name);
// A decimal integer text; throws std::invalid_argument naming the refused text.
int Entero(const std::string& text);

// Registration of each group of methods, in the order the service publishes them.
void RegistrarConexion(rest::MethodTable& table);
void RegistrarTurnos(rest::MethodTable& table);

}  // namespace api
