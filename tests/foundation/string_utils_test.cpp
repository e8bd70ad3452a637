/*
 * Pins down the results of the text and rounding helpers, and the class relations of the business
 * exceptions. Each test feeds literal inputs to one helper and compares the exact result, with
 * tables where many cases share a shape. The strings are UTF-8 and widths count characters, so
 * accented letters appear wherever a count of bytes would give another answer. The last test
 * throws each exception kind and catches it by class. No test leaves state for another, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/excepciones.h"
#include "foundation/string_utils.h"

namespace {

struct TextCase {
  const char* what;
  std::string input;
  int n;
  std::string expected;
};

// The order of the steps decides the result: "  0 42 " first loses its blanks and its leading
// zero, leaving "42", and four zeros then bring it to six characters. With a length of 0 the
// trimming still happens, so "007" becomes "7".
TEST(ZeroFillCode, PadsTrimsAndNeverCuts) {
  const TextCase cases[] = {
      {"blanks and leading zero go, then padding", "  0 42 ", 6, "000042"},
      {"a longer code is not cut", "1234567", 6, "1234567"},
      {"zeros only become n zeros", "000", 3, "000"},
      {"empty becomes n zeros", "", 4, "0000"},
      {"inner blanks removed", "1 2 3", 5, "00123"},
      {"an accented code counts characters", "ñ1", 4, "00ñ1"},
      {"zero length leaves it alone", "007", 0, "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZeroFillCode(c.input, c.n), c.expected) << c.what;
}

TEST(TrimLeftChar, DropsLeadingCharacterAndBlanksBetween) {
  EXPECT_EQ(TrimLeftChar("00 07", U'0'), "7");
  EXPECT_EQ(TrimLeftChar(" 007", U'0'), " 007") << "does not begin with the character";
  EXPECT_EQ(TrimLeftChar("000", U'0'), "");
  EXPECT_EQ(TrimLeftChar("x0", U'0'), "x0");
  EXPECT_EQ(TrimLeftChar("ññ a", U'ñ'), "a") << "a multibyte character is one character";
  EXPECT_EQ(TrimLeftChar("0\t\n5 ", U'0'), "5 ") << "control characters go as blanks do";
}

TEST(TrimAndRemoveSpaces, TrimsControlsAndRemovesInnerBlanks) {
  EXPECT_EQ(TrimAndRemoveSpaces("\t a b  c \r\n"), "abc");
  EXPECT_EQ(TrimAndRemoveSpaces("a\tb"), "a\tb") << "only blanks go from the inside";
  EXPECT_EQ(TrimAndRemoveSpaces("   "), "");
}

TEST(RemoveChar, RemovesEveryOccurrence) {
  EXPECT_EQ(RemoveChar("a-b--c-", U'-'), "abc");
  EXPECT_EQ(RemoveChar("mañana", U'ñ'), "maana");
  EXPECT_EQ(RemoveChar("", U'x'), "");
}

// 0.125 is exact in binary, so it is a true half and must go to 0.13, not to the even 0.12. A
// negative count rounds to the left of the point: 1234.5 with -1 goes to tens and gives 1230.
TEST(RoundDecimals, HalvesGoAwayFromZero) {
  struct Case {
    double x;
    int d;
    double expected;
  } cases[] = {
      {0.5, 0, 1.0},     {-0.5, 0, -1.0},   {1.5, 0, 2.0},      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},   {0.125, 2, 0.13},  {-0.125, 2, -0.13}, {1.234, 2, 1.23},
      {-1.236, 2, -1.24}, {0.0, 2, 0.0},    {1234.5, -1, 1230.0}, {10.0, 3, 10.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundDecimals(c.x, c.d), c.expected) << c.x << " to " << c.d;
  // A value whose binary form lies just below the half rounds down, as the stored amounts do.
  EXPECT_DOUBLE_EQ(RoundDecimals(1.005, 2), 1.0);
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
  const struct {
    const char *texto, *de, *a, *esperado;
  } casos[] = {
      {"Cafetería T <CAJA>/<TICKET>", "<CAJA>", "2", "Cafetería T 2/<TICKET>"},
      {"<A><A>x<A>", "<A>", "1", "11x1"},
      {"<a> <A>", "<A>", "1", "<a> 1"},  // case counts
      {"aaa", "a", "aa", "aaaaaa"},      // a replacement is not searched again
      {"sin marcas", "<X>", "1", "sin marcas"},
      {"abc", "", "1", "abc"},
      {"", "<X>", "1", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ReplaceAll(c.texto, c.de, c.a), c.esperado) << c.texto;
}

// Unlike ZeroFillCode nothing is trimmed first. "éé" is four bytes but two characters, so a length
// of 3 adds one zero.
TEST(PadLeftZeros, PadsToLength) {
  EXPECT_EQ(PadLeftZeros("42", 5), "00042");
  EXPECT_EQ(PadLeftZeros("42", 1), "42");
  EXPECT_EQ(PadLeftZeros("42", 2), "42");
  EXPECT_EQ(PadLeftZeros("", 2), "00");
  EXPECT_EQ(PadLeftZeros("éé", 3), "0éé");
}

// Whole pads are added until the width is reached, and none is cut: "abc" with "xy" grows from 3
// to 5 to 7 characters for a width of 6.
TEST(PadLeft, RepeatsThePadAndMayPassTheWidth) {
  EXPECT_EQ(PadLeft("abc", "xy", 6), "xyxyabc");
  EXPECT_EQ(PadLeft("abc", " ", 6), "   abc");
  EXPECT_EQ(PadLeft("abcdef", " ", 3), "abcdef");
  EXPECT_EQ(PadLeft("ñ", " ", 3), "  ñ") << "width counts characters";
  EXPECT_THROW(PadLeft("abc", "", 6), std::invalid_argument) << "an empty pad would never end";
}

TEST(Capitalize, LowersAllThenUppersFirst) {
  EXPECT_EQ(Capitalize("mESA uno"), "Mesa uno");
  EXPECT_EQ(Capitalize("ÁLAVA"), "Álava");
  EXPECT_EQ(Capitalize("ñandú"), "Ñandú");
  EXPECT_EQ(Capitalize("1ABC"), "1abc");
  EXPECT_EQ(Capitalize(""), "");
}

TEST(Utf8Length, CountsCharacters) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("año"), 3u);
  EXPECT_EQ(Utf8Length("€"), 1u);
  EXPECT_EQ(Utf8Length("\xff\xfe"), 2u) << "stray bytes count one each";
}

TEST(Utf8Left, CutsWholeCharacters) {
  EXPECT_EQ(Utf8Left("año€x", 3), "año");
  EXPECT_EQ(Utf8Left("año€x", 4), "año€");
  EXPECT_EQ(Utf8Left("año", 10), "año");
  EXPECT_EQ(Utf8Left("año", 0), "");
  // The literal is split because a hex escape takes every hex digit that follows, so an adjoining
  // b would be read as part of \xfe.
  EXPECT_EQ(Utf8Left("\xff\xfe" "b", 2), "\xff\xfe") << "stray bytes count one each";
}

TEST(Excepciones, EachKindCarriesItsMessageAndIsTellableByClass) {
  try {
    throw EMaxCantidadException("Cantidad máxima superada");
  } catch (const EPermisos&) {
    FAIL() << "caught as another kind";
  } catch (const EMaxCantidadException& e) {
    EXPECT_STREQ(e.what(), "Cantidad máxima superada");
  }
  // Takes the exception by its own type and catches it as the common base, so a kind that did not
  // derive from EExcepcionNegocio would escape the lambda and fail the test.
  const auto raise = [](auto e) {
    try {
      throw e;
    } catch (const EExcepcionNegocio& caught) {
      return std::string(caught.what());
    }
  };
  EXPECT_EQ(raise(ELocalizadorException("a")), "a");
  EXPECT_EQ(raise(ETicketNoValido("b")), "b");
  EXPECT_EQ(raise(ETurnoAbierto("c")), "c");
  EXPECT_EQ(raise(EPermisos("d")), "d");
  EXPECT_EQ(raise(ECombinado("e")), "e");
  EXPECT_EQ(raise(ECantidadExcepcion("f")), "f");
  EXPECT_EQ(raise(ECancelado("g")), "g");
  EXPECT_EQ(raise(ECamareroException("h")), "h");
  static_assert(std::is_base_of_v<std::runtime_error, ECancelado>);
}

}  // namespace
