#include "json/json_miembro.h"

#include <charconv>
#include <stdexcept>


namespace json {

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
