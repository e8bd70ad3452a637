/*
 * Runs eight threads that each load the configuration several times, all sharing one system
 * storage while each has its own attachment to the working database. Every load is turned into one
 * line of text and compared with a fixed expected line. Afterwards the databases are queried to
 * show that the changes made while loading, moving the scale magnitudes and creating the terminal
 * profile, took effect once and not once per thread.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "platform/db/query.h"
#include "support/test_database.h"
#include "tills/registros_caja.h"

using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

namespace {

// What a call of the service takes from the configuration, as one comparable text.
std::string Resumen(const TConfigFile& c) {
  // Each value is followed by a bar, in the order that esperado below repeats, so a new entry must
  // be added in both places. std::to_string writes flags as 0 or 1 and a quantity of 50 as
  // 50.000000.
  std::string s;
  auto add = [&](const std::string& v) { s += v + "|"; };
  add(c.PerfilTerminal);
  add(std::to_string(c.General.IvaIncPrecios));
  add(std::to_string(c.Varios.MaxCantidad));
  add(std::to_string(c.Varios.ActivarOfertas));
  add(std::to_string(c.Varios.DiasVales));
  add(c.Posarin.RutaBD);
  add(c.Posarin.IPServidorBD);
  add(std::to_string(c.Posarin.CargosHotel_Activos));
  add(c.GetClienteGastoPosarin(17));
  add(std::to_string(c.Stock.StockPropDinTPV));
  add(c.Visor.VisorLinea1Total);
  for (const auto& m : c.Balanza.Magnitudes) add(m);
  return s;
}

TEST(ConfigFileConcurrency, EightThreadsSharingTheSystemDatabaseReadTheSame) {
  TempFolder dir;
  const auto ini = dir.path() / "1Cartova.ini";
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // thread opens it.
  std::ofstream(ini) << "[General]\nIDTerminal=TPV1\nIDPerfilTerminal=SALA\n";
  TestDatabase sdb(Schema::System);
  TestDatabase wdb(Schema::Working);
  sdb.Exec(
      "INSERT INTO CONFIG VALUES ('General', 'IvaIncluido', 'FALSE');"
      "INSERT INTO CONFIG VALUES ('Varios', 'MaxCantidad', '50');"
      "INSERT INTO CONFIG VALUES ('Varios', 'DiasVales', '45');"
      "INSERT INTO CONFIG VALUES ('Posarin', 'RutaBD', '/hotel/h.fdb');"
      "INSERT INTO CONFIG VALUES ('Stock', 'StockPropDinTPV', '1');"
      "INSERT INTO CONFIG VALUES ('Visor', 'VisorLinea1Total', 'TOTAL EUR');"
      "INSERT INTO CONFIG VALUES ('BalanzaEnabledMagnitudes', 'KG', '1');"
      "INSERT INTO CONFIG VALUES ('BalanzaEnabledMagnitudes', 'L', '0');");
  wdb.Exec(
      "INSERT INTO CONFIG VALUES ('General', 'ConfVisualTerminal', 'Y');"
      "INSERT INTO CONFIG VALUES ('Varios', 'ActivarOfertas', 'TRUE');"
      "INSERT INTO CONFIG VALUES ('Posarin_CliGasto', '17', 'HAB01');");

  // One system storage for the process, as the data module keeps it; each call its own working
  // attachment and storage.
  TConfigStorage sistema(sdb.database());
  constexpr int kHilos = 8;
  constexpr int kCargas = 5;
  // Sized before the threads start, so the outer vectors never reallocate, and each thread touches
  // just its own element; no lock is needed.
  std::vector<std::vector<std::string>> resultados(kHilos);
  std::vector<std::string> errores(kHilos);
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h) {
    // h is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and outlives the threads, which are joined below.
    hilos.emplace_back([&, h] {
      // An exception leaving a thread function would end the whole process, so its text is kept
      // and checked after the join.
      try {
        auto conexion = wdb.AttachAgain();
        const TRegistrosCaja registros;
        for (int i = 0; i < kCargas; ++i) {
          // Storage and configuration are built anew on every pass, so each of the 40 loads starts
          // without values left from an earlier one.
          TConfigStorage trabajo(*conexion);
          TConfigFile c(ini.string(), nullptr, nullptr, [] { return std::optional<std::string>("EQUIPO"); });
          c.SetAppStorage(&trabajo, &registros);
          // Both storages must be attached before Reload, which takes its values from them.
          c.StorageSistema = &sistema;
          c.Reload();
          resultados[h].push_back(Resumen(c));
        }
      } catch (const std::exception& e) {
        errores[h] = e.what();
      }
    });
  }
  for (auto& t : hilos) t.join();

  // Checked apart from the results because a thread that failed early has fewer lines, or none,
  // and the loop over its results would not notice.
  for (int h = 0; h < kHilos; ++h) EXPECT_EQ(errores[h], "") << "thread " << h;
  // SALA comes from the ini file, the 1 after 50.000000 from ActivarOfertas in the working
  // database, and HAB01 from its entry for 17. The server address and the hotel charges flag have
  // no row inserted here.
  const std::string esperado = "SALA|0|50.000000|1|45|/hotel/h.fdb|127.0.0.1|1|HAB01|1|TOTAL EUR|KG=1|L=0|";
  for (int h = 0; h < kHilos; ++h)
    for (const std::string& r : resultados[h]) EXPECT_EQ(r, esperado) << "thread " << h;

  // The magnitudes moved once and the profile row exists once.
  db::Transaction tr(sdb.database());
  db::Query q(tr);
  q.SetSql("SELECT OPTIONVALUE FROM CONFIG WHERE SECTION = 'Balanza' AND OPTIONNAME = 'Magnitudes'");
  q.Open();
  // The two rows KG and L became one value, KG=1,L=0. A single record shows that the threads did
  // not each insert their own.
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("OPTIONVALUE").AsString(), "KG=1,L=0");
  q.Close();
  q.SetSql("SELECT COUNT(*) AS N FROM CONFIG WHERE SECTION = 'BalanzaEnabledMagnitudes'");
  q.Open();
  EXPECT_EQ(q.FieldByName("N").AsInteger(), 0);
  db::Transaction wtr(wdb.database());
  db::Query wq(wtr);
  // The test never inserts this profile: it is created during loading from the ini file's profile
  // name, and eight threads must still leave just one row.
  wq.SetSql("SELECT COUNT(*) AS N FROM PERFIL_TERM WHERE PERFIL_ = 'SALA'");
  wq.Open();
  EXPECT_EQ(wq.FieldByName("N").AsInteger(), 1);
}

}  // namespace
