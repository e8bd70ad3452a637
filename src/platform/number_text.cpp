/*
 * Parses a whole setting text as a number after trimming it; from_chars keeps the result
 * independent of the locale.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  // from_chars takes "-" but not "+", so one plus sign is dropped.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

}  // namespace

bool ParseSettingInt(std::string_view text, int& out) {
  const std::string_view t = Trim(text);
  if (t.empty()) return false;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // "12x" fails here, with 12 already in `out`.
  return ec == std::errc() && p == t.data() + t.size();
}

bool ParseSettingDouble(std::string_view text, double& out, bool allowExponent) {
  const std::string_view t = Trim(text);
  // from_chars would read "inf" and "nan" as numbers.
  if (t.empty() || t.find_first_of(allowExponent ? "nNiI" : "eEnNiI") != std::string_view::npos) return false;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(out);
}
