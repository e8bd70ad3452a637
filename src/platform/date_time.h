// A moment as the till product stores it: days since 30/12/1899 00:00 as a double,
// the fraction being the time of day. "30/12/1899 00:00:00" is the unset date on the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TDateTime {
  double value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double days) : value(days) {}

  // Builds a moment from calendar parts. Throws std::invalid_argument for an impossible date.
  static TDateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0, int millisecond = 0);
  // The current local time.
  static TDateTime Now();
  // Today's date at 00:00, local time.
  static TDateTime Today();

  // Calendar parts of this moment (milliseconds rounded to the nearest).
  struct Parts {
    int year, month, day, hour, minute, second, millisecond;
  };
  Parts Decode() const;

  // Whole days (the date without its time) and the time of day alone.
  TDateTime DatePart() const;
  TDateTime TimePart() const;
  bool IsZero() const { return value == 0.0; }

  // Fixed text forms, never locale-dependent.
  std::string FormatDate() const;      // dd/mm/yyyy
  std::string FormatDateTime() const;  // dd/mm/yyyy hh:nn:ss
  std::string FormatTime() const;      // hh:nn:ss
  std::string FormatIso() const;       // yyyy-mm-ddThh:nn:ss

  // Reads dd/mm/yyyy, dd/mm/yyyy hh:nn[:ss], yyyy-mm-dd[Thh:nn[:ss]] (a blank may stand for the T)
  // or a day-count number with "." for decimals. Empty optional when the text is none of them.
  static std::optional<TDateTime> Parse(std::string_view text);
  // Reads a time of day alone, hh:nn[:ss] (one or two digits each), as a fraction of a day.
  // Empty optional for any other text or an impossible time.
  static std::optional<TDateTime> ParseTimeOfDay(std::string_view text);

  friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.value == b.value; }
  friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.value <=> b.value; }
};
