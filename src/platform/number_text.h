// Numbers written as text in settings (ini files, CONFIG rows): blanks and control characters
// around them are ignored, a leading "+" is allowed, "." is the decimal separator and nothing else
// may follow. Each answers false for text that is no such number, leaving `out` untouched or not.
#pragma once

#include <string_view>

bool ParseSettingInt(std::string_view text, int& out);
// With `allowExponent`, "1.5e3" counts; without it, only plain decimals do. Never NaN or infinity.
bool ParseSettingDouble(std::string_view text, double& out, bool allowExponent);
