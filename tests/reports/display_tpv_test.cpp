/*
 * Runs the customer display driver against a pseudo-terminal and compares, byte by byte, what its
 * commands put on the line. DisplayEnTerminal ties together a data folder, a terminal and a
 * display whose port is already opened; a test calls the display, then Take() collects what
 * reached the master end. Port failures do not throw but go to display.log in the data folder, so
 * tests also read that log or check that it does not exist. The rest covers the escape notation of
 * command texts and the DEC.ini file that can replace them.
 */
#include "reports/display_tpv.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/ini_file.h"
#include "report_fixtures.h"
#include "support/leer_fichero.h"

namespace {

using report_fixtures::DataFolder;
using testing_support::LeerFichero;

// Built byte by byte so that 0x00 can be part of the string, where a conversion from a C string
// would stop.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The unsigned char keeps bytes from 0x80 up from being sign-extended: 0xA5 prints as "A5 ". Four
// chars hold two digits, the space and the terminator.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// A pseudo-terminal standing in for the display's serial port: the driver opens its slave by
// name, the test reads what arrives at the master.
class PoleDisplayTerminal {
 public:
  // The slave stays open here for the whole test. On Linux a read on the master fails once no
  // slave is open, so a display that closes and reopens its port would otherwise disturb Take().
  PoleDisplayTerminal() {
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    name_ = name;
  }
  ~PoleDisplayTerminal() {
    ::close(slave_);
    ::close(master_);
  }
  const std::string& name() const { return name_; }
  // Everything that arrived, waiting until nothing more comes for a moment.
  std::string Take() {
    std::string got;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      // Fifty milliseconds of silence end the read, so a command that sends nothing yields an
      // empty string instead of blocking the test.
      if (::poll(&p, 1, 50) <= 0) break;
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

std::vector<std::string> DisplayLog(const DataFolder& folder) {
  std::vector<std::string> lines;
  const std::string text = LeerFichero(folder.str() + "/display.log");
  size_t start = 0;
  // Only complete lines are taken: for "a", CR LF, "b", CR LF, start goes 0, 3, 6 and ends at the
  // text's size. A tail without CR LF leaves start short of the size and fails the check below.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A display whose port is a fresh pseudo-terminal, opened, with the data folder it logs to.
struct DisplayEnTerminal {
  // Members are built in this order and destroyed in reverse, so the data folder exists before the
  // display is constructed and outlives it, and the terminal is still there when the display goes
  // away.
  DataFolder folder;
  PoleDisplayTerminal terminal;
  TDisplayTPV display;
  DisplayEnTerminal() {
    display.Port = terminal.name();
    display.InitPort();
  }
};

struct DisplayCase {
  const char* what;
  std::function<void(TDisplayTPV&)> call;
  std::string bytes;
};

TEST(CustomerDisplay, EveryCommandSendsItsBytesToThePort) {
  DisplayEnTerminal abierto;
  auto& [folder, terminal, display] = abierto;
  ASSERT_TRUE(display.PortOpen());

  // The arguments of CursorPosition and Blink pass through the same escape conversion as the
  // command text: 0x5C, 0x41 is a backslash and an A, which read as one escape of value 0A.
  // Annunciator numbers go out as decimal digits, 12 as 31 32, while cursor and time values go out
  // as raw bytes, 12:30 as 0C 1E. Print and Send skip the conversion, so their backslash arrives
  // as 5C. Times and annunciators out of range send nothing.
  const std::vector<DisplayCase> cases = {
      {"cursor right", [](TDisplayTPV& d) { d.CursorRight(); }, Bytes({0x09})},
      {"cursor left", [](TDisplayTPV& d) { d.CursorLeft(); }, Bytes({0x08})},
      {"cursor up", [](TDisplayTPV& d) { d.CursorUp(); }, Bytes({0x1F, 0x0A})},
      {"cursor down", [](TDisplayTPV& d) { d.CursorDown(); }, Bytes({0x0A})},
      {"cursor most right", [](TDisplayTPV& d) { d.CursorMostRight(); }, Bytes({0x1F, 0x0D})},
      {"cursor most left", [](TDisplayTPV& d) { d.CursorMostLeft(); }, Bytes({0x0D})},
      {"cursor home", [](TDisplayTPV& d) { d.CursorHome(); }, Bytes({0x0B})},
      {"cursor bottom", [](TDisplayTPV& d) { d.CursorBottom(); }, Bytes({0x1F, 0x42})},
      {"clear", [](TDisplayTPV& d) { d.Clear(); }, Bytes({0x0C})},
      {"clear cursor line", [](TDisplayTPV& d) { d.ClearCursorLine(); }, Bytes({0x18})},
      {"initialize", [](TDisplayTPV& d) { d.Initialize(); }, Bytes({0x1B, 0x40})},
      {"overwrite mode", [](TDisplayTPV& d) { d.SelectOverwriteMode(); }, Bytes({0x1F, 0x01})},
      {"vertical scroll", [](TDisplayTPV& d) { d.SelectVerticalScrollMode(); }, Bytes({0x1F, 0x02})},
      {"horizontal scroll", [](TDisplayTPV& d) { d.SelectHorizontalScrollMode(); }, Bytes({0x1F, 0x03})},
      {"self test", [](TDisplayTPV& d) { d.SelfTest(); }, Bytes({0x1F, 0x40})},
      {"time continuously", [](TDisplayTPV& d) { d.DisplayTimeContinuously(); }, Bytes({0x1F, 0x55})},
      {"cursor to column 3 row 2", [](TDisplayTPV& d) { d.CursorPosition(3, 2); }, Bytes({0x1F, 0x24, 0x03, 0x02})},
      {"time 12:30", [](TDisplayTPV& d) { d.DisplayTime(12, 30); }, Bytes({0x1F, 0x54, 0x0C, 0x1E})},
      {"hour 24 sends nothing", [](TDisplayTPV& d) { d.DisplayTime(24, 0); }, ""},
      {"minute 60 sends nothing", [](TDisplayTPV& d) { d.DisplayTime(9, 60); }, ""},
      {"annunciator 1 5", [](TDisplayTPV& d) { d.TurnAnunciatorONOFF(1, 5); }, Bytes({0x1F, 0x23, 0x31, 0x35})},
      {"annunciator 1 12", [](TDisplayTPV& d) { d.TurnAnunciatorONOFF(1, 12); }, Bytes({0x1F, 0x23, 0x31, 0x31, 0x32})},
      {"annunciator row 2 out of range", [](TDisplayTPV& d) { d.TurnAnunciatorONOFF(2, 0); }, ""},
      {"annunciator column 20 out of range", [](TDisplayTPV& d) { d.TurnAnunciatorONOFF(0, 20); }, ""},
      {"mode A", [](TDisplayTPV& d) { d.SetMode('A'); }, Bytes({0x04, 0x01, 0x4D, 0x41, 0x17})},
      {"character set 10", [](TDisplayTPV& d) { d.SelectCharacterSet('\x10'); }, Bytes({0x04, 0x01, 0x49, 0x10, 0x0F})},
      {"blink with an escape", [](TDisplayTPV& d) { d.Blink("\\05"); }, Bytes({0x1F, 0x45, 0x05})},
      {"print sends the letter in code page 850", [](TDisplayTPV& d) { d.Print("Ñ\\"); }, Bytes({0xA5, 0x5C})},
      {"parameter byte 5C starts an escape", [](TDisplayTPV& d) { d.CursorPosition(0x5C, 0x41); },
       Bytes({0x1F, 0x24, 0x0A})},
      {"raw send", [](TDisplayTPV& d) { d.Send(Bytes({0x00, 0xFF, 0x5C})); }, Bytes({0x00, 0xFF, 0x5C})},
  };
  for (const DisplayCase& c : cases) {
    c.call(display);
    EXPECT_EQ(Hex(terminal.Take()), Hex(c.bytes)) << c.what;
  }

  display.SetSetModeMask("\\1B<MODE>");
  display.SetMode('A');
  EXPECT_EQ(Hex(terminal.Take()), Hex(Bytes({0x1B, 0x41}))) << "a mode mask of its own";
  // With '<' the first tag becomes "<", which together with the "MODE>" after it spells a tag
  // again; that has to stay as text. Then the escape gives the byte 1B and the last tag gives "<".
  display.SetSetModeMask("<MODE>MODE>\\1B<MODE>");
  display.SetMode('<');
  EXPECT_EQ(terminal.Take(), "<MODE>\x1B<") << "every tag is replaced, and a replacement is not searched again";
  EXPECT_FALSE(std::filesystem::exists(folder.str() + "/display.log")) << "nothing failed";
}

TEST(CustomerDisplay, PrintLeavesTheCallersTextAlone) {
  DisplayEnTerminal abierto;
  auto& [folder, terminal, display] = abierto;
  const std::string text = "Año";
  // The ñ takes two bytes in UTF-8 but one, A4, in code page 850.
  display.Print(text);
  EXPECT_EQ(Hex(terminal.Take()), Hex(Bytes({'A', 0xA4, 'o'})));
  EXPECT_EQ(text, "Año");
}

TEST(CustomerDisplay, BackslashHexConversion) {
  // A backslash takes up to two following characters as its digits, whatever they are, and
  // decoding stops at the first that is no digit: \1G gives 01, \G1 gives 00. So \\41 uses up the
  // second backslash and the 4, gives 00, and leaves the 1 as plain text, 31. Either case works,
  // and the colon counts as ten, so \:0 gives A0. What follows a full escape is text: \1FB is 1F
  // and the letter B.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AB", "41 42 "},        {"\\1F\\0A", "1F 0A "}, {"\\1fb", "1F 62 "},  {"\\1b\\40", "1B 40 "},
      {"\\4", "04 "},          {"\\", "00 "},          {"\\G1", "00 "},      {"\\1G", "01 "},
      {"\\:0", "A0 "},         {"\\\\41", "00 31 "},   {"", ""},             {"\\1FB", "1F 42 "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Hex(TDisplayTPV::ASCIITOHEX(in)), out) << in;
  // At most four digits are read, so the 9 is dropped.
  EXPECT_EQ(TDisplayTPV::HexToInt("1F2A9"), 0x1F2A);
  EXPECT_EQ(TDisplayTPV::HexToInt("zz"), 0);
}

TEST(CustomerDisplay, SendingBeforeThePortIsOpenLogsOneLine) {
  DataFolder folder;
  TDisplayTPV display;
  // InitPort() was not called, so there is no open descriptor; the 9 at the end of the logged line
  // is EBADF on Linux.
  display.Clear();
  const std::vector<std::string> lines = DisplayLog(folder);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d \| .*)"))) << lines[0];
  EXPECT_TRUE(EndsWith(lines[0], " | Error, el puerto no está abierto | 9")) << lines[0];
}

TEST(CustomerDisplay, OpenAndConfigureFailuresAreLogged) {
  DataFolder folder;
  TDisplayTPV display;
  display.InitPort();  // no port named
  display.Port = folder.str() + "/no-such-port";
  display.InitPort();
  display.Clear();
  std::vector<std::string> lines = DisplayLog(folder);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(EndsWith(lines[0], " | Error abriendo puerto")) << lines[0];
  EXPECT_TRUE(EndsWith(lines[1], " | Error abriendo puerto")) << lines[1];
  EXPECT_TRUE(EndsWith(lines[2], " | Error, el puerto no está abierto | 9")) << lines[2];

  // A device that is no terminal opens but cannot be configured; a write to it that fails is
  // logged with the error of the write itself (ENOSPC for /dev/full).
  display.Port = "/dev/full";
  display.InitPort();
  display.Clear();
  lines = DisplayLog(folder);
  // The count is cumulative, as the log is appended to. The last line carries 28 and not 9: the
  // port stays open after the failed configuration, so Clear() does reach the write.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(EndsWith(lines[3], " | Error configurando puerto")) << lines[3];
  EXPECT_TRUE(EndsWith(lines[4], " | Error enviando datos al puerto | 28")) << lines[4];
}

// The iterator's own descriptor is counted as well. It adds the same one to each result, so only
// the difference between two calls means something.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(CustomerDisplay, OpeningThePortAgainClosesTheFirstOne) {
  DisplayEnTerminal abierto;
  auto& [folder, terminal, display] = abierto;
  // Taken with the port already open: each further InitPort() has to give back one descriptor for
  // the one it takes.
  const int open = OpenDescriptors();
  display.InitPort();
  display.InitPort();
  EXPECT_EQ(OpenDescriptors(), open);
  display.Clear();
  EXPECT_EQ(Hex(terminal.Take()), "0C ");
  EXPECT_FALSE(std::filesystem::exists(folder.str() + "/display.log"));
}

// The port is opened without waiting for the line's carrier; once set up, writes wait again.
TEST(CustomerDisplay, ThePortIsLeftInBlockingModeAfterItsOpen) {
  DisplayEnTerminal abierto;
  auto& [folder, terminal, display] = abierto;
  ASSERT_TRUE(display.PortOpen());
  // The display's descriptor, found by the terminal it names.
  int puerto = -1;
  // The fixture's own slave shows the same link target. It was opened before the display's, so the
  // highest matching number is taken as the display's.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec).string() == terminal.name())
      puerto = std::max(puerto, std::stoi(e.path().filename().string()));
  }
  ASSERT_GE(puerto, 0);
  const int flags = ::fcntl(puerto, F_GETFL);
  ASSERT_GE(flags, 0);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(puerto, &tio), 0);
  EXPECT_NE(tio.c_cflag & CLOCAL, 0u) << "the modem lines are ignored";
  display.Clear();
  EXPECT_EQ(Hex(terminal.Take()), "0C ");
}

