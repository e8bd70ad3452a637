/*
 * Writes rapidjson values as compact JSON and reads single members as plain text. AppendJson walks
 * a value recursively, passing strings and most numbers to the other appenders, which add to the
 * same caller-owned buffer. JsonNestingDepth and JsonValueBound instead scan raw text through one
 * shared loop that skips strings, so they can run before a parse. The depth matters because
 * AppendJson takes a stack frame for each level. No state is kept between calls.
 */
#include "platform/rest/json_text.h"

#include <charconv>
#include <cmath>

#include "platform/variant.h"

namespace rest {
namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when it is malformed
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could start only overlong forms; 80 to BF are continuation
  // bytes and start nothing.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // Only the second byte's range narrows. Below A0 after E0, or below 90 after F0, the form is
    // overlong; above 9F after ED it is a surrogate (ED A0 80 would be U+D800); above 8F after F4
    // it passes U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this test also keeps the reads below
  // inside the view.
  if (i + len > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes that need no escape only move i and are copied later in one append. For a"b, the quote
    // at 1 flushes "a", its escape is written, run becomes 2 and the last append adds "b".
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const size_t n = Utf8SequenceLength(text, i);
      if (n != 0) {
        i += n;
        continue;
      }
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        }
    }
    // Just one byte is consumed even when a sequence is malformed, so the bytes after it are
    // judged afresh: a truncated E2 82 gives two replacement characters.
    ++i;
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void AppendJsonNumber(std::string& out, double value) {
  // JSON has no notation for NaN or the infinities.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  out += FormatNumber(value);
}

void AppendJsonNumber(std::string& out, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminator,
  // so r.ptr marks the end.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendJson(std::string& out, const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType: out += "null"; break;
    case rapidjson::kFalseType: out += "false"; break;
    case rapidjson::kTrueType: out += "true"; break;
    case rapidjson::kStringType:
      AppendJsonString(out, std::string_view(v.GetString(), v.GetStringLength()));
      break;
    case rapidjson::kNumberType:
      // Integers are tried before doubles so that their digits survive: a double is exact only up
      // to 2^53. The unsigned branch serves values above 9223372036854775807.
      if (v.IsInt64()) {
        AppendJsonNumber(out, v.GetInt64());
      } else if (v.IsUint64()) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.GetUint64());
        out.append(buf, r.ptr);
      } else {
        AppendJsonNumber(out, v.GetDouble());
      }
      break;
    case rapidjson::kArrayType: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v.GetArray()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJson(out, e);
      }
      out.push_back(']');
      break;
    }
    case rapidjson::kObjectType: {
      out.push_back('{');
      bool first = true;
      for (const auto& m : v.GetObject()) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsonString(out, std::string_view(m.name.GetString(), m.name.GetStringLength()));
        out.push_back(':');
        AppendJson(out, m.value);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string ToJsonText(const rapidjson::Value& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

namespace {

// Hands `visit` every character of a JSON text that stands outside its strings (quotes and
// escapes within strings are stepped over).
template <class Visit>
void ForEachOutsideStrings(std::string_view json, Visit visit) {
  bool in_string = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      // Stepping over the escaped character keeps \" from ending the string. After a lone
      // backslash at the end, i passes the size and the loop stops.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else {
      visit(c);
    }
  }
}

}  // namespace

int JsonNestingDepth(std::string_view json) {
  int depth = 0, deepest = 0;
  ForEachOutsideStrings(json, [&](char c) {
    if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  });
  return deepest;
}

size_t JsonValueBound(std::string_view json) {
  // Starts at 1 for the root; an opening bracket allows for a first element and a comma for one
  // more. "[1,2]" gives 3, the array and its two numbers, while "{}" gives 2 and so overstates by
  // one.
  size_t values = 1;
  ForEachOutsideStrings(json, [&](char c) {
    if (c == '[' || c == '{' || c == ',') ++values;
  });
  return values;
}

bool HasMember(const rapidjson::Value& object, const char* name) {
  // The type is tested first because rapidjson's FindMember requires an object.
  return object.IsObject() && object.FindMember(name) != object.MemberEnd();
}

// A missing member and an empty string give the same result; a caller that must tell them apart
// needs HasMember or FindMemberValue.
std::string MemberText(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = FindMemberValue(object, name);
  return v ? ValueText(*v) : std::string();
}

const rapidjson::Value* FindMemberValue(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string ValueText(const rapidjson::Value& v) {
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  // The integer tests must precede IsNumber, which is true for integers too and would send them
  // through the 15-digit general format.
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  if (v.IsNumber()) return FormatNumber(v.GetDouble());
  if (v.IsBool()) return v.GetBool() ? "true" : "false";
  // Null, arrays and objects end here.
  return {};
}

}  // namespace rest
