// Reading the members of the JSON objects a device sends (login objects, device data, shift
// documents): every member is taken through its text form, as the devices send numbers either
// as JSON numbers or as texts holding one.
#pragma once

#include <string>

#include <rapidjson/document.h>

namespace json {

// Whether `object` is a JSON object with a member `name` (the first of that name counts).
bool HasMember(const rapidjson::Value& object, const char* name);
// The text of member `name`: a string as it is, an integer in decimal, another number in the
// general format, a boolean as "true"/"false"; anything else, a missing member or a value that is
// not an object gives the empty text. Never throws.
std::string MemberText(const rapidjson::Value& object, const char* name);
// The same for a member that must be there: throws std::runtime_error "Falta el campo <name>"
// when it is missing.
std::string RequiredText(const rapidjson::Value& object, const char* name);
// A decimal integer text; throws std::invalid_argument "'<text>' no es un valor entero válido".
int Integer(const std::string& text);

}  // namespace json