TEST(CustomerDisplay, TheLogKeepsOnlyItsNewestLinesWithinTheCap) {
  DataFolder folder;
  std::string old;
  // Overshoots the cap by at least 1000 bytes, so the next logged line forces the cut.
  for (int i = 0; old.size() < TDisplayTPV::kMaxLogBytes + 1000; ++i)
    old += "01/01/2024 00:00:00 | antigua " + std::to_string(i) + "\r\n";
  report_fixtures::WriteText(folder.str() + "/display.log", old);
  std::ifstream reader(folder.str() + "/display.log", std::ios::binary);  // open while the log is cut
  TDisplayTPV display;
  display.Clear();
  std::ostringstream seen;
  // The reader opened the old file before the cut. Replacing the file leaves that open one whole,
  // while truncating or rewriting it in place would show here as a different text.
  seen << reader.rdbuf();
  EXPECT_TRUE(seen.str() == old) << "a reader of the log sees the old one whole: the new one replaces it";
  EXPECT_FALSE(std::filesystem::exists(folder.str() + "/display.log.tmp"));
  const std::string text = LeerFichero(folder.str() + "/display.log");
  EXPECT_LE(text.size(), TDisplayTPV::kMaxLogBytes);
  EXPECT_TRUE(EndsWith(text, "Error, el puerto no está abierto | 9\r\n"));
  EXPECT_EQ(text.find("| antigua 0\r\n"), std::string::npos) << "the oldest lines go first";
}

