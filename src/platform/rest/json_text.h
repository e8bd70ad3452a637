// JSON text as the REST layer writes it: numbers in the system's general format (up to 15
// significant digits, no ".0" on whole numbers), text always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace rest {

// Appends `text` as a JSON string literal. Bytes that are not valid UTF-8 are written as U+FFFD,
// so that a reply is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

// Appends a number in the general format; a value that is not finite is written as null.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, int64_t value);

// Appends `value` as compact JSON, members in their stored order (duplicates kept).
void AppendJson(std::string& out, const rapidjson::Value& value);
std::string ToJsonText(const rapidjson::Value& value);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The deepest nesting of arrays and objects in a JSON text (strings skipped), counted without
// parsing; used to refuse input that would exhaust the stack of the recursive writer.
int JsonNestingDepth(std::string_view json);

// An upper bound of the values a JSON text holds once parsed (containers, elements and members,
// counted from brackets and commas outside strings, without parsing). A parsed value takes a
// fixed number of bytes, so this bounds the memory a parse can take before it starts.
size_t JsonValueBound(std::string_view json);

// Whether `object` is a JSON object with a member `name` (the first of that name counts).
bool HasMember(const rapidjson::Value& object, const char* name);
// The text of member `name` as the devices' members are read: a string as it is, an integer in
// decimal, another number in the general format, a boolean as "true"/"false"; anything else, a
// missing member or a value that is not an object gives the empty text. Never throws.
std::string MemberText(const rapidjson::Value& object, const char* name);
// The member `name` of `object` (the first of that name), or null when `object` is no object or
// has none.
const rapidjson::Value* FindMemberValue(const rapidjson::Value& object, const char* name);
// The text of a member's value, as MemberText gives it.
std::string ValueText(const rapidjson::Value& value);

}  // namespace rest
