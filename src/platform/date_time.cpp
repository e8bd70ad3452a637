/*
 * Turns calendar dates and times into a signed count of days and back, and reads and prints that
 * count as text. The count from 1970 worked out by the civil-date helpers is shifted by a fixed
 * offset to the 30/12/1899 epoch on the way in and shifted back on the way out. Building from
 * parts is where ranges are checked, and both the clock reading and the text dates go through it.
 * The text forms are printed from the decoded parts. Parsing consumes a view from the front, piece
 * by piece. Apart from a per-thread copy of the last local time converted, no state is kept
 * between calls.
 */
#include "platform/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/text.h"

namespace {

constexpr long kMsPerDay = 86'400'000L;

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
constexpr long DaysFromCivil(long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the end. For 30/12/1899 the day of that year is 304 and the result is -25569.
  y -= m <= 2;
  // Division truncates towards zero; taking off 399 first makes a negative year land in the
  // 400-year block below it.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, on the same March-based year. Day 0 gives March year 1969, day of
// year 306 and month index 10, which is 01/01/1970 once the year is moved on for January.
void CivilFromDays(long z, int& year, int& month, int& day) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365. Without that, day 1460 of a block, a 29
  // February, would open year 4 instead of closing year 3.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// 30/12/1899 counted from 1970-01-01.
constexpr long kEpochOffset = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table unchecked; FromParts tests the month before it
// calls this.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Takes at most `digitsMax` digits and leaves further ones in `s` for the next step to refuse. On
// failure neither `s` nor `out` changes. The callers ask for nine digits at most, which an int
// holds.
bool ReadInt(std::string_view& s, int digitsMin, int digitsMax, int& out) {
  int n = 0, v = 0;
  while (n < digitsMax && n < static_cast<int>(s.size()) && s[n] >= '0' && s[n] <= '9') {
    v = v * 10 + (s[n] - '0');
    ++n;
  }
  if (n < digitsMin) return false;
  out = v;
  s.remove_prefix(n);
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// An empty rest is midnight, and text left over after the time makes it fail. Ranges are not
// looked at here: 25:00 is read and then refused by FromParts.
bool ReadTime(std::string_view& s, int& h, int& mi, int& se) {
  h = mi = se = 0;
  if (s.empty()) return true;
  if (!ReadInt(s, 1, 2, h) || !Expect(s, ':') || !ReadInt(s, 1, 2, mi)) return false;
  if (!s.empty()) {
    if (!Expect(s, ':') || !ReadInt(s, 1, 2, se)) return false;
    if (!s.empty() && s.front() == '.') {  // fractions of a second are dropped
      s.remove_prefix(1);
      int ignored;
      ReadInt(s, 1, 9, ignored);
    }
  }
  return s.empty();
}

// Numbers through a printf format whose output stays below 32 characters.
template <class... Numbers>
std::string Print(const char* format, Numbers... numbers) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, numbers...);
  return buf;
}

}  // namespace

TDateTime TDateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
    throw std::invalid_argument("invalid date or time");
  // Negative for dates before the epoch: 29/12/1899 06:00 is day -1 with fraction 0.25, stored as
  // -1.25.
  const long days = DaysFromCivil(year, month, day) - kEpochOffset;
  const double frac =
      ((hour * 60.0 + minute) * 60.0 + second + millisecond / 1000.0) / 86400.0;
  // Before the epoch the fraction counts away from zero, as the platform's encoding does.
  return TDateTime(days >= 0 ? days + frac : days - frac);
}

TDateTime::Parts TDateTime::Decode() const {
  // The day count's integer part is the date; its fraction (absolute) is the time.
  long ms = std::lround(std::fabs(value - std::trunc(value)) * kMsPerDay);
  long days = static_cast<long>(std::trunc(value));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  Parts p{};
  CivilFromDays(days + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3'600'000);
  p.minute = static_cast<int>(ms / 60'000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime TDateTime::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // Local time of the same second is converted once per thread: a conversion reads the time zone
  // again each time, and many objects stamp themselves with the time one after another.
  thread_local std::time_t ultimo = static_cast<std::time_t>(-1);
  thread_local std::tm tm{};
  if (t != ultimo) {
    localtime_r(&t, &tm);
    ultimo = t;
  }
  // Taken from the same clock reading as the second, so the two cannot belong to different
  // moments.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec, ms);
}

TDateTime TDateTime::Today() { return Now().DatePart(); }

// Truncating, not flooring, keeps the date before the epoch too: -1.25 gives -1, the same day.
TDateTime TDateTime::DatePart() const { return TDateTime(std::trunc(value)); }

TDateTime TDateTime::TimePart() const { return TDateTime(std::fabs(value - std::trunc(value))); }

std::string TDateTime::FormatDate() const {
  const Parts p = Decode();
  return Print("%02d/%02d/%04d", p.day, p.month, p.year);
}

std::string TDateTime::FormatDateTime() const {
  const Parts p = Decode();
  return Print("%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute, p.second);
}

std::string TDateTime::FormatTime() const {
  const Parts p = Decode();
  return Print("%02d:%02d:%02d", p.hour, p.minute, p.second);
}

std::string TDateTime::FormatIso() const {
  const Parts p = Decode();
  return Print("%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// Each form is tried on its own copy of the view, so a failed attempt leaves the text whole for
// the next. Once the date part of a form has matched, a bad remainder ends in an empty optional
// and the other forms are not tried.
std::optional<TDateTime> TDateTime::Parse(std::string_view text) {
  text = text::Trim(text, text::Blanks::Space);
  if (text.empty()) return std::nullopt;
  std::string_view s = text;
  int y = 0, m = 0, d = 0, h = 0, mi = 0, se = 0;
  try {
    // dd/mm/yyyy [hh:nn[:ss]]
    if (std::string_view t = s; ReadInt(t, 1, 2, d) && Expect(t, '/') && ReadInt(t, 1, 2, m) &&
                                Expect(t, '/') && ReadInt(t, 4, 4, y)) {
      if (!t.empty() && !Expect(t, ' ')) return std::nullopt;
      if (!ReadTime(t, h, mi, se)) return std::nullopt;
      return FromParts(y, m, d, h, mi, se);
    }
    // yyyy-mm-dd[Thh:nn[:ss]]
    if (std::string_view t = s; ReadInt(t, 4, 4, y) && Expect(t, '-') && ReadInt(t, 1, 2, m) &&
                                Expect(t, '-') && ReadInt(t, 1, 2, d)) {
      if (!t.empty() && !Expect(t, 'T') && !Expect(t, ' ')) return std::nullopt;
      if (!ReadTime(t, h, mi, se)) return std::nullopt;
      return FromParts(y, m, d, h, mi, se);
    }
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  // A day count: digits with an optional sign and "." decimals.
  const std::optional<double> v = text::ParseDecimal(s, text::NumberRules{});
  if (!v) return std::nullopt;
  return TDateTime(*v);
}

// Stricter than Parse: blanks around the text and fractions of a second are refused. 18:30 gives
// 66600 / 86400, about 0.7708.
std::optional<TDateTime> TDateTime::ParseTimeOfDay(std::string_view text) {
  int h = 0, mi = 0, se = 0;
  if (text.empty() || !ReadInt(text, 1, 2, h) || !Expect(text, ':') || !ReadInt(text, 1, 2, mi))
    return std::nullopt;
  if (!text.empty() && (!Expect(text, ':') || !ReadInt(text, 1, 2, se))) return std::nullopt;
  if (!text.empty() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  return TDateTime((h * 3600 + mi * 60 + se) / 86400.0);
}
