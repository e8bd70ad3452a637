// Reading the members of the JSON objects a device sends (login objects, device data, shift
// documents): every member is taken through its text form, as the devices send numbers either
// as JSON numbers or as texts holding one.
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "platform/date_time.h"
#include "platform/rest/json_text.h"

namespace json {

// HasMember and MemberText: see platform/rest/json_text.h, where the service's device registry
// reads its members too.
using rest::HasMember;
using rest::MemberText;
// The same for a member that must be there: throws std::runtime_error "Falta el campo <name>"
// when it is missing.
std::string RequiredText(const rapidjson::Value& object, const char* name);
// A decimal integer text; throws std::invalid_argument "'<text>' no es un valor entero válido".
int Integer(const std::string& text);
// A decimal text with "." as the point ("2.5", "-3", "1e3"); throws std::invalid_argument
// "'<text>' no es un valor numérico válido". Infinity and NaN are refused.
double Decimal(const std::string& text);
// A date-time text in one of the forms TDateTime::Parse reads; throws std::invalid_argument
// "'<text>' no es una fecha válida".
TDateTime DateTime(const std::string& text);

}  // namespace json
