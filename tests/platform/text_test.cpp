/*
 * Pins down how text is trimmed, compared without regard to case and turned into numbers. Most
 * tests walk a table of cases, each pairing an input and the rule it is read under with the exact
 * answer, and print the case's description or inputs when it fails. The rule travels with the
 * call, as a blank set or a NumberRules value, so one input can be accepted under one rule and
 * refused under another. A refused number is an empty optional, never a zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/text.h"

namespace {

using text::Blanks;
using text::NumberRules;

TEST(Trim, EachBlankSetRemovesOnlyItsOwnCharacters) {
  struct Case {
    const char* what;
    std::string input;
    Blanks blanks;
    std::string expected;
  };
  // The control case passes its length because a string built from the bare literal would stop at
  // the first zero byte. Code 127 lies above 32, so it stays, and so does the space between the
  // letters.
  const Case cases[] = {
      {"nothing removed under None", " a ", Blanks::None, " a "},
      {"spaces only: a tab stays", " \ta\t ", Blanks::Space, "\ta\t"},
      {"space and tab: a line end stays", "\t a \r\n", Blanks::SpaceTab, "a \r\n"},
      {"whitespace: line ends go, a form feed stays", "\r\n a\f\n", Blanks::Whitespace, "a\f"},
      {"control: every code up to 32 goes", std::string("\x01\x1f a b\x7f\0", 9), Blanks::Control, "a b\x7f"},
      {"inner blanks are kept", "  a  b  ", Blanks::Space, "a  b"},
      {"all blanks give empty", " \t ", Blanks::SpaceTab, ""},
      {"empty stays empty", "", Blanks::Control, ""},
      {"UTF-8 bytes are never blanks", " ñ ", Blanks::Control, "ñ"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::Trim(c.input, c.blanks), c.expected) << c.what;
  EXPECT_EQ(text::TrimLeft("  a  ", Blanks::Space), "a  ");
  EXPECT_EQ(text::TrimRight("  a  ", Blanks::Space), "  a");
  // The same text is blank or not according to the set: line ends count under Whitespace but not
  // under SpaceTab.
  EXPECT_TRUE(text::IsBlankText("\r\n\t ", Blanks::Whitespace));
  EXPECT_FALSE(text::IsBlankText("\r\n\t ", Blanks::SpaceTab));
}

TEST(SameText, LettersMatchInEitherCaseAndNothingElseDoes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // In UTF-8, ñ and Ñ end in the bytes B1 and 91, which differ by 20 hex just as ASCII cases do,
  // so folding must be limited to the letters A to Z.
  const Case cases[] = {
      {"COCINA", "cocina", true}, {"Barra1", "bARRA1", true}, {"", "", true},
      {"BARRA", "BARRA ", false}, {"A-1", "A_1", false},   {"ñ", "Ñ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The second field governs only a leading plus; a minus is accepted even here.
constexpr NumberRules kStrict{Blanks::None, false};
constexpr NumberRules kCode{};  // no blanks, "+" allowed
constexpr NumberRules kSpaceTab{Blanks::SpaceTab, true};

TEST(ParseInteger, FollowsTheRulesOfEachCaller) {
  struct Case {
    const char* what;
    std::string input;
    NumberRules rules;
    std::optional<int64_t> expected;
  };
  // One leading plus is dropped and the rest read as a signed number, hence "+-7" gives -7 while
  // "++7" fails.
  const Case cases[] = {
      {"plain digits", "42", kStrict, 42},
      {"a minus sign", "-7", kStrict, -7},
      {"a plus refused when not allowed", "+7", kStrict, std::nullopt},
      {"a plus allowed", "+7", kCode, 7},
      {"plus then minus reads as negative", "+-7", kCode, -7},
      {"two plus signs refused", "++7", kCode, std::nullopt},
      {"blanks refused without a blank set", " 7", kCode, std::nullopt},
      {"blanks of the set ignored", "\t 7 ", kSpaceTab, 7},
      {"blanks outside the set refused", "\r7", kSpaceTab, std::nullopt},
      {"control characters under settings", "\r\n+12\x01", text::kSettingNumber, 12},
      {"trailing text refused", "12a", kSpaceTab, std::nullopt},
      {"a decimal refused", "1.0", kSpaceTab, std::nullopt},
      {"hexadecimal refused", "0x10", kSpaceTab, std::nullopt},
      {"empty refused", "", kSpaceTab, std::nullopt},
      {"blanks only refused", "  ", kSpaceTab, std::nullopt},
      {"a sign alone refused", "+", kCode, std::nullopt},
      {"64-bit limit", "9223372036854775807", kCode, INT64_MAX},
      {"beyond 64 bits refused", "9223372036854775808", kCode, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text::ParseInteger(c.input, c.rules), c.expected) << c.what;
}

TEST(ParseInteger, NarrowTypesRefuseWhatDoesNotFit) {
  EXPECT_EQ(text::ParseInteger<int32_t>("2147483647", kCode), INT32_MAX);
  // One past the 32-bit maximum fits in 64 bits, yet it must be refused, not wrapped to INT32_MIN.
  EXPECT_EQ(text::ParseInteger<int32_t>("2147483648", kCode), std::nullopt);
  EXPECT_EQ(text::ParseInteger<int32_t>("-2147483648", kCode), INT32_MIN);
  EXPECT_EQ(text::ParseInteger<int16_t>("40000", kCode), std::nullopt);
}

TEST(ParseDecimal, FollowsTheRulesOfEachCaller) {
  const NumberRules plain{Blanks::SpaceTab, true};
  const NumberRules exponent{Blanks::SpaceTab, true, true};
  // The third flag admits an exponent and the fourth a comma as the decimal point.
  const NumberRules comma{Blanks::None, true, true, true};
  struct Case {
    const char* what;
    std::string input;
    NumberRules rules;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"a decimal with a point", " 12.5 ", plain, 12.5},
      {"a leading point", ".5", plain, 0.5},
      {"a whole number", "-3", plain, -3.0},
      {"a plus allowed", "+2.25", plain, 2.25},
      {"a plus refused", "+2.25", kStrict, std::nullopt},
      {"an exponent refused in plain decimals", "1.5e3", plain, std::nullopt},
      {"an exponent where allowed", "1.5e3", exponent, 1500.0},
      {"a comma refused without the comma rule", "1,5", plain, std::nullopt},
      {"a comma as the point", "1,5", comma, 1.5},
      {"infinity refused", "inf", exponent, std::nullopt},
      {"not-a-number refused", "nan", exponent, std::nullopt},
      {"beyond a double refused", "1e999", exponent, std::nullopt},
      {"trailing text refused", "1.5x", exponent, std::nullopt},
      {"hexadecimal refused", "0x1A", exponent, std::nullopt},
      {"empty refused", "", plain, std::nullopt},
  };
  // Exact comparison works because every expected value, such as 2.25 or 1500, has an exact binary
  // form.
  for (const auto& c : cases) EXPECT_EQ(text::ParseDecimal(c.input, c.rules), c.expected) << c.what;
}

TEST(ParseDecimal, NonFiniteValuesOnlyWhenAsked) {
  NumberRules rules{Blanks::SpaceTab, true, true};
  // The same three settings without this flag refuse "inf" and "nan" in the test above.
  rules.nonFinite = true;
  // NaN is unequal even to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(*text::ParseDecimal("NAN", rules)));
  EXPECT_EQ(text::ParseDecimal("-INF", rules), -INFINITY);
  EXPECT_EQ(text::ParseDecimal("1.5", rules), 1.5);
}

}  // namespace
