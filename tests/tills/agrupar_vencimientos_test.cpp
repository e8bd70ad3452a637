// The switch that makes a direct invoice group its due dates per payment method.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "platform/db/query.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/registros_caja.h"

using testing_support::RecordingNotifier;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

namespace {

class AgruparVencimientos : public ::testing::Test {
 protected:
  // Deletes the row before inserting, so at most one row holds the option however often a test
  // calls this. An empty value stops after the delete and leaves the option unstored.
  void Guardar(const std::string& value) {
    db::Transaction tr(wdb.database());
    db::Statement s(tr);
    s.SetSql("DELETE FROM CONFIG WHERE SECTION = 'General' AND OPTIONNAME = 'AgruparVencimientosFP'");
    s.ExecQuery();
    if (!value.empty()) {
      s.SetSql("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES ('General', 'AgruparVencimientosFP', :V)");
      s.ParamByName("V").SetString(value);
      s.ExecQuery();
    }
    // Without the commit the new value would stay invisible to a read made in another transaction.
    tr.Commit();
  }

  TempFolder dir;
  TestDatabase wdb{Schema::Working};
  TConfigStorage trabajo{wdb.database()};
  TRegistrosCaja registros;
  RecordingNotifier notes;
  // Declared last because its path comes from dir, and so that it is destroyed before trabajo and
  // registros, whose addresses SetAppStorage hands to it.
  TConfigFile config{(dir.path() / "Cartova.ini").string(), nullptr, nullptr,
                     [] { return std::optional<std::string>("EQUIPO"); }};
};

TEST_F(AgruparVencimientos, TrueUnlessTheWorkingDatabaseSaysOtherwise) {
  EXPECT_TRUE(config.GetAgruparVencimientosFP()) << "no working database attached";
  config.SetAppStorage(&trabajo, &registros);
  EXPECT_TRUE(config.GetAgruparVencimientosFP()) << "option not stored";
  Guardar("FALSE");
  EXPECT_FALSE(config.GetAgruparVencimientosFP());
  // FALSE and no must both read as false, so the getter can't match just one spelling.
  Guardar("no");
  EXPECT_FALSE(config.GetAgruparVencimientosFP());
  Guardar("TRUE");
  EXPECT_TRUE(config.GetAgruparVencimientosFP());
}

TEST_F(AgruparVencimientos, AValueStoredAfterLoadingIsSeen) {
  config.SetAppStorage(&trabajo, &registros);
  // Loading comes before the row is written, so a getter that answered from a value kept by Reload
  // would still give true at the end.
  config.Reload();
  EXPECT_TRUE(config.GetAgruparVencimientosFP());
  Guardar("N");  // written by another terminal after this configuration was loaded
  EXPECT_FALSE(config.GetAgruparVencimientosFP());
}

}  // namespace
