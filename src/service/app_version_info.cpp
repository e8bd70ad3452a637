/*
 * Builds the version blocks of the service and the console from named strings, and reads the block
 * of a given file into an object that answers queries about it. A read takes the running program's
 * block from a mutex-guarded copy in memory and any other file's from its "Key=Value" text. Either
 * way the strings are flattened into a list keyed by upper-case path, which the named getters
 * search through the current translation. Enabling the object or changing its file name drives the
 * read, and attached displays and the callback are told afterwards.
 */
#include "service/app_version_info.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "foundation/version.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace fs = std::filesystem;

// Release builds may set these from the build system.
#ifndef MESAVANT_PRODUCT_VERSION
#define MESAVANT_PRODUCT_VERSION "1.0.0.0"
#endif
#ifndef MESAVANT_MAKER_TELEFONO
#define MESAVANT_MAKER_TELEFONO ""
#endif
#ifndef MESAVANT_MAKER_WWW
// The maker's web site, whose host also serves the device application's package.
#define MESAVANT_MAKER_WWW "https://www.pelkor.com"
#endif

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kNeutralUnicode = 0x04B00000;     // language 0, code page 1200
constexpr uint32_t kSpanishUnicode = 0x04B00C0A;     // Spanish (Spain), code page 1200
constexpr size_t kMaxTextBlockBytes = 1024 * 1024;   // a version text is a few lines

// Works byte by byte. The cast is needed because toupper is undefined for the negative values a
// plain char may hold.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Blanks, tabs and line ends around a value go.
std::string TrimVersion(const std::string& s) { return std::string(text::Trim(s, text::Blanks::Whitespace)); }

// Language first, then code page, the reverse of their order in the number: 0x04B00C0A gives
// "0C0A04B0".
std::string TranslationText(uint32_t t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.4X%.4X", t & 0xFFFF, t >> 16);
  return buf;
}

// "9.0.6.0" as the two double words of a fixed version; missing or bad parts read 0.
std::pair<uint32_t, uint32_t> PackVersion(const std::string& dotted) {
  // Dereferenced unchecked, so the lenient reading has to yield a value for whatever text comes
  // in, the empty one included.
  const TVersion v = *TVersion::Parse(dotted, TVersion::Reading::Lenient);
  // Each part keeps its low 16 bits, as a fixed version holds them.
  const auto low = [](int32_t part) { return static_cast<uint32_t>(part) & 0xFFFF; };
  return {low(v.Major) << 16 | low(v.Minor), low(v.Release) << 16 | low(v.Build)};
}

// The first match wins when a name is repeated. The pointer refers into `strings` and holds only
// while that list is neither changed nor moved.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& strings, const std::string& name) {
  for (const auto& [k, v] : strings)
    if (Upper(k) == Upper(name)) return &v;
  return nullptr;
}

// Fixed numbers for a block whose versions are given as dotted strings.
TVersionBlock BlockFromStrings(uint32_t translation, std::vector<std::pair<std::string, std::string>> strings,
                               uint32_t fileType) {
  TVersionBlock b;
  b.Fixed.Signature = kFixedSignature;
  b.Fixed.StrucVersion = 0x00010000;
  const std::string* product = Find(strings, "ProductVersion");
  const std::string* file = Find(strings, "FileVersion");
  std::tie(b.Fixed.ProductVersionMS, b.Fixed.ProductVersionLS) = PackVersion(product ? *product : "");
  // Without a FileVersion the product version stands in for it; with neither, the numbers come
  // from an empty text.
  std::tie(b.Fixed.FileVersionMS, b.Fixed.FileVersionLS) = PackVersion(file ? *file : product ? *product : "");
  b.Fixed.FileFlagsMask = 0x3F;
  b.Fixed.FileType = fileType;
  // 0 means no translation; ReadVersionInfoFromFile then files the strings under the neutral one.
  if (translation) b.Translations.push_back(translation);
  // Moved last, since `product` and `file` point into this list until here.
  b.Strings.push_back(std::move(strings));
  return b;
}

// Guards the block OwnBlock returns by reference; both callers hold it for as long as they use
// that reference.
std::mutex ownMutex;
TVersionBlock& OwnBlock() {
  static TVersionBlock block = ServiceVersionBlock();
  return block;
}

// A text version block: "Key=Value" lines; blank lines and lines without "=" are skipped.
// Empty optional when the file is not such a text (a program, a binary, no key at all).
std::optional<TVersionBlock> ReadTextBlock(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw std::system_error(ec, "Cannot read " + file.string());
  // Checked before anything is loaded, so a large program is turned away without being read into
  // memory.
  if (size > kMaxTextBlockBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  // A failed open is not bound to set errno, so EIO stands in when it is 0.
  if (!in) throw std::system_error(errno ? errno : EIO, std::generic_category(), "Cannot read " + file.string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content.find('\0') != std::string::npos) return std::nullopt;
  // Left in place, the UTF-8 mark would become part of the first key and that name would never be
  // found.
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
  std::vector<std::pair<std::string, std::string>> strings;
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first "=" separates, so "WWW=a=b" gives the key "WWW" and the value "a=b".
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = TrimVersion(line.substr(0, eq));
    if (key.empty()) continue;
    // The file is opened as binary, so the trim is also what removes the carriage return of a CRLF
    // line.
    strings.emplace_back(key, TrimVersion(line.substr(eq + 1)));
  }
  if (strings.empty()) return std::nullopt;
  // A text block has no translation table.
  return BlockFromStrings(0, std::move(strings), 1);
}

