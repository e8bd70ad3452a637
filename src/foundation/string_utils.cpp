/*
 * Works on UTF-8 text one character at a time: Decode reads a character and its byte length, and
 * the measuring, cutting, trimming, removing and capitalising functions advance by that length. An
 * invalid byte counts as one character throughout, so lengths, cuts and padding agree with each
 * other. Zero-filling a code chains several of the others, and case mapping goes through one
 * locale object built on first use.
 */
#include "foundation/string_utils.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>
#include <stdexcept>

#include "platform/text.h"

namespace {

// Decodes the character at `pos` and returns its byte length; an invalid byte stands alone.
std::size_t Decode(std::string_view s, std::size_t pos, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // The high bits of the first byte give the length; 0 marks a byte that cannot begin a character,
  // such as a continuation byte. `pos` must be below s.size(), as that byte is read unchecked.
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  // A sequence cut short by the end of the text is also taken as a single byte. Returning 1 and
  // never 0 keeps the callers' loops advancing.
  if (len == 0 || pos + len > s.size()) {
    out = b0;
    return 1;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      out = b0;
      return 1;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233, the
    // code of "é".
    cp = (cp << 6) | (b & 0x3F);
  }
  out = cp;
  return len;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool StartsWith(std::string_view s, char32_t c) {
  if (s.empty()) return false;
  char32_t first;
  Decode(s, 0, first);
  return first == c;
}

// Unicode case mapping, the same whatever locale the process runs in.
locale_t CaseLocale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Without C.UTF-8 on the system the plain "C" locale stands in, so the case functions still
    // get a usable locale.
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

char32_t Lower(char32_t c) { return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), CaseLocale())); }
char32_t Upper(char32_t c) { return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale())); }

}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  char32_t c;
  for (std::size_t pos = 0; pos < text.size(); pos += Decode(text, pos, c)) ++n;
  return n;
}

std::string Utf8Left(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  char32_t c;
  // `pos` moves by whole characters: for "añb" and n = 2 it goes 0, 1, 3, and three bytes are
  // kept.
  for (std::size_t chars = 0; pos < text.size() && chars < n; ++chars) pos += Decode(text, pos, c);
  return std::string(text.substr(0, pos));
}

std::string TrimLeftChar(std::string_view text, char32_t c) {
  std::string_view s = text;
  while (StartsWith(s, c)) {
    // The first character turns into a blank, which the left trim removes with the rest.
    char32_t first;
    // With c = '0', "0 0 12" becomes "0 12" and then "12": the blanks trimmed here may uncover
    // another `c`, which the loop tests next.
    s = text::TrimLeft(s.substr(Decode(s, 0, first)), text::Blanks::Control);
  }
  return std::string(s);
}

std::string TrimAndRemoveSpaces(std::string_view text) { return RemoveChar(text::Trim(text, text::Blanks::Control), U' '); }

std::string DropFirstChar(std::string_view text) {
  if (text.empty()) return {};
  char32_t first;
  return std::string(text.substr(Decode(text, 0, first)));
}

std::string RemoveChar(std::string_view text, char32_t c) {
  std::string out;
  out.reserve(text.size());
  char32_t cur;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = Decode(text, pos, cur);
    if (cur != c) out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string ZeroFillCode(std::string_view text, int length) {
  // Spaces go first, since one between zeros and digits must not survive: " 00 12" gives "0012",
  // then "12", and with length 5 "00012".
  std::string code = TrimLeftChar(TrimAndRemoveSpaces(text), U'0');
  // The max keeps a negative length from turning into a huge unsigned number.
  if (Utf8Length(code) < static_cast<std::size_t>(std::max(length, 0))) code = PadLeftZeros(code, length);
  return code;
}

double RoundDecimals(double x, int decimals) {
  const double f = std::pow(10.0, decimals);
  // Rounding the absolute value makes both signs behave alike: 2.125 to 2 decimals is floor(212.5
  // + 0.5) / 100 = 2.13, and -2.125 gives -2.13.
  const double r = std::floor(std::fabs(x) * f + 0.5) / f;
  return x < 0 ? -r : r;
}

std::string PadLeftZeros(std::string_view text, int length) {
  const std::size_t have = Utf8Length(text);
  if (length <= 0 || have >= static_cast<std::size_t>(length)) return std::string(text);
  return std::string(static_cast<std::size_t>(length) - have, '0') + std::string(text);
}

std::string Capitalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t c;
  bool first = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = Decode(text, pos, c);
    // Only an invalid byte decodes to length 1 with a value of 0x80 or more; Encode would turn it
    // into a two-byte character.
    if (len == 1 && c >= 0x80) {
      out += text[pos];  // a stray byte is kept as it is
    } else {
      Encode(first ? Upper(Lower(c)) : Lower(c), out);
    }
    pos += len;
    first = false;
  }
  return out;
}

std::string PadLeft(std::string_view text, std::string_view pad, int width) {
  // An empty pad adds no length, so the loop below would never end.
  if (pad.empty()) throw std::invalid_argument("PadLeft: the pad text is empty");
  std::string out(text);
  std::size_t len = Utf8Length(out);
  const std::size_t padLen = Utf8Length(pad);
  while (width > 0 && len < static_cast<std::size_t>(width)) {
    out.insert(0, pad);
    len += padLen;
  }
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` is found at every position without moving `desde`, which would loop forever.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t desde = 0;
  for (std::size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, desde)) {
    out.append(text.substr(desde, p - desde)).append(to);
    // The search resumes after the match in the source text, so matches do not overlap: "aaa" with
    // "aa" to "b" gives "ba".
    desde = p + from.size();
  }
  out.append(text.substr(desde));
  return out;
}
