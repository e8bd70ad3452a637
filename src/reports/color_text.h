// Colours as the report-category file and the pads' settings write them: a 32-bit value with
// red in the low byte, then green, then blue ($00BBGGRR), the business library's TColor; system
// colours have the top byte set.
#pragma once

#include <QColor>

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/custom_graph_utils.h"

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// The face of a pad button whose colour is left unset.
constexpr TColor kTouchDefaultFace = 0x0012C1DA;

// A colour name ("clRed", case ignored) or a number (decimal, or hexadecimal after "$" or
// "0x"); none for anything else.
std::optional<TColor> StringToColor(std::string_view text);

// The colour on screen; system colours come from the application's palette. clNone is invalid.
QColor ToQColor(TColor color);