// Compares the files themselves and not their paths, so a link to the program counts as the
// program. A failed comparison answers false, and the file is then read as text.
bool IsRunningProgram(const fs::path& file) {
  std::error_code ec;
  return fs::equivalent(file, "/proc/self/exe", ec) && !ec;
}

}  // namespace

TVersionBlock ServiceVersionBlock() {
  TVersionBlock b = BlockFromStrings(kSpanishUnicode,
                                     {{"CompanyName", "Pelkor"},
                                      {"FileDescription", "Mesavant Server - Telecomandas para Cartova"},
                                      {"FileVersion", MESAVANT_PRODUCT_VERSION},
                                      {"InternalName", "MesavantServerSvc"},
                                      {"LegalCopyright", "Copyright © Pelkor"},
                                      {"OriginalFileName", "MesavantServerSvc"},
                                      {"ProductName", "KSRV Mesavant Server"},
                                      {"ProductVersion", MESAVANT_PRODUCT_VERSION},
                                      // The oldest working-database schema this service works with.
                                      {"DBMinVersion", "9.0.6.0"}},
                                     1);
#ifndef NDEBUG
  // GetIsDebugBuild reads this bit; it is set only in builds without NDEBUG.
  b.Fixed.FileFlags |= 0x01;
#endif
  return b;
}

// Unlike the service's block it carries Telefono and WWW but no DBMinVersion, so asking it for
// that name gives an empty string.
TVersionBlock ConsoleVersionBlock() {
  TVersionBlock b = BlockFromStrings(kSpanishUnicode,
                                     {{"CompanyName", "Pelkor"},
                                      {"FileDescription", "Mesavant Server - Consola"},
                                      {"FileVersion", MESAVANT_PRODUCT_VERSION},
                                      {"InternalName", "MesavantServerGUI"},
                                      {"LegalCopyright", "Copyright © Pelkor"},
                                      {"OriginalFileName", "MesavantServerGUI"},
                                      {"ProductName", "KSRV Mesavant Server GUI"},
                                      {"ProductVersion", MESAVANT_PRODUCT_VERSION},
                                      {"Telefono", MESAVANT_MAKER_TELEFONO},
                                      {"WWW", MESAVANT_MAKER_WWW}},
                                     1);
#ifndef NDEBUG
  b.Fixed.FileFlags |= 0x01;
#endif
  return b;
}

// Objects that have already read keep their own copy: they are neither refreshed nor notified by
// this.
void TAppVersionInfo::SetOwnVersionBlock(TVersionBlock block) {
  std::lock_guard lock(ownMutex);
  OwnBlock() = std::move(block);
}

TAppVersionInfo::TAppVersionInfo() = default;

TAppVersionInfo::~TAppVersionInfo() {
  displays_.clear();
  FreeVersionInfoMemory();
}

void TAppVersionInfo::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (value) {
    ReadVersionInfoFromFile();
  } else {
    ClearVersionInfoData();
  }
  DoChanged();
}

// The name is not compared with the previous one, so giving the same name again rereads the file
// while enabled. Listeners are told even while disabled.
void TAppVersionInfo::SetFileName(const std::string& fileName) {
  fileName_ = TrimVersion(fileName);
  if (enabled_) ReadVersionInfoFromFile();
  DoChanged();
}

// Leaves data_ as it is; hasVersionInfo_ and the index of -1 are what make QueryStringValue answer
// empty from here on.
void TAppVersionInfo::ClearVersionInfoData() {
  hasVersionInfo_ = false;
  LanguageCharsetIndex = -1;
  translations_.clear();
  fixed_ = TFixedFileInfo{};
}

void TAppVersionInfo::FreeVersionInfoMemory() { data_.clear(); }

void TAppVersionInfo::ReadVersionInfoFromFile() {
  fs::path file = fileName_.empty() ? fs::path(GetCurrentModuleFileName()) : fs::path(fileName_);
  hasVersionInfo_ = false;
  // Cleared before the checks below, so that each early return, or a throw from ReadTextBlock,
  // leaves the object without version info instead of with the previous file's.
  ClearVersionInfoData();
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec)) return;

  TVersionBlock block;
  // The running program is a binary that ReadTextBlock could not use, so its block comes from
  // memory, copied under the lock.
  if (IsRunningProgram(file)) {
    std::lock_guard lock(ownMutex);
    block = OwnBlock();
  } else {
    auto text = ReadTextBlock(file);
    if (!text) return;  // another program, or a file without a version block
    block = std::move(*text);
  }

  // QueryValue takes the first match, so strings left from an earlier read would hide the new
  // ones.
  FreeVersionInfoMemory();
  fixed_ = block.Fixed;
  // Strings are reached only through a translation, so a text block needs one: its ProductName
  // ends up under "\STRINGFILEINFO\000004B0\PRODUCTNAME".
  if (block.Translations.empty()) block.Translations.push_back(kNeutralUnicode);
  for (size_t i = 0; i < block.Translations.size(); ++i) {
    const std::string tr = TranslationText(block.Translations[i]);
    translations_.emplace_back(tr, block.Translations[i]);
    // A translation beyond the last string list is still listed, just without strings.
    if (i < block.Strings.size())
      for (const auto& [name, value] : block.Strings[i])
        data_.emplace_back(Upper("\\StringFileInfo\\" + tr + "\\" + name), value);
  }
  LanguageCharsetIndex = 0;
  hasVersionInfo_ = true;
}

