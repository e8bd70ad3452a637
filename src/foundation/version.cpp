#include "foundation/version.h"

#include <charconv>
#include <cstdio>
#include <tuple>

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
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

int TVersion::Compare(const TVersion& a, const TVersion& b) {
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
