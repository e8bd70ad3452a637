#include "json/json_miembro.h"

#include <charconv>
#include <stdexcept>

#include "platform/variant.h"

namespace json {

bool HasMember(const rapidjson::Value& object, const char* name) {
  return object.IsObject() && object.FindMember(name) != object.MemberEnd();
}

std::string MemberText(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return {};
  auto it = object.FindMember(name);
  if (it == object.MemberEnd()) return {};
  const rapidjson::Value& v = it->value;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  if (v.IsNumber()) return FormatNumber(v.GetDouble());
  if (v.IsBool()) return v.GetBool() ? "true" : "false";
  return {};
}

std::string RequiredText(const rapidjson::Value& object, const char* name) {
  if (!HasMember(object, name)) throw std::runtime_error(std::string("Falta el campo ") + name);
  return MemberText(object, name);
}

int Integer(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end)
    throw std::invalid_argument("'" + text + "' no es un valor entero válido");
  return value;
}

}  // namespace json
