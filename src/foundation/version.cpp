/*
 * Converts a four-part version between its numbers, dotted or comma text and a packed integer, and
 * orders versions part by part. Parsing takes one part per pass, and its strict and lenient
 * readings share the same loop.
 */
#include "foundation/version.h"

#include <charconv>
#include <cstdio>
#include <tuple>

#include "platform/text.h"

namespace {

std::string AtLeastDigits(int32_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", digits < 1 ? 1 : digits, v);
  return buf;
}

bool Valid(const TVersion& v) { return v.Major >= 0 && v.Minor >= 0 && v.Release >= 0 && v.Build >= 0; }

}  // namespace

int32_t TVersion::ToInteger(int buildDigits) const {
  const std::string text =
      AtLeastDigits(Major, 2) + AtLeastDigits(Minor, 2) + AtLeastDigits(Release, 2) + AtLeastDigits(Build, buildDigits);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping before the end catches a minus sign inside the text, which a negative minor, release
  // or build puts there.
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

int TVersion::Compare(const TVersion& a, const TVersion& b) {
  // Validity leads the key and false sorts before true, so 9.-1.0.0 falls below 0.0.0.1. Two
  // invalid versions are still ordered by their parts.
  const auto key = [](const TVersion& v) { return std::tuple(Valid(v), v.Major, v.Minor, v.Release, v.Build); };
  const auto ka = key(a);
  const auto kb = key(b);
  return ka < kb ? -1 : kb < ka ? 1 : 0;
}

std::string TVersion::ToString() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
         std::to_string(Build);
}

std::string TVersion::ToCommaString() const {
  return std::to_string(Major) + "," + std::to_string(Minor) + "," + std::to_string(Release) + "," +
         std::to_string(Build);
}

std::optional<TVersion> TVersion::Parse(std::string_view text, Reading reading) {
  int32_t parts[4] = {0, 0, 0, 0};
  int count = 0;
  for (;;) {
    const size_t dot = text.find('.');
    const std::string_view part = text::Trim(text.substr(0, dot), text::Blanks::SpaceTab);
    // Reached with four parts read only when a dot follows the fourth: strict refuses "1.2.3.4.",
    // lenient ignores the rest.
    if (count == 4) return reading == Reading::Strict ? std::nullopt : std::optional(TVersion(parts[0], parts[1], parts[2], parts[3]));
    if (reading == Reading::Strict) {
      const auto v = text::ParseInteger<int32_t>(part, text::NumberRules{text::Blanks::None, true});
      if (!v) return std::nullopt;
      parts[count] = *v;
    } else {
      // As far as the part is a number: "3rc1" reads 3, "rc" reads 0.
      size_t n = (!part.empty() && (part[0] == '-' || part[0] == '+')) ? 1 : 0;
      while (n < part.size() && part[n] >= '0' && part[n] <= '9') ++n;
      parts[count] = text::ParseInteger<int32_t>(part.substr(0, n), text::NumberRules{}).value_or(0);
    }
    ++count;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Too many parts were refused in the loop, so this catches too few, such as "9.0".
  if (reading == Reading::Strict && count != 4) return std::nullopt;
  return TVersion(parts[0], parts[1], parts[2], parts[3]);
}
