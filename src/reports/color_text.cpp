/*
 * Turns colour text into a 32-bit TColor and a TColor into the QColor to paint with. StringToColor
 * tries the table of names first and then reads the text as a number, so a caller can tell
 * unreadable text from a colour by the empty optional. ToQColor separates the unset colour, system
 * colours looked up in the palette, and plain colours whose bytes it unpacks.
 */
#include "reports/color_text.h"

#include <QApplication>
#include <QPalette>

#include <string>

#include "platform/text.h"

namespace {

struct ColorTextName {
  const char* name;
  TColor value;
};

// Values have blue in the high byte and red in the low one: clMaroon, 0x000080, is red 128.
constexpr ColorTextName kColorTextNames[] = {
    {"clBlack", 0x000000},     {"clMaroon", 0x000080},   {"clGreen", 0x008000},
    {"clOlive", 0x008080},     {"clNavy", 0x800000},     {"clPurple", 0x800080},
    {"clTeal", 0x808000},      {"clGray", 0x808080},     {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},       {"clLime", 0x00FF00},     {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},  {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},  {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},    {"clNone", clNone},       {"clBtnFace", clBtnFace},
    {"clWindow", static_cast<TColor>(0xFF000005)},       {"clWindowText", static_cast<TColor>(0xFF000008)},
    {"clHighlight", static_cast<TColor>(0xFF00000D)},    {"clBtnText", static_cast<TColor>(0xFF000012)},
};

}  // namespace

std::optional<TColor> StringToColor(std::string_view raw) {
  const std::string_view s = text::Trim(raw, text::Blanks::Space);
  for (const ColorTextName& c : kColorTextNames)
    if (text::SameText(s, c.name)) return c.value;
  std::string digits(s);
  int base = 10;
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  if (!digits.empty() && digits[0] == '$') {
    base = 16;
    digits.erase(0, 1);
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.erase(0, 2);
  }
  // Ten digits are enough for 4294967295, the largest value accepted, and keep std::stoll far from
  // overflow.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(digits, &used, base);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A number followed by other characters, such as "12abc", is refused as a whole.
  if (used != digits.size() || value > 0xFFFFFFFFLL) return std::nullopt;
  if (negative) value = -value;
  // A negative number wraps to its 32-bit pattern: -16777211 becomes 0xFF000005, the value of
  // clWindow.
  return static_cast<TColor>(static_cast<uint32_t>(value));
}

QColor ToQColor(TColor color) {
  // Tested first because clNone's top byte is 0x1F, not 0xFF: it would otherwise be unpacked as
  // white.
  if (color == clNone) return {};
  const uint32_t c = static_cast<uint32_t>(color);
  if ((c & 0xFF000000u) == 0xFF000000u) {
    const QPalette palette = QApplication::palette();
    // The low byte selects the system colour; clBtnFace (0x0F) and unlisted ones take the button
    // colour.
    switch (c & 0xFF) {
      case 0x05: return palette.color(QPalette::Base);
      case 0x08: return palette.color(QPalette::Text);
      case 0x0D: return palette.color(QPalette::Highlight);
      case 0x12: return palette.color(QPalette::ButtonText);
      default: return palette.color(QPalette::Button);
    }
  }
  // Red is the lowest byte: 0x0012C1DA gives red 218, green 193, blue 18.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
