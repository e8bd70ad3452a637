// The version block of a program: its fixed numbers (file and product version, flags, type,
// date), its translations and its named strings (CompanyName, ProductName, ProductVersion ...).
// Our own programs carry theirs as build-time constants; the till program's is the text file
// beside it, one "Key=Value" line per string (ProductName, FileDescription, ProductVersion ...).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/date_time.h"

// The fixed numbers of a version block, in the layout every version block has.
struct TFixedFileInfo {
  uint32_t Signature = 0;
  uint32_t StrucVersion = 0;
  uint32_t FileVersionMS = 0;  // major << 16 | minor
  uint32_t FileVersionLS = 0;  // release << 16 | build
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
  uint32_t FileFlagsMask = 0;
  uint32_t FileFlags = 0;  // bit 0 debug, 1 pre-release, 2 patched, 3 private, 5 special build
  uint32_t FileOS = 0;
  uint32_t FileType = 0;  // 1 program, 2 library
  uint32_t FileSubtype = 0;
  uint32_t FileDateMS = 0;  // a file time: 100-ns steps since 1/1/1601
  uint32_t FileDateLS = 0;
};

// A whole version block: the fixed numbers, the translations (language in the low 16 bits, code
// page in the high 16 bits) and, for each translation, its named strings.
struct TVersionBlock {
  TFixedFileInfo Fixed;
  std::vector<uint32_t> Translations;
  std::vector<std::vector<std::pair<std::string, std::string>>> Strings;  // one list per translation
};

// The version blocks our programs are built with. ProductName begins with "KSRV", the product
// code that names the service's ini and log files.
TVersionBlock ServiceVersionBlock();
TVersionBlock ConsoleVersionBlock();

class TAppVersionInfo;

// Something that shows version data and wants to hear when it changes.
class TAppVersionInfoDisplay {
 public:
  virtual ~TAppVersionInfoDisplay() = default;
  virtual void VersionInfoChanged(TAppVersionInfo& sender) = 0;
};

class TAppVersionInfo {
 public:
  // Messages exchanged with attached displays.
  static constexpr uint32_t kMsgChanged = 0xF000;
  static constexpr uint32_t kMsgAttach = 0xF001;
  static constexpr uint32_t kMsgDetach = 0xF002;

  TAppVersionInfo();
  virtual ~TAppVersionInfo();
  TAppVersionInfo(const TAppVersionInfo&) = delete;
  TAppVersionInfo& operator=(const TAppVersionInfo&) = delete;

  // The block of the running program (the service's unless its entry point sets another).
  // REQUIRES: called at start-up, before any reader reads its own program.
  static void SetOwnVersionBlock(TVersionBlock block);

  bool Enabled() const { return enabled_; }
  // Reading happens when enabled (or when the file name changes while enabled); disabling
  // clears the data. Unchanged values do nothing. Throws std::system_error when the file
  // exists but cannot be read.
  virtual void SetEnabled(bool value);
  const std::string& FileName() const { return fileName_; }
  // Stored trimmed; empty means the running program.
  virtual void SetFileName(const std::string& fileName);

  // Which translation the strings come from; -1 without data.
  int LanguageCharsetIndex = -1;
  bool HasVersionInfo() const { return hasVersionInfo_; }
  std::function<void(TAppVersionInfo&)> OnChange;

  virtual void ClearVersionInfoData();
  virtual void FreeVersionInfoMemory();
  virtual void ReadVersionInfoFromFile();

  // The value at a sub-block path of the version data ("\StringFileInfo\000004B0\ProductName"),
  // names matched without regard to case.
  bool QueryValue(const std::string& subBlock, std::string& value) const;
  // A named string of the current translation; empty while disabled, without data or missing.
  std::string QueryStringValue(const std::string& name) const;

