/*
 * Turns the text of JSON members into typed values; each converter parses into an optional and
 * throws a message quoting the text when there is no value.
 */
#include "json/json_miembro.h"

#include <optional>
#include <stdexcept>

#include "platform/text.h"

namespace json {

std::string RequiredText(const rapidjson::Value& object, const char* name) {
  if (!HasMember(object, name)) throw std::runtime_error(std::string("Falta el campo ") + name);
  return MemberText(object, name);
}

int Integer(const std::string& text) {
  // Digits with an optional "-" and nothing around them.
  const std::optional<int> value = text::ParseInteger<int>(text, text::NumberRules{text::Blanks::None, false});
  // std::invalid_argument is not a std::runtime_error, so a handler for the missing-member error
  // of RequiredText does not catch a malformed value.
  if (!value) throw std::invalid_argument("'" + text + "' no es un valor entero válido");
  return *value;
}

double Decimal(const std::string& text) {
  const std::optional<double> value =
      text::ParseDecimal(text, text::NumberRules{text::Blanks::None, true, true, false, false});
  if (!value) throw std::invalid_argument("'" + text + "' no es un valor numérico válido");
  return *value;
}

TDateTime DateTime(const std::string& text) {
  const std::optional<TDateTime> value = TDateTime::Parse(text);
  if (!value) throw std::invalid_argument("'" + text + "' no es una fecha válida");
  return *value;
}

}  // namespace json