// `value` is left untouched when nothing matches.
bool TAppVersionInfo::QueryValue(const std::string& subBlock, std::string& value) const {
  const std::string key = Upper(subBlock);
  for (const auto& [k, v] : data_)
    if (k == key) {
      value = v;
      return true;
    }
  return false;
}

std::string TAppVersionInfo::QueryStringValue(const std::string& name) const {
  if (!enabled_ || !hasVersionInfo_) return {};
  // LanguageCharsetIndex is a public field that callers may set, so it is checked against the list
  // before it is used.
  if (LanguageCharsetIndex < 0 || static_cast<size_t>(LanguageCharsetIndex) >= translations_.size()) return {};
  std::string value;
  if (!QueryValue("\\StringFileInfo\\" + translations_[LanguageCharsetIndex].first + "\\" + name, value)) return {};
  return value;
}

TDateTime TAppVersionInfo::GetFileDate() const {
  const uint64_t ft = GetRawFileDate();
  // File times past this do not convert to a calendar date.
  if (ft > 0x7FFFFFFFFFFFFFFFull) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "Invalid file date");
  constexpr double kTicksPerDay = 864000000000.0;
  constexpr double kDaysFrom1601To1899 = 109205.0;  // 1/1/1601 to 30/12/1899
  // Ticks become days, then the origin moves from 1601 to 1899: 109206 days' worth of ticks gives
  // 1.0, which is 31/12/1899. Blocks made by BlockFromStrings leave the date at 0, which gives
  // -109205.
  return TDateTime(static_cast<double>(ft) / kTicksPerDay - kDaysFrom1601To1899);
}

std::string TAppVersionInfo::GetAboutBoxString() const {
  std::string s;
  const auto add = [&s](const std::string& prefix, const std::string& value) {
    if (!value.empty()) s += prefix + value;
  };
  add("", GetProductName());
  add("\nVersion: ", GetFileVersion());
  add("\n\n", GetLegalCopyright());
  add(", ", GetLegalTrademarks());
  add("\n\n", GetCompanyName());
  add("\n\n", GetFileDescription());
  add("\n", GetComments());
  return s;
}

void TAppVersionInfo::ShowAboutBox() const {
  Notifier::Current().Message(Notifier::Kind::Information, "Information", GetAboutBoxString());
}

std::string TAppVersionInfo::GetCurrentModuleFileName() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  // On failure the empty path makes ReadVersionInfoFromFile return without data.
  return ec ? std::string() : p.string();
}

std::string TAppVersionInfo::TranslateVersionLanguageName(uint16_t language) {
  static const std::pair<uint16_t, const char*> kNames[] = {
      {0x0000, "Language Neutral"},       {0x0403, "Catalan"},
      {0x0407, "German (Germany)"},       {0x0409, "English (United States)"},
      {0x040A, "Spanish (Spain, Traditional Sort)"},
      {0x040C, "French (France)"},        {0x0410, "Italian (Italy)"},
      {0x042D, "Basque"},                 {0x0456, "Galician"},
      {0x0809, "English (United Kingdom)"}, {0x080A, "Spanish (Mexico)"},
      {0x0816, "Portuguese (Portugal)"},  {0x0C0A, "Spanish (Spain)"},
  };
  // The whole identifier has to match; a primary language alone, such as 0x000A, gives an empty
  // name.
  for (const auto& [id, name] : kNames)
    if (id == language) return name;
  return {};
}

void TAppVersionInfo::DoChanged() {
  // Goes over a copy of the list, so a display may attach or detach from within its own
  // notification. One detached during the round is still called if its turn has not come, so it
  // must stay alive until the round ends.
  for (TAppVersionInfoDisplay* d : std::vector<TAppVersionInfoDisplay*>(displays_)) d->VersionInfoChanged(*this);
  if (OnChange) OnChange(*this);
}

// The pointers are not owned: a display has to detach before it is destroyed, or the next
// DoChanged calls a dead object.
void TAppVersionInfo::Dispatch(uint32_t message, TAppVersionInfoDisplay* display) {
  if (message == kMsgAttach) {
    if (display && std::find(displays_.begin(), displays_.end(), display) == displays_.end())
      displays_.push_back(display);
  } else if (message == kMsgDetach) {
    const auto it = std::find(displays_.begin(), displays_.end(), display);
    if (it != displays_.end()) displays_.erase(it);
  }
}
