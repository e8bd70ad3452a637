/*
 * Checks how version data is loaded and read back. A test names a file, often one it has just
 * written as Key=Value text, and enabling the object loads it; version numbers, translations and
 * string lookups then answer from what was loaded. Without a file name the data comes from a
 * version block shared by the whole process, which some tests replace. The last tests cover the
 * about text and the notices sent to attached displays.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "service/app_version_info.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"

using testing_support::TempFolder;

namespace {

class AppVersionInfoTest : public ::testing::Test {
 protected:
  // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, so the file is
  // flushed and closed before its path is returned.
  std::string Write(const std::string& name, const std::string& content) {
    const auto p = tmp.path() / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // The block is static, so without this a later test in the same process could read the Servidor
  // and Server strings set below.
  void TearDown() override { TAppVersionInfo::SetOwnVersionBlock(ServiceVersionBlock()); }
  TempFolder tmp;
};

TEST_F(AppVersionInfoTest, TillProgramTextBlockIsRead) {
  const std::string file =
      Write("Brisomel.exe", "ProductName=Cartova TPV\r\nFileDescription=Cartova\r\nProductVersion=9.0.4.1\r\n\r\n");
  TAppVersionInfo info;
  info.SetEnabled(false);
  info.SetFileName("  " + file + " ");
  EXPECT_EQ(info.FileName(), file) << "stored trimmed";
  EXPECT_FALSE(info.HasVersionInfo()) << "nothing is read while disabled";
  info.SetEnabled(true);
  ASSERT_TRUE(info.HasVersionInfo());
  EXPECT_EQ(info.GetProductName(), "Cartova TPV");
  EXPECT_EQ(info.GetFileDescription(), "Cartova");
  EXPECT_EQ(info.GetProductVersion(), "9.0.4.1");
  EXPECT_EQ(info.GetProductVersionMajor(), 9u);
  EXPECT_EQ(info.GetProductVersionMinor(), 0u);
  EXPECT_EQ(info.GetProductVersionRelease(), 4u);
  EXPECT_EQ(info.GetProductVersionBuild(), 1u);
  EXPECT_EQ(info.GetFileVersionRelease(), 4u) << "without FileVersion the product version stands for it";
  EXPECT_EQ(info.GetCompanyName(), "");
  // No translation table: one neutral translation, and the strings live under it.
  ASSERT_EQ(info.Translations().size(), 1u);
  EXPECT_EQ(info.Translations()[0].first, "000004B0");
  EXPECT_EQ(info.LanguageCharsetIndex, 0);
  std::string v;
  EXPECT_TRUE(info.QueryValue("\\StringFileInfo\\000004B0\\ProductName", v));
  EXPECT_EQ(v, "Cartova TPV");
  EXPECT_EQ(info.QueryStringValue("productname"), "Cartova TPV") << "names match without regard to case";
}

// 70000 is 0x11170, whose low 16 bits are 4464, and -1 gives 65535. In 3rc1.x.7 the part x reads 0
// but keeps its place, so the 7 is still the release.
TEST_F(AppVersionInfoTest, DottedVersionsGiveTheLow16BitsOfEachPartAndZeroForWhatIsNotANumber) {
  struct Case {
    const char* dotted;
    uint32_t major, minor, release, build;
  } cases[] = {
      {"9.0.6.0", 9, 0, 6, 0},
      {" 9 . 1 ", 9, 1, 0, 0},           // blanks around parts, missing parts read 0
      {"3rc1.x.7", 3, 0, 7, 0},          // a part counts as far as it is digits
      {"70000.2.3.4", 70000 & 0xFFFF, 2, 3, 4},
      {"-1.2", 0xFFFF, 2, 0, 0},
      {"1.2.3.4.5", 1, 2, 3, 4},         // a fifth part is left out
      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string file = Write("Brisomel.exe", std::string("ProductName=Cartova\nProductVersion=") + c.dotted + "\n");
    TAppVersionInfo info;
    info.SetFileName(file);
    info.SetEnabled(true);
    EXPECT_EQ(info.GetProductVersionMajor(), c.major) << c.dotted;
    EXPECT_EQ(info.GetProductVersionMinor(), c.minor) << c.dotted;
    EXPECT_EQ(info.GetProductVersionRelease(), c.release) << c.dotted;
    EXPECT_EQ(info.GetProductVersionBuild(), c.build) << c.dotted;
  }
}

TEST_F(AppVersionInfoTest, DisablingEmptiesStringsAndNumbers) {
  TAppVersionInfo info;
  info.SetFileName(Write("till", "ProductName=X\nProductVersion=1.2.3.4\n"));
  info.SetEnabled(true);
  ASSERT_EQ(info.GetProductName(), "X");
  info.SetEnabled(false);
  EXPECT_EQ(info.QueryStringValue("ProductName"), "");
  EXPECT_EQ(info.GetProductVersionMajor(), 0u);
  // -1 means no translation is chosen; loading sets it to 0, the first one.
  EXPECT_EQ(info.LanguageCharsetIndex, -1);
  EXPECT_FALSE(info.HasVersionInfo());
}

TEST_F(AppVersionInfoTest, FilesWithoutAVersionBlockGiveNoData) {
  // The escape \x7f is split from ELF because E is a hex digit and would be taken into it. The
  // length 7 keeps the three zero bytes, where a plain C string would end at the first.
  const std::string cases[] = {
      (tmp.path() / "missing.exe").string(),
      Write("binary", std::string("\x7f" "ELF\0\0\0", 7)),
      Write("empty", ""),
      Write("prose", "just some words\nwithout keys\n"),
      "/bin/sh",
  };
  for (const auto& f : cases) {
    TAppVersionInfo info;
    info.SetFileName(f);
    info.SetEnabled(true);
    EXPECT_FALSE(info.HasVersionInfo()) << f;
    EXPECT_EQ(info.GetProductName(), "") << f;
    EXPECT_EQ(info.GetFileVersionMajor(), 0u) << f;
  }
}

TEST_F(AppVersionInfoTest, OwnProgramCarriesTheBuildConstants) {
  TAppVersionInfo info;
  info.SetEnabled(true);  // no file name: the running program
  ASSERT_TRUE(info.HasVersionInfo());
  EXPECT_EQ(info.GetProductName().substr(0, 4), "KSRV");
  EXPECT_FALSE(info.GetCompanyName().empty());
  EXPECT_FALSE(info.GetLegalCopyright().empty());
  EXPECT_EQ(info.GetFileDescription(), "Mesavant Server - Telecomandas para Cartova");
  EXPECT_EQ(info.QueryStringValue("DBMinVersion"), "9.0.6.0");
  EXPECT_FALSE(info.GetIsDll());
  const std::string pv = info.GetProductVersion();
  // Compares the number with the text before the first dot, which works while that part is plain
  // digits, has no leading zero and is below 65536.
  EXPECT_EQ(std::to_string(info.GetProductVersionMajor()), pv.substr(0, pv.find('.')));

  TAppVersionInfo::SetOwnVersionBlock(ConsoleVersionBlock());
  TAppVersionInfo console;
  console.SetEnabled(true);
  EXPECT_EQ(console.GetProductName().substr(0, 4), "KSRV");
  std::string tel;
  EXPECT_TRUE(console.QueryValue("\\StringFileInfo\\" + console.Translations()[0].first + "\\Telefono", tel));
}

// Translations and Strings run in parallel: index 0 selects Servidor, index 1 Server. A packed
// translation has the language in its low word and the character set in its high word, while the
// key puts the language first, so 0x04E40C0A becomes 0C0A04E4.
TEST_F(AppVersionInfoTest, StringsComeFromTheChosenTranslation) {
  TVersionBlock b;
  b.Translations = {0x04E40C0A, 0x04B00409};
  b.Strings = {{{"ProductName", "Servidor"}}, {{"ProductName", "Server"}}};
  b.Fixed.FileFlags = 0x01 | 0x08 | 0x20;
  b.Fixed.FileType = 2;
  // Each half packs two 16-bit numbers, here 5 and 6, then 7 and 8: version 5.6.7.8.
  b.Fixed.FileVersionMS = 0x00050006;
  b.Fixed.FileVersionLS = 0x00070008;
  // 1/1/2000 00:00 as a file time.
  const uint64_t ft = (109205ull + 36526ull) * 864000000000ull;
  b.Fixed.FileDateMS = static_cast<uint32_t>(ft >> 32);
  b.Fixed.FileDateLS = static_cast<uint32_t>(ft);
  TAppVersionInfo::SetOwnVersionBlock(b);

  TAppVersionInfo info;
  info.SetEnabled(true);
  EXPECT_EQ(info.Translations()[0].first, "0C0A04E4");
  EXPECT_EQ(info.Translations()[0].second, 0x04E40C0Au);
  EXPECT_EQ(info.GetProductName(), "Servidor");
  info.LanguageCharsetIndex = 1;
  EXPECT_EQ(info.GetProductName(), "Server");
  info.LanguageCharsetIndex = 5;
  EXPECT_EQ(info.GetProductName(), "") << "an index past the translations finds nothing";

  EXPECT_TRUE(info.GetIsDebugBuild());
  EXPECT_TRUE(info.GetIsPrivateBuild());
  EXPECT_TRUE(info.GetIsSpecialBuild());
  EXPECT_FALSE(info.GetIsPreRelease());
  EXPECT_FALSE(info.GetIsPatched());
  EXPECT_TRUE(info.GetIsDll());
  EXPECT_EQ(info.GetFileVersionMajor(), 5u);
  EXPECT_EQ(info.GetFileVersionBuild(), 8u);
  // The raw version has the LS half on top and the MS half below, unlike the raw date, so
  // comparing two raw versions does not tell which is newer.
  EXPECT_EQ(info.GetRawFileVersion(), 0x0007000800050006ull);
  EXPECT_EQ(info.GetRawFileDate(), ft);
  EXPECT_EQ(info.GetFileDate().FormatDateTime(), "01/01/2000 00:00:00");
}

// Absent strings take their separators with them, so the short text has no blank lines after the
// version. The version is shown as stored: 1, not 1.0.0.0.
TEST_F(AppVersionInfoTest, AboutTextJoinsOnlyWhatIsThere) {
  TAppVersionInfo info;
  info.SetFileName(Write("a", "ProductName=Cartova\nFileVersion=9.0.4.1\n"));
  info.SetEnabled(true);
  EXPECT_EQ(info.GetAboutBoxString(), "Cartova\nVersion: 9.0.4.1");
  testing_support::RecordingNotifier notifier;
  info.ShowAboutBox();
  ASSERT_EQ(notifier.texts().size(), 1u);
  EXPECT_EQ(notifier.texts()[0], "Cartova\nVersion: 9.0.4.1");

  TAppVersionInfo full;
  full.SetFileName(Write("b",
                         "ProductName=P\nFileVersion=1\nLegalCopyright=C\nLegalTrademarks=T\nCompanyName=Co\n"
                         "FileDescription=D\nComments=X\n"));
  full.SetEnabled(true);
  EXPECT_EQ(full.GetAboutBoxString(), "P\nVersion: 1\n\nC, T\n\nCo\n\nD\nX");
}

struct Display : TAppVersionInfoDisplay {
  explicit Display(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void VersionInfoChanged(TAppVersionInfo&) override { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST_F(AppVersionInfoTest, ChangesReachDisplaysThenOnChangeOnlyWhenSomethingChanged) {
  std::vector<std::string> log;
  Display a(log, "a"), b(log, "b");
  // Declared after the displays, so it is destroyed before them and never holds a pointer to a
  // dead one; b is still attached at the end.
  TAppVersionInfo info;
  info.OnChange = [&](TAppVersionInfo&) { log.push_back("OnChange"); };
  info.Dispatch(TAppVersionInfo::kMsgAttach, &a);
  info.Dispatch(TAppVersionInfo::kMsgAttach, &b);
  info.Dispatch(TAppVersionInfo::kMsgAttach, &a);  // once only
  info.Dispatch(TAppVersionInfo::kMsgAttach, nullptr);
  info.Dispatch(0x1234, &a);  // not ours
  info.SetEnabled(true);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "OnChange"}));
  log.clear();
  info.SetEnabled(true);
  EXPECT_TRUE(log.empty()) << "the same value again does nothing";
  info.Dispatch(TAppVersionInfo::kMsgDetach, &a);
  info.SetFileName("x");
  EXPECT_EQ(log, (std::vector<std::string>{"b", "OnChange"}));
}

// These functions are static, so no object is needed. An unknown language code gives an empty
// name.
TEST(AppVersionInfo, LanguageNames) {
  EXPECT_EQ(TAppVersionInfo::TranslateVersionLanguageName(0x0C0A), "Spanish (Spain)");
  EXPECT_EQ(TAppVersionInfo::TranslateVersionLanguageName(0x7FFF), "");
  EXPECT_FALSE(TAppVersionInfo::GetCurrentModuleFileName().empty());
}

}  // namespace
