/*
 * Drives a character display on a serial port and logs port failures to a file instead of throwing
 * them. Command texts come from a table that DEC.ini can override; the methods append their
 * arguments and pass the result to SendCommand, while plain text is encoded by Print and goes
 * straight to Send. InitPort has to succeed before anything can be sent: until then Send only adds
 * a line to the log. The port handle is shared by opening, sending and closing, with -1 standing
 * for closed.
 */
#include "reports/display_tpv.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "foundation/string_utils.h"
#include "foundation/vista_paths.h"
#include "platform/atomic_file.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/report/report_engine.h"

namespace {

// A port failure with the system error seen when it happened.
class DisplayPortError : public std::runtime_error {
 public:
  // The caller passes errno at the throw, because later system calls may overwrite it before the
  // failure is logged.
  DisplayPortError(const std::string& message, int code) : std::runtime_error(message), Code(code) {}
  int Code;
};

bool DisplayHexDigit(unsigned char c, int& value) {
  // The range holds '0' to '9' and the signs around them, and the low four bits are the value: '7'
  // (0x37) gives 7, '*' (0x2A) gives 10 and '?' (0x3F) gives 15.
  if (c >= 0x2A && c <= 0x3F) value = c & 0x0F;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else return false;
  return true;
}

// A file that cannot be opened gives no lines. The '\r' is dropped because LogFailure adds "\r\n"
// to every line it writes back.
std::vector<std::string> DisplayLogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TDisplayTPV::TDisplayTPV(QObject* owner)
    : QObject(owner),
      ModeMask(std::string("\x04\x01\x4D", 3) + "<MODE>" + "\x17"),
      Table(std::make_unique<TESCCommands>()) {
  // A DEC.ini that cannot be read leaves the built-in commands in force.
  try {
    Ini = std::make_unique<IniFile>(IniPath());
  } catch (const IniError&) {
    Ini.reset();
  }
  // The table gets a bare pointer, null when the file could not be read; this object keeps the
  // ownership.
  Table->SetIniFile(Ini.get());
  Table->ReadIniFile();
}

TDisplayTPV::~TDisplayTPV() {
  // Detached before the file is freed, so the table never holds a pointer to a destroyed object.
  Table->SetIniFile(nullptr);
  Ini.reset();
  Table.reset();
  ClosePort();
}

std::string TDisplayTPV::Folder() {
  const TVistaPaths& paths = TVistaPaths::GetInstance();
  return paths.GetCommonAppDataPath() + paths.RelativePath;
}

// May be called repeatedly: the handle is reset to -1, so a descriptor is not closed twice.
void TDisplayTPV::ClosePort() {
  if (Handle >= 0) ::close(Handle);
  Handle = -1;
}

void TDisplayTPV::InitPort() {
  try {
    // A port opened before is closed first: it would stay open for nothing, and being opened
    // for exclusive use it would make the new open fail.
    ClosePort();
    // Opened without waiting: a serial line without carrier would hold the open for ever. Once
    // the line ignores the modem signals (CLOCAL below), writes wait as usual.
    Handle = ::open(Port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0) throw DisplayPortError("Error abriendo puerto", errno);
    ::ioctl(Handle, TIOCEXCL);
    termios tio{};
    if (::tcgetattr(Handle, &tio) != 0) throw DisplayPortError("Error configurando puerto", errno);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // 8 data bits, no parity, one stop bit and no hardware flow control; CLOCAL ignores the modem
    // lines.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is off, so received bytes 0x11 and 0x13 do not restart or pause the
    // output.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    ::tcsetattr(Handle, TCSANOW, &tio);
    // The current flags are read first so that only O_NONBLOCK is removed.
    const int flags = ::fcntl(Handle, F_GETFL);
    if (flags < 0 || ::fcntl(Handle, F_SETFL, flags & ~O_NONBLOCK) != 0)
      throw DisplayPortError("Error configurando puerto", errno);
  } catch (const std::exception& e) {
    LogFailure(e.what());
  }
}

void TDisplayTPV::Send(std::string_view bytes) {
  try {
    if (Handle < 0) throw DisplayPortError("Error, el puerto no está abierto", EBADF);
    size_t done = 0;
    // write may take only part of the bytes, so the loop continues from where it stopped. An
    // interrupted call is repeated; another error drops the rest and is logged with its code.
    while (done < bytes.size()) {
      const ssize_t n = ::write(Handle, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw DisplayPortError("Error enviando datos al puerto", errno);
      }
      done += static_cast<size_t>(n);
    }
  } catch (const DisplayPortError& e) {
    LogFailure(std::string(e.what()) + " | " + std::to_string(e.Code));
  }
}

void TDisplayTPV::LogFailure(const std::string& message) {
  const std::string path = LogPath();
  std::vector<std::string> lines = DisplayLogLines(path);
  lines.push_back(TDateTime::Now().FormatDateTime() + " | " + message);
  // Only the newest lines that fit the cap are kept.
  size_t kept = 0;
  size_t first = lines.size();
  // Walks back from the newest line; the 2 counts the "\r\n" written after each line.
  while (first > 0 && kept + lines[first - 1].size() + 2 <= kMaxLogBytes) {
    kept += lines[first - 1].size() + 2;
    --first;
  }
  // The new message is kept even when it alone exceeds the cap.
  if (first == lines.size()) first = lines.size() - 1;
  std::ostringstream out;
  for (size_t i = first; i < lines.size(); ++i) out << lines[i] << "\r\n";
  // The log is replaced as a whole: a failure or a crash while writing leaves the old one.
  files::WriteAtomically(path, out.str(), path + ".tmp");
}

// Reads up to four digits and stops at the first character that is none: "1F" gives 31, "4G" gives
// 4, empty text 0.
int TDisplayTPV::HexToInt(std::string_view text) {
  int value = 0;
  for (size_t i = 0; i < text.size() && i < 4; ++i) {
    int digit = 0;
    if (text[i] == '\0' || !DisplayHexDigit(static_cast<unsigned char>(text[i]), digit)) break;
    value = value * 16 + digit;
  }
  return value;
}

// Replaces each backslash and the two characters after it by one byte and copies the rest:
// "\1F\2301" becomes the bytes 1F and 23 followed by the characters '0' and '1'. A backslash at
// the very end yields a zero byte.
std::string TDisplayTPV::ASCIITOHEX(std::string_view text) {
  std::string out;
  const size_t length = text.size();
  for (size_t pos = 0; pos < length;) {
    if (text[pos] != '\\') {
      out += text[pos++];
      continue;
    }
    const std::string_view digits = text.substr(pos + 1, 2);
    out += static_cast<char>(HexToInt(digits) & 0xFF);
    pos += 3;
  }
  return out;
}

void TDisplayTPV::Print(std::string_view text) {
  Send(report::EncodeText(text, report::CodePage::Cp850));
}

void TDisplayTPV::SetMode(char mode) {
  SendCommand(ReplaceAll(ModeMask, "<MODE>", std::string(1, mode)));
}

void TDisplayTPV::CursorPosition(uint32_t first, uint32_t second) {
  std::string text = Table->Text(TESCCommands::CursorPosition);
  // Each number is appended as one raw byte, not as digits, and only its low eight bits count: 300
  // would go as 44.
  text += static_cast<char>(first & 0xFF);
  text += static_cast<char>(second & 0xFF);
  SendCommand(text);
}

void TDisplayTPV::Blink(std::string_view text) {
  SendCommand(Table->Text(TESCCommands::Blink) + std::string(text));
}

void TDisplayTPV::SelectCharacterSet(char set) {
  // The 04 is written in backslash form, whereas the bytes after it are appended as they are.
  std::string text = "\\04";
  text += '\x01';
  text += 'I';
  text += set;
  text += '\x0F';
  SendCommand(text);
}

void TDisplayTPV::DisplayTime(uint16_t hour, uint16_t minute) {
  // An impossible time sends nothing. A valid one goes as two raw bytes: 23:59 as 0x17 and 0x3B.
  if (hour > 23 || minute > 59) return;
  std::string text = Table->Text(TESCCommands::DisplayTime);
  text += static_cast<char>(hour);
  text += static_cast<char>(minute);
  SendCommand(text);
}

void TDisplayTPV::TurnAnunciatorONOFF(uint32_t first, uint32_t second) {
  if (first >= RowCount || second >= ColCount) return;
  // Both positions, counted from 0, go as decimal digits. For 1 and 5 the text is "\1F\2315"; a
  // backslash form covers two digits only, so the 15 stays separate from the 23.
  SendCommand("\\1F\\23" + std::to_string(first) + std::to_string(second));
}
