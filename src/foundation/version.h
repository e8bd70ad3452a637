// A four-part version number (major, minor, release, build): the service's and the till
// program's own, and the schema version of a working database checked against the minimum the
// service needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TVersion {
 public:
  TVersion() = default;
  TVersion(int32_t major, int32_t minor, int32_t release, int32_t build)
      : Major(major), Minor(minor), Release(release), Build(build) {}

  // The packed form: major, minor and release with at least two digits each, then the build with
  // at least `buildDigits` digits, read as one integer; -1 when that text is not a 32-bit integer.
  // Parts of 100 or more widen the text, so this number does not order versions; it is kept for
  // whatever shows or stores it. Comparisons use Compare.
  int32_t ToInteger(int buildDigits) const;

  // Orders by major, then minor, release and build. A version with a negative part is not a
  // valid one and orders below every valid version.
  static int Compare(const TVersion& a, const TVersion& b);
  static bool GreaterOrEqual(const TVersion& a, const TVersion& b) { return Compare(a, b) >= 0; }
  static bool Greater(const TVersion& a, const TVersion& b) { return Compare(a, b) > 0; }

  // A dotted version ("9.0.6.0"), each part a decimal integer with blanks and tabs around it
  // allowed. Strict: exactly four parts, each a whole integer, or nullopt. Lenient: up to four
  // parts, each read as far as it is digits; a missing part or one not beginning with a number
  // reads 0, and the result is never nullopt.
  enum class Reading { Strict, Lenient };
  static std::optional<TVersion> Parse(std::string_view text, Reading reading);

  // "1.2.3.45"
  std::string ToString() const;
  // "1,2,3,45"
  std::string ToCommaString() const;
  void Assign(const TVersion& other) { *this = other; }

  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Release = 0;
  int32_t Build = 0;
};