  std::string GetComments() const { return QueryStringValue("Comments"); }
  std::string GetCompanyName() const { return QueryStringValue("CompanyName"); }
  std::string GetFileDescription() const { return QueryStringValue("FileDescription"); }
  std::string GetFileVersion() const { return QueryStringValue("FileVersion"); }
  std::string GetInternalName() const { return QueryStringValue("InternalName"); }
  std::string GetLegalCopyright() const { return QueryStringValue("LegalCopyright"); }
  std::string GetLegalTrademarks() const { return QueryStringValue("LegalTrademarks"); }
  std::string GetOriginalFileName() const { return QueryStringValue("OriginalFileName"); }
  std::string GetProductName() const { return QueryStringValue("ProductName"); }
  std::string GetProductVersion() const { return QueryStringValue("ProductVersion"); }

  // The fixed numbers as stored, whatever Enabled says; all 0 without data.
  uint32_t GetFileVersionMajor() const { return fixed_.FileVersionMS >> 16; }
  uint32_t GetFileVersionMinor() const { return fixed_.FileVersionMS & 0xFFFF; }
  uint32_t GetFileVersionRelease() const { return fixed_.FileVersionLS >> 16; }
  uint32_t GetFileVersionBuild() const { return fixed_.FileVersionLS & 0xFFFF; }
  uint32_t GetProductVersionMajor() const { return fixed_.ProductVersionMS >> 16; }
  uint32_t GetProductVersionMinor() const { return fixed_.ProductVersionMS & 0xFFFF; }
  uint32_t GetProductVersionRelease() const { return fixed_.ProductVersionLS >> 16; }
  uint32_t GetProductVersionBuild() const { return fixed_.ProductVersionLS & 0xFFFF; }
  bool GetIsDebugBuild() const { return fixed_.FileFlags & 0x01; }
  bool GetIsPreRelease() const { return fixed_.FileFlags & 0x02; }
  bool GetIsPatched() const { return fixed_.FileFlags & 0x04; }
  bool GetIsPrivateBuild() const { return fixed_.FileFlags & 0x08; }
  bool GetIsSpecialBuild() const { return fixed_.FileFlags & 0x20; }
  bool GetIsDll() const { return fixed_.FileType & 0x02; }
  // Most significant double word in the low half, least significant in the high half.
  uint64_t GetRawFileVersion() const {
    return fixed_.FileVersionMS | static_cast<uint64_t>(fixed_.FileVersionLS) << 32;
  }
  uint64_t GetRawProductVersion() const {
    return fixed_.ProductVersionMS | static_cast<uint64_t>(fixed_.ProductVersionLS) << 32;
  }
  uint64_t GetRawFileDate() const { return fixed_.FileDateLS | static_cast<uint64_t>(fixed_.FileDateMS) << 32; }
  // The file date as a moment, without time-zone conversion. Throws std::system_error for a
  // date the calendar cannot hold.
  TDateTime GetFileDate() const;

  // The translations as "LLLLCCCC" texts (language, code page) with their values.
  const std::vector<std::pair<std::string, uint32_t>>& Translations() const { return translations_; }

  // Product name, version, copyright, trademarks, company, description and comments, each on
  // its own piece of text when not empty.
  virtual std::string GetAboutBoxString() const;
  // Shows GetAboutBoxString as an information message.
  virtual void ShowAboutBox() const;

  // The running program's file.
  static std::string GetCurrentModuleFileName();
  // The name of a language identifier (0x0C0A: "Spanish (Spain)"); empty when unknown.
  static std::string TranslateVersionLanguageName(uint16_t language);

  // Sends kMsgChanged to every attached display in order, then OnChange.
  virtual void DoChanged();
  // kMsgAttach adds the display (once), kMsgDetach removes it; other messages are ignored.
  void Dispatch(uint32_t message, TAppVersionInfoDisplay* display);

 private:
  std::string fileName_;
  bool enabled_ = false;
  bool hasVersionInfo_ = false;
  std::vector<std::pair<std::string, std::string>> data_;  // sub-block path (upper case) and value
  std::vector<TAppVersionInfoDisplay*> displays_;
  std::vector<std::pair<std::string, uint32_t>> translations_;
  TFixedFileInfo fixed_;
};
