// Trimming and reading numbers out of text, with the rules named at each call: which characters
// count as blanks, whether a "+" may lead, whether an exponent counts. Codes, settings and files
// differ in exactly these points, so every caller says which rule it keeps.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace text {

// The characters a trim removes from the ends of a text.
enum class Blanks {
  None,        // nothing is removed
  Space,       // ' ' only
  SpaceTab,    // ' ' and '\t'
  Whitespace,  // ' ', '\t', '\r' and '\n'
  Control,     // every byte from 0 to 32: blanks and control characters
};

// True when `c` is a blank of the set.
bool IsBlank(char c, Blanks blanks);

// The text without leading and trailing blanks of the set. A view into `s`.
std::string_view Trim(std::string_view s, Blanks blanks);
std::string_view TrimLeft(std::string_view s, Blanks blanks);
std::string_view TrimRight(std::string_view s, Blanks blanks);

// True when the text holds nothing but blanks of the set (or nothing at all).
inline bool IsBlankText(std::string_view s, Blanks blanks) { return Trim(s, blanks).empty(); }

// True when both texts hold the same characters, ASCII letters compared without regard to case
// (codes of the catalogue and the tills are ASCII).
bool SameText(std::string_view a, std::string_view b);

// How a number is written. Blanks of the set around it are ignored; then an optional sign ("-",
// and "+" only when `plusSign`), then decimal digits and nothing else. Never hexadecimal.
struct NumberRules {
  Blanks blanks = Blanks::None;
  bool plusSign = true;
  // Decimals only: "1.5e3" counts. Without it only plain decimals ("12", "-0.25", ".5") do.
  bool exponent = false;
  // Decimals only: a "," stands for the decimal point as well.
  bool commaPoint = false;
  // Decimals only: "nan", "inf" and "infinity" (any case) count, as NaN and infinity.
  bool nonFinite = false;
};

// The rule of numbers in settings (ini files, CONFIG rows): any blank or control character around
// them, a leading "+" allowed.
inline constexpr NumberRules kSettingNumber{Blanks::Control, true, false, false, false};

// The whole text as a 64-bit integer by `rules`; nullopt when it is not one or does not fit.
std::optional<int64_t> ParseInteger(std::string_view s, const NumberRules& rules);

// The same, for an integer type `T`: nullopt as well when the value is outside T's range.
template <class T>
std::optional<T> ParseInteger(std::string_view s, const NumberRules& rules) {
  const std::optional<int64_t> v = ParseInteger(s, rules);
  if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(*v);
}

// The whole text as a decimal number by `rules` ("." is the point); nullopt when it is not one
// or lies beyond a double's range. NaN or infinity only under `nonFinite`.
std::optional<double> ParseDecimal(std::string_view s, const NumberRules& rules);

}  // namespace text
