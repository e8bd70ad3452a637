/*
 * Keeps the built-in text of each command in a table and copies it into the object on
 * construction. Reading the ini file then overlays these texts, and writing stores the current
 * ones. Command numbers start at 1 and the tables at 0, so each lookup subtracts one.
 */
#include "reports/esc_commands.h"

#include "platform/ini_file.h"

namespace {

constexpr const char* kEscSection = "Commands";

struct EscCommandDefault {
  const char* key;
  const char* text;
};

// Position alone ties a row to its command: Blink is 12, so it must be row 11. A backslash takes
// exactly two digits, so "\1FB" is the byte 1F followed by the letter B.
constexpr EscCommandDefault kEscDefaults[TESCCommands::kCount] = {
    {"CursorRight", "\\09"},          {"CursorLeft", "\\08"},
    {"CursorUp", "\\1F\\0A"},         {"CursorDown", "\\0A"},
    {"CursorMostRight", "\\1F\\0D"},  {"CursorMostLeft", "\\0D"},
    {"CursorHome", "\\0B"},           {"CursorBottom", "\\1FB"},
    {"CursorPosition", "\\1F\\24"},   {"Clear", "\\0C"},
    {"ClearCursorLine", "\\18"},      {"Blink", "\\1FE"},
    {"Initialize", "\\1B\\40"},       {"SelectOverwriteMode", "\\1F\\01"},
    {"SelectVerticalScrollMode", "\\1F\\02"}, {"SelectHorizontalScrollMode", "\\1F\\03"},
    {"SelfTest", "\\1F\\40"},         {"DisplayTime", "\\1FT"},
    {"DisplayTimeContinuously", "\\1FU"},
};

// The file lists the horizontal-scroll key before the vertical one.
constexpr int kEscFileOrder[TESCCommands::kCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                     11, 12, 13, 14, 16, 15, 17, 18, 19};

}  // namespace

TESCCommands::TESCCommands() {
  for (int i = 0; i < kCount; ++i) Texts[i] = kEscDefaults[i].text;
}

// The number must be 1 to 19; unlike Text, this lookup does not check it.
const char* TESCCommands::KeyName(int command) { return kEscDefaults[command - 1].key; }

void TESCCommands::ReadIniFile() {
  if (!Ini) return;
  for (int command : kEscFileOrder)
    SetText(command, Ini->ReadString(kEscSection, KeyName(command), Text(command)));
}

void TESCCommands::WriteIniFile() {
  if (!Ini) return;
  for (int command : kEscFileOrder) Ini->WriteString(kEscSection, KeyName(command), Text(command));
  Ini->Save();
}
