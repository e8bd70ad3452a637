// The customer pole display: a two-line, twenty-column character display facing the customer,
// on a serial port at 9600 baud, no parity, 8 data bits, 1 stop bit. The driver turns command
// texts in backslash-hex notation into bytes and writes them to the port. It never shows a
// message and never lets a port failure reach its caller: every failure becomes one line of
// display.log in its data folder.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reports/esc_commands.h"

class IniFile;

class TDisplayTPV : public QObject {
  Q_OBJECT

 public:
  // display.log is cut back to its newest lines once it grows past this size.
  static constexpr size_t kMaxLogBytes = 256 * 1024;

  // Reads the command table from DEC.ini of the data folder (the common application-data
  // folder followed by the process-wide relative folder). Does not open the port.
  explicit TDisplayTPV(QObject* owner = nullptr);
  ~TDisplayTPV() override;

  // Device name of the port (for example /dev/ttyS0), passed unchanged to open().
  std::string Port;
  uint32_t ColCount = 20;
  uint32_t RowCount = 2;

  // The driver's folder, DEC.ini and display.log in it.
  static std::string Folder();
  static std::string IniPath() { return Folder() + "/DEC.ini"; }
  static std::string LogPath() { return Folder() + "/display.log"; }

  // Opens and configures the port (closing the one open before). A failure is logged.
  void InitPort();
  bool PortOpen() const { return Handle >= 0; }

  // Writes the bytes as they are. Sending before a successful InitPort logs the failure.
  void Send(std::string_view bytes);
  std::string ConstructCommand(std::string_view text) const { return ASCIITOHEX(text); }
  // "\" followed by two hexadecimal digits stands for one byte; any other character for itself.
  static std::string ASCIITOHEX(std::string_view text);
  // The value of up to four leading hexadecimal digits (0 when there are none).
  static int HexToInt(std::string_view text);

  // The text in the display's character table (code page 850); a "\" goes out as it is.
  void Print(std::string_view text);
  // The mode mask with every "<MODE>" replaced by the character.
  void SetMode(char mode);
  void SetSetModeMask(std::string mask) { ModeMask = std::move(mask); }
  const std::string& GetModeMask() const { return ModeMask; }

  void CursorRight() { SendEntry(TESCCommands::CursorRight); }
  void CursorLeft() { SendEntry(TESCCommands::CursorLeft); }
  void CursorUp() { SendEntry(TESCCommands::CursorUp); }
  void CursorDown() { SendEntry(TESCCommands::CursorDown); }
  void CursorMostRight() { SendEntry(TESCCommands::CursorMostRight); }
  void CursorMostLeft() { SendEntry(TESCCommands::CursorMostLeft); }
  void CursorHome() { SendEntry(TESCCommands::CursorHome); }
  void CursorBottom() { SendEntry(TESCCommands::CursorBottom); }
  void Clear() { SendEntry(TESCCommands::Clear); }
  void ClearCursorLine() { SendEntry(TESCCommands::ClearCursorLine); }
  void Initialize() { SendEntry(TESCCommands::Initialize); }
  void SelectOverwriteMode() { SendEntry(TESCCommands::SelectOverwriteMode); }
  void SelectVerticalScrollMode() { SendEntry(TESCCommands::SelectVerticalScrollMode); }
  void SelectHorizontalScrollMode() { SendEntry(TESCCommands::SelectHorizontalScrollMode); }
  void SelfTest() { SendEntry(TESCCommands::SelfTest); }
  void DisplayTimeContinuously() { SendEntry(TESCCommands::DisplayTimeContinuously); }

  // With the default table: column, then row, one byte each.
  void CursorPosition(uint32_t first, uint32_t second);
  void Blink(std::string_view text);
  void SelectCharacterSet(char set);
  // Sends nothing unless hour <= 23 and minute <= 59.
  void DisplayTime(uint16_t hour, uint16_t minute);
  // Sends nothing unless first < RowCount and second < ColCount.
  void TurnAnunciatorONOFF(uint32_t first, uint32_t second);

  const TESCCommands& Commands() const { return *Table; }

 private:
  void SendEntry(int command) { Send(ConstructCommand(Table->Text(command))); }
  void SendCommand(const std::string& text) { Send(ConstructCommand(text)); }
  void LogFailure(const std::string& line);
  void ClosePort();

  int Handle = -1;
  std::string ModeMask;
  std::unique_ptr<TESCCommands> Table;
  std::unique_ptr<IniFile> Ini;
};
