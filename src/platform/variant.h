// The loosely typed value that keys, fields and parameters travel in: unassigned, NULL, a whole
// number, a floating-point number, a text, a moment or a truth value.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/date_time.h"

class Variant {
 public:
  enum class Kind { Unassigned, Null, Integer, Double, Text, DateTime, Boolean };

  Variant() = default;
  Variant(int v) : value_(static_cast<int64_t>(v)) {}
  Variant(int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(TDateTime v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  static Variant Null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsUnassigned() const { return kind() == Kind::Unassigned; }
  bool IsNull() const { return kind() == Kind::Null; }
  // Unassigned or NULL: the value is empty in the platform's sense.
  bool IsEmpty() const { return IsUnassigned() || IsNull(); }

  // Conversions in the platform's manner: an empty value becomes the empty text or zero; a whole
  // number becomes its decimal digits; a text is parsed. ToInt64 and ToDouble throw
  // std::invalid_argument for a text that is not a number.
  std::string ToString() const;
  int64_t ToInt64() const;
  int ToInt() const { return static_cast<int>(ToInt64()); }
  double ToDouble() const;
  bool ToBool() const;
  TDateTime ToDateTime() const;

  const std::string* AsTextPtr() const { return std::get_if<std::string>(&value_); }

  friend bool operator==(const Variant& a, const Variant& b) = default;

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  std::variant<std::monostate, NullTag, int64_t, double, std::string, TDateTime, bool> value_;
};

// Number to text in the system's general format: up to 15 significant digits, "." for decimals,
// no trailing zeros and no ".0" on whole numbers.
std::string FormatNumber(double v);
// Number to text as an amount: two decimals (halves away from zero), "." for decimals and a blank
// between thousands (1234.5 -> "1 234.50"). Beyond 1e15 it is written as FormatNumber writes it.
std::string FormatAmount(double v);
