// Text and rounding helpers used across the business code: code padding, trimming and the
// money rounding of documents, stock and portfolio. Texts are UTF-8; lengths, widths and
// "first character" count characters, never bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Number of characters of a UTF-8 text (a byte that does not form a valid sequence counts as one).
std::size_t Utf8Length(std::string_view text);

// The first `n` characters of a UTF-8 text (counted as Utf8Length counts them); the whole text
// when it is not longer.
std::string Utf8Left(std::string_view text, std::size_t n);

// While the text begins with `c`, that first character becomes a blank and every leading blank
// and control character (codes 0 to 32) goes. A text not beginning with `c` comes back unchanged.
std::string TrimLeftChar(std::string_view text, char32_t c);

// Leading and trailing blanks and control characters removed, then every blank inside removed.
std::string TrimAndRemoveSpaces(std::string_view text);

// The text without its first character (a text of one character or none gives the empty text).
std::string DropFirstChar(std::string_view text);

// A copy of the text without any occurrence of `c`.
std::string RemoveChar(std::string_view text, char32_t c);

// The code without blanks and leading zeros, zero-padded on the left to `length` characters.
// A longer code is not cut; a code of zeros only becomes `length` zeros.
std::string ZeroFillCode(std::string_view text, int length);

// Rounds to `decimals` decimals, halves away from zero (within the binary value of x).
double RoundDecimals(double x, int decimals);

// As many "0" as `length` exceeds the text's length, followed by the text.
std::string PadLeftZeros(std::string_view text, int length);

// The whole text in lower case, then its first character in upper case. Empty stays empty.
std::string Capitalize(std::string_view text);

// While the text is shorter than `width` characters, puts `pad` in front of it (so with a pad of
// several characters the result may pass the width). Throws std::invalid_argument for an empty pad.
std::string PadLeft(std::string_view text, std::string_view pad, int width);

// Every occurrence of `from` replaced by `to`, left to right, case counting; a replacement is
// never searched again. An empty `from` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