TEST(CustomerDisplay, CommandFileReplacesSomeCommands) {
  DataFolder folder;
  // Written before the display exists, so the file is there whenever the display reads it. A key
  // that is present but empty replaces the default with nothing; an absent key leaves the default,
  // as CursorPosition shows below.
  report_fixtures::WriteText(folder.str() + "/DEC.ini",
                             "[Commands]\r\nClear=\\0C\\0B\r\nBlink=\r\nInitialize=\\1b\\40\r\nSelfTest=\r\n");
  PoleDisplayTerminal terminal;
  TDisplayTPV display;
  display.Port = terminal.name();
  display.InitPort();
  display.Clear();
  EXPECT_EQ(Hex(terminal.Take()), "0C 0B ");
  display.Blink("X");
  EXPECT_EQ(Hex(terminal.Take()), "58 ") << "an empty Blink sends only the caller's text";
  display.Initialize();
  EXPECT_EQ(Hex(terminal.Take()), "1B 40 ");
  display.SelfTest();
  EXPECT_EQ(terminal.Take(), "") << "an empty command writes nothing";
  display.CursorPosition(3, 2);
  EXPECT_EQ(Hex(terminal.Take()), "1F 24 03 02 ") << "keys not in the file keep their defaults";
  EXPECT_FALSE(std::filesystem::exists(folder.str() + "/display.log"));
}

