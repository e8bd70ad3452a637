#include "platform/variant.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/text.h"

namespace {

// Text read as a number: blanks and tabs around it, a leading "+", an exponent allowed, and
// "NAN" and "INF", so that the text FormatNumber writes for them reads back.
constexpr text::NumberRules kTextNumber{text::Blanks::SpaceTab, true, true, false, true};

double ParseDouble(const std::string& s) {
  const std::optional<double> d = text::ParseDecimal(s, kTextNumber);
  if (!d) throw std::invalid_argument("'" + s + "' is not a valid floating point value");
  return *d;
}

int64_t ParseInt(const std::string& s) {
  const std::optional<int64_t> i = text::ParseInteger(s, kTextNumber);
  if (!i) throw std::invalid_argument("'" + s + "' is not a valid integer value");
  return *i;
}

}  // namespace

std::string FormatNumber(double v) {
  // Negative zero equals 0 as well, so it is written without a sign.
  if (v == 0) return "0";
  if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s(buf);
  // %G may give an exponent for very large or small numbers; keep the digits plain otherwise.
  const auto e = s.find('E');
  std::string mantissa = e == std::string::npos ? s : s.substr(0, e);
  const std::string exponent = e == std::string::npos ? "" : s.substr(e);
  // Zeros are cut only when there is a point, so 100 keeps its own; the exponent is already set
  // aside, so the last zero of "1.5E+20" is not touched.
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + exponent;
}

std::string FormatAmount(double v) {
  // The negated test also holds for NaN, so neither NaN nor an infinity reaches the integer cast;
  // below 1e15 the hundredths fit easily in int64_t.
  if (!(std::fabs(v) < 1e15)) return FormatNumber(v);
  const int64_t hundredths = static_cast<int64_t>(std::floor(std::fabs(v) * 100.0 + 0.5));
  std::string whole = std::to_string(hundredths / 100);
  // Works from the right so that the positions still to come do not shift: 1234567 becomes "1234
  // 567", then "1 234 567".
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, " ");
  const int cents = static_cast<int>(hundredths % 100);
  // -0.004 rounds to 0 hundredths and is written "0.00", without a minus.
  std::string text = (v < 0 && hundredths != 0 ? "-" : "") + whole + ".";
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  return text;
}

std::string Variant::ToString() const {
  switch (kind()) {
    case Kind::Unassigned:
    case Kind::Null: return "";
    case Kind::Integer: return std::to_string(std::get<int64_t>(value_));
    case Kind::Double: return FormatNumber(std::get<double>(value_));
    case Kind::Text: return std::get<std::string>(value_);
    case Kind::DateTime: {
      const TDateTime t = std::get<TDateTime>(value_);
      return t.TimePart().IsZero() ? t.FormatDate() : t.FormatDateTime();
    }
    case Kind::Boolean: return std::get<bool>(value_) ? "True" : "False";
  }
  return "";
}

int64_t Variant::ToInt64() const {
  switch (kind()) {
    case Kind::Unassigned:
    case Kind::Null: return 0;
    case Kind::Integer: return std::get<int64_t>(value_);
    case Kind::Double: return std::llround(std::get<double>(value_));
    // The text must be a whole number: "1.5" throws, while the double 1.5 is rounded to 2.
    case Kind::Text: return ParseInt(std::get<std::string>(value_));
    // The cast drops the fraction, so a moment is cut where a double is rounded.
    case Kind::DateTime: return static_cast<int64_t>(std::get<TDateTime>(value_).value);
    case Kind::Boolean: return std::get<bool>(value_) ? -1 : 0;
  }
  return 0;
}

double Variant::ToDouble() const {
  switch (kind()) {
    case Kind::Unassigned:
    case Kind::Null: return 0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(value_));
    case Kind::Double: return std::get<double>(value_);
    case Kind::Text: return ParseDouble(std::get<std::string>(value_));
    case Kind::DateTime: return std::get<TDateTime>(value_).value;
    case Kind::Boolean: return std::get<bool>(value_) ? -1 : 0;
  }
  return 0;
}

bool Variant::ToBool() const {
  switch (kind()) {
    case Kind::Boolean: return std::get<bool>(value_);
    // Any text outside this list is false and does not throw: "2" is false although the integer 2
    // is true.
    case Kind::Text: {
      const std::string_view t = text::Trim(std::get<std::string>(value_), text::Blanks::SpaceTab);
      return t == "S" || t == "s" || t == "True" || t == "TRUE" || t == "true" || t == "1";
    }
    default: return ToDouble() != 0;
  }
}

TDateTime Variant::ToDateTime() const {
  if (kind() == Kind::Text) {
    const auto t = TDateTime::Parse(std::get<std::string>(value_));
    if (!t) throw std::invalid_argument("'" + std::get<std::string>(value_) + "' is not a valid date");
    return *t;
  }
  return TDateTime(ToDouble());
}
