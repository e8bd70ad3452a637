#include "platform/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace text {

bool IsBlank(char c, Blanks blanks) {
  switch (blanks) {
    case Blanks::None: return false;
    case Blanks::Space: return c == ' ';
    case Blanks::SpaceTab: return c == ' ' || c == '\t';
    case Blanks::Whitespace: return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    case Blanks::Control: return static_cast<unsigned char>(c) <= ' ';
  }
  return false;
}

std::string_view TrimLeft(std::string_view s, Blanks blanks) {
  while (!s.empty() && IsBlank(s.front(), blanks)) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s, Blanks blanks) {
  while (!s.empty() && IsBlank(s.back(), blanks)) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s, Blanks blanks) { return TrimRight(TrimLeft(s, blanks), blanks); }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && !(std::isalpha(x) && std::tolower(x) == std::tolower(y))) return false;
  }
  return true;
}

namespace {

// The number's own characters: blanks trimmed and an allowed "+" dropped. from_chars takes a
// "-" itself and refuses a "+"; a "-" after the "+" is still read ("+-1" is -1), as every
// reader of settings and codes has always done.
std::string_view Digits(std::string_view s, const NumberRules& rules) {
  s = Trim(s, rules.blanks);
  if (rules.plusSign && !s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view s, const NumberRules& rules) {
  const std::string_view t = Digits(s, rules);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseDecimal(std::string_view s, const NumberRules& rules) {
  std::string_view t = Digits(s, rules);
  std::string withPoint;
  if (rules.commaPoint && t.find(',') != std::string_view::npos) {
    withPoint.assign(t);
    for (char& c : withPoint)
      if (c == ',') c = '.';
    t = withPoint;
  }
  double v = 0;
  // "inf" and "nan" read in either format; the exponent is what the format decides.
  const auto format = rules.exponent ? std::chars_format::general : std::chars_format::fixed;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, format);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (!std::isfinite(v) && !rules.nonFinite) return std::nullopt;
  return v;
}

}  // namespace text