TEST(CustomerDisplay, WithoutCommandFileTheDefaultsHoldAndNoFileIsMade) {
  DataFolder folder;
  TDisplayTPV display;
  TESCCommands defaults;
  for (int c = 1; c <= TESCCommands::kCount; ++c) EXPECT_EQ(display.Commands().Text(c), defaults.Text(c));
  EXPECT_EQ(defaults.Text(TESCCommands::CursorPosition), "\\1F\\24");
  EXPECT_EQ(defaults.Text(TESCCommands::CursorBottom), "\\1FB");
  EXPECT_FALSE(std::filesystem::exists(folder.str() + "/DEC.ini"));
}

TEST(EscCommands, WithoutIniFileReadingAndWritingDoNothing) {
  TESCCommands table;
  table.SetText(TESCCommands::Clear, "\\0D");
  // With no IniFile set, neither call may fail or touch the table; the changed Clear text shows
  // that reading does not put the defaults back.
  table.ReadIniFile();
  table.WriteIniFile();
  EXPECT_EQ(table.Text(TESCCommands::Clear), "\\0D");
}

TEST(EscCommands, WritingListsTheKeysInFileOrder) {
  DataFolder folder;
  const std::string path = folder.str() + "/DEC.ini";
  IniFile ini(path);
  TESCCommands table;
  table.SetIniFile(&ini);
  table.SetText(TESCCommands::Clear, "\\0C\\0B");
  table.WriteIniFile();

  // A second IniFile on the same path shows that WriteIniFile() reached the disk while the first
  // object is still alive.
  IniFile again(path);
  const std::vector<std::string> keys = again.ReadSection("Commands");
  ASSERT_EQ(keys.size(), 19u);
  // The indexes pin the order, with horizontal scroll before vertical, so a reordered key list
  // fails here even though its values would still load by name.
  EXPECT_EQ(keys[0], "CursorRight");
  EXPECT_EQ(keys[14], "SelectHorizontalScrollMode");
  EXPECT_EQ(keys[15], "SelectVerticalScrollMode");
  EXPECT_EQ(keys[18], "DisplayTimeContinuously");
  EXPECT_EQ(again.ReadString("Commands", "Clear", ""), "\\0C\\0B");
  EXPECT_EQ(again.ReadString("Commands", "CursorPosition", ""), "\\1F\\24");

  TESCCommands reread;
  reread.SetIniFile(&again);
  reread.ReadIniFile();
  EXPECT_EQ(reread.Text(TESCCommands::Clear), "\\0C\\0B");
}

}  // namespace
