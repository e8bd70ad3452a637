/*
 * Checks how versions are packed, compared, printed and parsed, and how the data folders are found
 * and created. The version tests are tables of pure calls. The folder tests run on a fixture that
 * redirects three environment variables to a temporary tree before each test and restores them
 * after it. A TVistaPaths takes its folders from the environment when it is constructed, so a test
 * that changes a variable does so before making the object.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/version.h"
#include "foundation/vista_paths.h"
#include "support/test_database.h"

namespace {

TEST(TVersion, PacksAsStoredText) {
  struct Case {
    TVersion v;
    int digits;
    int32_t expected;
  } cases[] = {
      {{1, 2, 3, 45}, 3, 10203045},
      {{12, 0, 0, 7}, 3, 120000007},
      {{1, 100, 0, 0}, 3, 110000000},    // nine digits: the part widens the text
      {{215, 0, 0, 0}, 3, -1},           // past 2,147,483,647
      {{1, -2, 0, 0}, 3, -1},            // a minus sign inside the text
      {{0, 0, 0, 0}, 3, 0},
      {{2, 0, 0, 0}, 3, 20000000},       // eight digits, so 1.100.0.0 packs larger
      {{9, 0, 6, 0}, 1, 900060},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.ToInteger(c.digits), c.expected) << c.v.ToString();
}

TEST(TVersion, ComparesPartByPartWhateverTheirWidth) {
  struct Case {
    TVersion a, b;
    bool greaterOrEqual, greater;
  } cases[] = {
      {{1, 2, 3, 45}, {1, 2, 3, 45}, true, false},
      {{1, 2, 3, 45}, {1, 2, 4, 0}, false, false},
      {{1, 2, 4, 0}, {1, 2, 3, 999}, true, true},
      // Parts of 100 and more: the packed numbers would order these the wrong way round.
      {{1, 100, 0, 0}, {2, 0, 0, 0}, false, false},
      {{1, 0, 0, 1000}, {1, 0, 1, 0}, false, false},
      {{215, 0, 0, 0}, {9, 0, 6, 0}, true, true},
      {{10, 0, 0, 0}, {9, 99, 99, 999}, true, true},
      // A version with a negative part orders below every valid one.
      {{5, -1, 0, 0}, {0, 0, 0, 0}, false, false},
      {{0, 0, 0, 0}, {5, -1, 0, 0}, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TVersion::GreaterOrEqual(c.a, c.b), c.greaterOrEqual) << c.a.ToString() << " >= " << c.b.ToString();
    EXPECT_EQ(TVersion::Greater(c.a, c.b), c.greater) << c.a.ToString() << " > " << c.b.ToString();
  }
}

TEST(TVersion, TextFormsAndAssign) {
  const TVersion v(1, 2, 3, 45);
  EXPECT_EQ(v.ToString(), "1.2.3.45");
  EXPECT_EQ(v.ToCommaString(), "1,2,3,45");
  EXPECT_EQ(TVersion(9, 0, 4, 1).ToString(), "9.0.4.1");
  TVersion w;
  w.Assign(v);
  EXPECT_EQ(w.ToString(), "1.2.3.45");
}

// Points the environment at a temporary tree for the life of the test.
class VistaPathsTest : public ::testing::Test {
 protected:
  // The old values are copied into strings before the first setenv, since a pointer from getenv
  // may not survive a change to the environment. An unset variable is saved as nullopt, which
  // keeps it apart from one set to empty text.
  void SetUp() override {
    for (const char* name : {"MESAVANT_DATA_ROOT", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("MESAVANT_DATA_ROOT", (tmp.path() / "common").c_str(), 1);
    setenv("XDG_DATA_HOME", (tmp.path() / "user" / "share").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (tmp.path() / "docs").c_str(), 1);
  }
  // A variable that was unset before the test is removed again, not left as empty text, so later
  // tests in the process see the environment they started with.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  testing_support::TempFolder tmp;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(VistaPathsTest, FoldersComeFromTheEnvironmentAndAreCreated) {
  TVistaPaths p;
  EXPECT_EQ(p.CommonAppDataPath, (tmp.path() / "common").string());
  EXPECT_EQ(p.UserAppDataPath, (tmp.path() / "user" / "share").string());
  EXPECT_EQ(p.PersonalPath, (tmp.path() / "docs").string());
  EXPECT_EQ(p.CommonDocumentsPath, (tmp.path() / "docs").string());
  EXPECT_EQ(p.GetCommonAppDataPath(), p.CommonAppDataPath);
  EXPECT_TRUE(std::filesystem::is_directory(p.UserAppDataPath)) << "created when missing";
  EXPECT_TRUE(p.RelativePath.empty());
  EXPECT_TRUE(p.ExtraPath.empty());
}

TEST_F(VistaPathsTest, TrailingSeparatorIsDropped) {
  setenv("MESAVANT_DATA_ROOT", (tmp.path().string() + "/common/").c_str(), 1);
  TVistaPaths p;
  EXPECT_EQ(p.CommonAppDataPath, (tmp.path() / "common").string());
}

// A regular file stands where a parent folder is needed, so the folder cannot be created whatever
// rights the test runs with. The path is then left empty, and the setter supplies the replacement.
TEST_F(VistaPathsTest, AFolderThatCannotBeHadTakesTheFallback) {
  std::ofstream(tmp.path() / "afile") << "x";
  setenv("MESAVANT_DATA_ROOT", (tmp.path() / "afile" / "below").c_str(), 1);
  TVistaPaths p;
  EXPECT_EQ(p.CommonAppDataPath, "");
  p.SetCommonAppDataPath("/fallback");
  EXPECT_EQ(p.CommonAppDataPath, "/fallback");
}

// Backslashes become slashes, and setting the path creates the folder under both bases. The Force
// calls return true only when they had to make the folder.
TEST_F(VistaPathsTest, RelativePathIsCreatedBelowBothDataFolders) {
  TVistaPaths p;
  p.SetRelativePath("\\Pelkor\\Cartova");
  EXPECT_EQ(p.RelativePath, "/Pelkor/Cartova");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "common" / "Pelkor" / "Cartova"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "user" / "share" / "Pelkor" / "Cartova"));
  EXPECT_FALSE(p.ForceCommonFolder()) << "it exists now";
  EXPECT_FALSE(p.ForceUserFolder());
  // Assigning the field directly bypasses the setter, so nothing is created yet and
  // ForceCommonFolder has work to do.
  p.RelativePath = "/Pelkor/Otro";
  EXPECT_TRUE(p.ForceCommonFolder()) << "missing, then made";
  p.RelativePath.clear();
  EXPECT_FALSE(p.ForceUserFolder()) << "the data folder itself exists";
}

// With an empty base, joining the two would leave just the relative path, a folder at the root of
// the file system. The process id keeps the name from matching one that is already there.
TEST_F(VistaPathsTest, NoFolderIsMadeBelowAMissingBase) {
  TVistaPaths p;
  p.UserAppDataPath.clear();
  p.RelativePath = "/mv_should_not_exist_" + std::to_string(getpid());
  EXPECT_FALSE(p.ForceUserFolder());
  EXPECT_FALSE(std::filesystem::exists(p.RelativePath));
}

TEST(VistaPathsInstance, IsOneObject) { EXPECT_EQ(&TVistaPaths::GetInstance(), &TVistaPaths::GetInstance()); }

// Strict accepts exactly four numeric parts; Lenient never refuses in these cases. "3.1rc2.7"
// splits at the dots into 3, 1rc2 and 7: the middle part reads as 1, and the missing fourth as 0.
TEST(Version, ParseReadsStrictlyOrLeniently) {
  using R = TVersion::Reading;
  struct Case {
    const char* what;
    std::string text;
    R reading;
    std::optional<TVersion> expected;
  };
  const Case cases[] = {
      {"four parts", "9.0.6.0", R::Strict, TVersion(9, 0, 6, 0)},
      {"blanks around parts", " 9 . 0 .6.12\t", R::Strict, TVersion(9, 0, 6, 12)},
      {"strict: three parts refused", "9.0.6", R::Strict, std::nullopt},
      {"strict: five parts refused", "9.0.6.0.1", R::Strict, std::nullopt},
      {"strict: a bad part refused", "9.0.x.0", R::Strict, std::nullopt},
      {"strict: an empty part refused", "9..6.0", R::Strict, std::nullopt},
      {"lenient: missing parts read 0", "3.1", R::Lenient, TVersion(3, 1, 0, 0)},
      {"lenient: a part read as far as it is a number", "3.1rc2.7", R::Lenient, TVersion(3, 1, 7, 0)},
      {"lenient: a part without a number reads 0", "3.x.5.1", R::Lenient, TVersion(3, 0, 5, 1)},
      {"lenient: a fifth part is ignored", "1.2.3.4.5", R::Lenient, TVersion(1, 2, 3, 4)},
      {"lenient: empty reads all zeros", "", R::Lenient, TVersion(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    const std::optional<TVersion> v = TVersion::Parse(c.text, c.reading);
    // Stops the test on a mismatch, so that when `v` holds a version, `expected` can be
    // dereferenced below.
    ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.what;
    if (v) {
      EXPECT_EQ(v->ToString(), c.expected->ToString()) << c.what;
    }
  }
}

}  // namespace
