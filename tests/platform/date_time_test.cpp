/*
 * Runs a table of texts through the time parser: each is either refused or must format back as a
 * full, zero-padded time.
 */
#include <gtest/gtest.h>

#include "platform/date_time.h"

namespace {

TEST(ParseTimeOfDay, ReadsHoursMinutesAndOptionalSecondsAlone) {
  const struct {
    const char* texto;
    const char* hora;  // nullptr: refused
  } casos[] = {
      {"13:00:00", "13:00:00"}, {"8:5", "08:05:00"},    {"23:59:59", "23:59:59"},
      {"00:00", "00:00:00"},    {"24:00", nullptr},     {"12:60", nullptr},
      {"12:00:60", nullptr},    {"13", nullptr},        {"13:00:00:00", nullptr},
      {"", nullptr},            {"13:00 ", nullptr},    {"13/12/2026", nullptr},
      {"1:2:3", "01:02:03"},    {"130:00", nullptr},
  };
  for (const auto& c : casos) {
    const auto t = TDateTime::ParseTimeOfDay(c.texto);
    if (!c.hora) {
      EXPECT_FALSE(t) << c.texto;
      continue;
    }
    // Stops the whole test on a refusal, because the checks below dereference t.
    ASSERT_TRUE(t) << c.texto;
    // A day counts as 1.0, so 13:00:00 is about 0.54.
    EXPECT_LT(t->value, 1.0) << c.texto;
    EXPECT_EQ(t->FormatTime(), c.hora) << c.texto;
  }
}

}  // namespace
