// The byte sequences a customer pole display is sent for its nineteen fixed commands, written in
// backslash-hex notation ("\1F\24" is the bytes 1F 24) and replaceable through section
// "Commands" of the display's command file DEC.ini.
#pragma once

#include <array>
#include <string>

class IniFile;

class TESCCommands {
 public:
  // The commands, numbered 1 to 19 as in DEC.ini's list.
  enum Command {
    CursorRight = 1, CursorLeft, CursorUp, CursorDown, CursorMostRight, CursorMostLeft, CursorHome,
    CursorBottom, CursorPosition, Clear, ClearCursorLine, Blink, Initialize, SelectOverwriteMode,
    SelectVerticalScrollMode, SelectHorizontalScrollMode, SelfTest, DisplayTime,
    DisplayTimeContinuously
  };
  static constexpr int kCount = 19;

  // The defaults of the ESC/POS customer-display set (20 columns, 2 rows); no ini file.
  TESCCommands();

  // The ini file read and written; not owned. May be null: then reading and writing do nothing.
  void SetIniFile(IniFile* ini) { Ini = ini; }
  IniFile* GetIniFile() const { return Ini; }

  // Each key of section "Commands" present in the file replaces its command (an empty value
  // gives an empty command); missing keys keep the current text.
  void ReadIniFile();
  // Writes the nineteen commands to section "Commands" and saves the file. Throws IniError when
  // the file cannot be written.
  void WriteIniFile();

  // The key of a command in DEC.ini ("CursorRight" ... "DisplayTimeContinuously").
  static const char* KeyName(int command);

  const std::string& Text(int command) const { return Texts.at(command - 1); }
  void SetText(int command, std::string text) { Texts.at(command - 1) = std::move(text); }

 private:
  IniFile* Ini = nullptr;
  std::array<std::string, kCount> Texts;
};
