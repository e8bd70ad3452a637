/*
 * Checks which source a TConfigFile setting is taken from when the ini, the working database and
 * the system database may all hold it, and what a load derives, moves or writes back. The fixture
 * owns both databases and the storages over them. Tests first fill the sources and then call
 * Cargar, which attaches the storages and reloads, since rows added later are not seen until
 * another load. The remaining tests cover printer look-ups, loads from a database that fails, and
 * the new order articles file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "foundation/config_file.h"
#include "foundation/config_file_storage.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/variant.h"
#include "support/recording_notifier.h"
#include "support/test_database.h"
#include "tills/registros_caja.h"

using testing_support::RecordingNotifier;
using testing_support::Schema;
using testing_support::TempFolder;
using testing_support::TestDatabase;

namespace {

// Replaces the whole file, so a test can change the ini between two loads without traces of the
// earlier text. An empty text leaves an empty file.
void EscribirFuente(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Splits the path with ConfigSnapshot::Split and inserts one CONFIG row. The commit matters: the
// load runs separately and has to find the row already committed. It inserts and does not update,
// so clear the table before giving the same path another value.
void Opcion(TestDatabase& tdb, const std::string& path, const std::string& value) {
  const auto [section, name] = ConfigSnapshot::Split(path);
  db::Transaction tr(tdb.database());
  db::Statement s(tr);
  s.SetSql("INSERT INTO CONFIG (SECTION, OPTIONNAME, OPTIONVALUE) VALUES (:S, :N, :V)");
  s.ParamByName("S").SetString(section);
  s.ParamByName("N").SetString(name);
  s.ParamByName("V").SetString(value);
  s.ExecQuery();
  tr.Commit();
}

// The condition becomes part of the SQL text, so a caller can pass a whole expression; "1=1"
// counts the full table.
int Filas(TestDatabase& tdb, const std::string& where) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT COUNT(*) AS N FROM CONFIG WHERE " + where);
  q.Open();
  return q.FieldByName("N").AsInteger();
}

std::string Valor(TestDatabase& tdb, const std::string& section, const std::string& name) {
  db::Transaction tr(tdb.database());
  db::Query q(tr);
  q.SetSql("SELECT OPTIONVALUE FROM CONFIG WHERE SECTION = :S AND OPTIONNAME = :N");
  q.ParamByName("S").SetString(section);
  q.ParamByName("N").SetString(name);
  q.Open();
  return q.RecordCount() ? q.FieldByName("OPTIONVALUE").AsString() : "<none>";
}

// A terminal with its ini file, its working database and the system database.
class ConfigSources : public ::testing::Test {
 protected:
  // The constructor already loads once, with the ini alone because both storages are null. The
  // second load, after the storages are attached, is the one that reads the databases. The result
  // keeps pointers to members of the fixture, so it must not outlive the test.
  std::unique_ptr<TConfigFile> Cargar() {
    auto c = std::make_unique<TConfigFile>(ini.string(), nullptr, nullptr, [] { return std::optional<std::string>("EQUIPO"); });
    c->SetAppStorage(&trabajo, &registros);
    c->StorageSistema = &sistema;
    c->Reload();
    return c;
  }
  // Empties all three sources but keeps the tables. Removing an ini that does not exist is not an
  // error, so this also works before the first file is written.
  void Limpiar() {
    std::filesystem::remove(ini);
    wdb.Exec("DELETE FROM CONFIG;");
    sdb.Exec("DELETE FROM CONFIG;");
  }

  // The order of these members matters: the ini path is built from the folder and the storages
  // from the databases, and members are initialised in the order they are declared. Destruction
  // runs the other way, so the storages go before their databases.
  TempFolder dir;
  std::filesystem::path ini = dir.path() / "1Cartova.ini";
  TestDatabase wdb{Schema::Working};
  TestDatabase sdb{Schema::System};
  TConfigStorage trabajo{wdb.database()};
  TConfigStorage sistema{sdb.database()};
  TRegistrosCaja registros;
  RecordingNotifier notes;
};

// One source of a setting: 'I' an ini key, 'W' the working database, 'S' the system database,
// each at a "Section\Key" path, with the value it holds there.
struct Origen {
  char kind;
  std::string path;
  std::string value;
};

// One row of the precedence table. The reader turns the field into text, so numbers, booleans and
// strings can share one comparison, and the default has to be written in that same form.
struct Ajuste {
  const char* nombre;
  std::vector<Origen> precedencia;  // first wins
  std::function<std::string(const TConfigFile&)> leer;
  std::string defecto;
};

std::string B(bool v) { return v ? "true" : "false"; }
// The result is compared with the text in the table, so 11 has to come out as "11" and 20.5 as
// "20.5".
std::string N(double v) { return FormatNumber(v); }

TEST_F(ConfigSources, EachSettingTakesTheFirstSourceThatHasIt) {
  // Where a setting has two sources they hold different values, so the result shows which one was
  // used. The order of the sources differs between settings: some prefer the working database,
  // others the system database or the ini. A new setting needs its own row with its sources in
  // winning order.
  const std::vector<Ajuste> ajustes = {
      {"Caja\\Codigo: ini only", {{'I', "Caja\\Codigo", "5"}}, [](auto& c) { return N(c.Caja.Codigo); }, "1"},
      {"Localizadores\\LocalizadorPorDefecto: ini, then working",
       {{'I', "Localizadores\\LocalizadorPorDefecto", "I01"}, {'W', "Localizadores\\LocalizadorPorDefecto", "W01"}},
       [](auto& c) { return c.Localizadores.LocalizadorPorDefecto; }, ""},
      {"Botonera\\NumColBotonesArticulo: working, then ini",
       {{'W', "Botonera\\NumColBotonesArticulo", "11"}, {'I', "Varios\\NumColBotonesArticulo", "12"}},
       [](auto& c) { return N(c.Botonera.NumColBotonesArticulo); }, "8"},
      {"General\\NDecimales: working only", {{'W', "General\\NDecimales", "3"}},
       [](auto& c) { return N(c.General.NDecimales); }, "2"},
      {"General\\IvaIncPrecios: working, then system IvaIncluido",
       {{'W', "General\\IvaIncPrecios", "TRUE"}, {'S', "General\\IvaIncluido", "FALSE"}},
       [](auto& c) { return B(c.General.IvaIncPrecios); }, "true"},
      {"General\\RecIncPrecios: working, then system RecargoIncluido",
       {{'W', "General\\RecIncPrecios", "N"}, {'S', "General\\RecargoIncluido", "YES"}},
       [](auto& c) { return B(c.General.RecIncPrecios); }, "false"},
      {"Posarin\\IPServidorBD: working, then system",
       {{'W', "Posarin\\IPServidorBD", "10.0.0.1"}, {'S', "Posarin\\IPServidorBD", "10.0.0.2"}},
       [](auto& c) { return c.Posarin.IPServidorBD; }, "127.0.0.1"},
      {"Posarin\\Mascara_Cargo: working, then system",
       {{'W', "Posarin\\Mascara_Cargo", "W <TICKET>"}, {'S', "Posarin\\Mascara_Cargo", "S <TICKET>"}},
       [](auto& c) { return c.Posarin.Mascara_Cargo; }, "Cafetería T <CAJA>/<TICKET>"},
      {"A3\\LongCtaCon: working, then system DigitosCC",
       {{'W', "A3\\LongCtaCon", "8"}, {'S', "A3\\DigitosCC", "9"}}, [](auto& c) { return N(c.A3.LongCtaCon); }, "10"},
      {"Varios\\ButtonArtFontSize: working, then system",
       {{'W', "Varios\\ButtonArtFontSize", "9"}, {'S', "Varios\\ButtonArtFontSize", "10"}},
       [](auto& c) { return N(c.Varios.ButtonArtFontSize); }, "7"},
      {"Varios\\MaxCantidad: system, then working",
       {{'S', "Varios\\MaxCantidad", "50"}, {'W', "Varios\\MaxCantidad", "20.5"}},
       [](auto& c) { return N(c.Varios.MaxCantidad); }, "0"},
      {"Varios\\ActivarOfertas: system, then working",
       {{'S', "Varios\\ActivarOfertas", "FALSE"}, {'W', "Varios\\ActivarOfertas", "TRUE"}},
       [](auto& c) { return B(c.Varios.ActivarOfertas); }, "false"},
      {"Visor\\VisorLinea1Total: system, then working",
       {{'S', "Visor\\VisorLinea1Total", "S-TOTAL"}, {'W', "Visor\\VisorLinea1Total", "W-TOTAL"}},
       [](auto& c) { return c.Visor.VisorLinea1Total; }, "TOTAL:"},
      {"Varios\\DiasVales: system only", {{'S', "Varios\\DiasVales", "30"}},
       [](auto& c) { return N(c.Varios.DiasVales); }, "90"},
      {"Stock\\StockPropDinTPV: system only", {{'S', "Stock\\StockPropDinTPV", "2"}},
       [](auto& c) { return N(c.Stock.StockPropDinTPV); }, "0"},
      {"General\\ImpTicketCobroExpressEfectivo: working, then the older working key",
       {{'W', "General\\ImpTicketCobroExpressEfectivo", "FALSE"}, {'W', "General\\ImprimirTicketCobroExpress", "TRUE"}},
       [](auto& c) { return B(c.General.ImpTicketCobroExpressEfectivo); }, "false"},
      {"Log\\Enabled: working only", {{'W', "Log\\Enabled", "NO"}}, [](auto& c) { return B(c.Log.Enabled); }, "true"},
  };

  // For Botonera\NumColBotonesArticulo the inner loop runs three times. With k = 0 both sources
  // exist and 11 from the working database wins; with k = 1 just the ini is left and gives 12;
  // with k = 2 there is no source and the default 8 applies.
  for (const Ajuste& a : ajustes) {
    // Sources from k on hold the setting: the k-th one's value wins; with none, the default.
    for (size_t k = 0; k <= a.precedencia.size(); ++k) {
      // Without clearing, the rows of the previous step would still be there and a stronger source
      // would hide the one under test.
      Limpiar();
      std::string iniText;
      for (size_t i = k; i < a.precedencia.size(); ++i) {
        const Origen& o = a.precedencia[i];
        const auto [section, key] = ConfigSnapshot::Split(o.path);
        if (o.kind == 'I') iniText += "[" + section + "]\n" + key + "=" + o.value + "\n";
        if (o.kind == 'W') Opcion(wdb, o.path, o.value);
        if (o.kind == 'S') Opcion(sdb, o.path, o.value);
      }
      EscribirFuente(ini, iniText);
      auto c = Cargar();
      std::string esperado = a.defecto;
      if (k < a.precedencia.size()) {
        const std::string& v = a.precedencia[k].value;
        // Stored booleans come in several spellings, while the reader gives "true" or "false", so
        // the expected value is brought to that form. For General\RecIncPrecios, "N" is expected
        // as "false" and "YES" as "true"; other values are compared as stored.
        esperado = v == "TRUE" || v == "YES" ? "true" : v == "FALSE" || v == "N" || v == "NO" ? "false" : v;
      }
      EXPECT_EQ(a.leer(*c), esperado) << a.nombre << " with sources from " << k;
    }
  }
}

TEST_F(ConfigSources, SettingsOfAStorageThatIsNotAttachedKeepTheirConstructorValues) {
  Opcion(wdb, "General\\NDecimales", "4");
  Opcion(sdb, "Varios\\DiasVales", "30");
  Opcion(wdb, "Varios\\MaxCantidad", "20");
  EscribirFuente(ini, "[Caja]\nCodigo=3\n");
  // Both databases hold rows at this point, but no storage is passed, so NDecimales must stay at 2
  // and not become 4.
  TConfigFile soloIni(ini.string(), nullptr, nullptr);
  EXPECT_EQ(soloIni.General.NDecimales, 2);
  EXPECT_EQ(soloIni.Caja.Codigo, 3);

  // The second argument is the system storage and the third the working one. With the working one
  // alone, NDecimales is read as 4, while DiasVales lives in the system database and stays at 90.
  TConfigFile soloTrabajo(ini.string(), nullptr, &trabajo);
  EXPECT_EQ(soloTrabajo.General.NDecimales, 4);
  EXPECT_EQ(soloTrabajo.Varios.DiasVales, 90);
  EXPECT_FLOAT_EQ(soloTrabajo.Varios.MaxCantidad, 0);  // system over working: needs both

  // The opposite case: DiasVales is now read as 30, and NDecimales, a working setting, keeps 2.
  TConfigFile soloSistema(ini.string(), &sistema, nullptr);
  EXPECT_EQ(soloSistema.General.NDecimales, 2);
  EXPECT_EQ(soloSistema.Varios.DiasVales, 30);
  EXPECT_FLOAT_EQ(soloSistema.Varios.MaxCantidad, 0);
}

TEST_F(ConfigSources, ProfilePathsFallBackToTheIniAndAMissingProfileIsCreated) {
  // The terminal and the profile get different names here, so a path built with the wrong one
  // would miss the rows below.
  EscribirFuente(ini, "[General]\nIDTerminal=CAJA-PRINCIPAL-01\nIDPerfilTerminal=CAJA01\n[Varios]\nNumRowBotonesArticulo=6\n");
  Opcion(wdb, "General\\ConfVisualTerminal", "TRUE");
  Opcion(wdb, "Botonera\\CAJA01\\NumColBotonesArticulo", "12");
  Opcion(wdb, "Botonera\\NumRowBotonesArticulo", "9");  // not the profile's row: ignored
  Opcion(wdb, "FInicial\\CAJA01\\ButtonCtrlTicketWidth", "70");
  // A list is stored as a Count and numbered entries starting at 0, so a count of 2 covers entries
  // 0 and 1.
  Opcion(wdb, "General\\CAJA01\\ColumnasVisiblesLVTicket\\Count", "2");
  Opcion(wdb, "General\\CAJA01\\ColumnasVisiblesLVTicket\\ColumnasVisiblesLVTicket0", "Concepto");
  Opcion(wdb, "General\\CAJA01\\ColumnasVisiblesLVTicket\\ColumnasVisiblesLVTicket1", "Total");
  auto c = Cargar();
  // Three outcomes side by side: the columns come from the profile's row, 12; the rows have no
  // profile entry and fall back to the ini, 6; the group columns have neither and take the
  // default, 3.
  EXPECT_EQ(c->Botonera.NumColBotonesArticulo, 12);
  EXPECT_EQ(c->Botonera.NumRowBotonesArticulo, 6);
  EXPECT_EQ(c->Botonera.NumColBotonesGrupo, 3);
  EXPECT_EQ(c->FInicial.ButtonCtrlTicketWidth, 70);
  EXPECT_EQ(c->General.ColumnasVisiblesLVTicket, (std::vector<std::string>{"Concepto", "Total"}));
  EXPECT_EQ(Valor(wdb, "General", "ConfVisualTerminal"), "TRUE");
  EXPECT_EQ(c->PerfilTerminal, "CAJA01");
  // With the system storage attached the storage path is the written-out one.
  EXPECT_EQ(c->GetPerfilStoragePath(c->ConcatStoragePath("Botonera", "NumColBotonesArticulo")),
            "Botonera\\CAJA01\\NumColBotonesArticulo");

  // Loading also has a side effect: with the visual option on, a profile that has no row in
  // PERFIL_TERM gets one, described by its own code.
  db::Transaction tr(wdb.database());
  db::Query q(tr);
  q.SetSql("SELECT PERFIL_, DESCPERFIL FROM PERFIL_TERM");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("DESCPERFIL").AsString(), "CAJA01");
  q.Close();

  // No profile code: the terminal identifier, cut to 10 characters; found, not duplicated, on
  // the next load.
  EscribirFuente(ini, "[General]\nIDTerminal=CAJA-PRINCIPAL-01\nIDPerfilTerminal=\n");
  // The first round has to insert the profile and the second has to find it. Both must cut the
  // code in the same way, CAJA-PRINCIPAL-01 to CAJA-PRINC, or the second would not match the
  // stored row.
  for (int i = 0; i < 2; ++i) {
    auto d = Cargar();
    EXPECT_EQ(d->PerfilTerminal, "CAJA-PRINC");
  }
  q.SetSql("SELECT PERFIL_ FROM PERFIL_TERM WHERE PERFIL_ = 'CAJA-PRINC'");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
  q.Close();

  // A code of 12 characters is cut before the row is looked up or inserted.
  EscribirFuente(ini, "[General]\nIDPerfilTerminal=TERRAZA-SUR1\n");
  EXPECT_EQ(Cargar()->PerfilTerminal, "TERRAZA-SU");
  EXPECT_TRUE(notes.texts().empty());
}

TEST_F(ConfigSources, WithoutTheVisualOptionNoProfileIsWrittenAndDefaultsApply) {
  EscribirFuente(ini, "[General]\nIDTerminal=CAJA-PRINCIPAL-01\n");
  // This row would give 12 if profiles were in use. The option is not stored, so the row is
  // ignored and the default 8 applies.
  Opcion(wdb, "Botonera\\CAJA-PRINCIPAL-01\\NumColBotonesArticulo", "12");
  auto c = Cargar();
  EXPECT_EQ(c->Botonera.NumColBotonesArticulo, 8);
  EXPECT_EQ(c->PerfilTerminal, "CAJA-PRINCIPAL-01");  // not cut when the option is off
  EXPECT_EQ(c->General.ColumnasVisiblesLVTicket,
            (std::vector<std::string>{"Empleado", "Referencia", "Concepto", "Uds", "Precio", "%Dto", "Total"}));
  db::Transaction tr(wdb.database());
  db::Query q(tr);
  q.SetSql("SELECT PERFIL_ FROM PERFIL_TERM");
  q.Open();
  // The table must stay empty, since a load without the visual option has no reason to create a
  // profile.
  EXPECT_EQ(q.RecordCount(), 0);
}

TEST_F(ConfigSources, OffersStopQuantitiesFromAccumulating) {
  Opcion(sdb, "Varios\\AcumulaCantidadesLineaTicket", "TRUE");
  // With no offers configured, the stored option is taken as it is. This first load is the
  // reference for the one below.
  EXPECT_TRUE(Cargar()->Varios.AcumulaCantidadesLineaTicket);
  Opcion(wdb, "Varios\\ActivarOfertas", "TRUE");
  auto c = Cargar();
  EXPECT_TRUE(c->Varios.ActivarOfertas);
  // The option is still TRUE in the system database, but active offers override it in the loaded
  // object. The field can therefore differ from the stored value.
  EXPECT_FALSE(c->Varios.AcumulaCantidadesLineaTicket);
}

TEST_F(ConfigSources, ScaleMagnitudesMoveOnceFromTheirOldSections) {
  // The old layout has one row per magnitude, spread over two sections. The load joins the enabled
  // ones into a single "name=value" list and drops the disabled section, so UD does not appear in
  // the result.
  Opcion(sdb, "BalanzaEnabledMagnitudes\\KG", "1");
  Opcion(sdb, "BalanzaEnabledMagnitudes\\L", "0");
  Opcion(sdb, "BalanzaDisabledMagnitudes\\UD", "1");
  auto c = Cargar();
  EXPECT_EQ(c->Balanza.Magnitudes, (std::vector<std::string>{"KG=1", "L=0"}));
  // The list is written back as one comma-separated option and the old rows are deleted, which
  // keeps the move from happening again.
  EXPECT_EQ(Valor(sdb, "Balanza", "Magnitudes"), "KG=1,L=0");
  EXPECT_EQ(Filas(sdb, "SECTION IN ('BalanzaEnabledMagnitudes','BalanzaDisabledMagnitudes')"), 0);

  // The row count is taken after the move. If it is the same after a second load, that load
  // neither added nor removed options.
  const int antes = Filas(sdb, "1=1");
  auto d = Cargar();
  EXPECT_EQ(d->Balanza.Magnitudes, (std::vector<std::string>{"KG=1", "L=0"}));
  EXPECT_EQ(Filas(sdb, "1=1"), antes);

  // Nothing to move: nothing is written.
  sdb.Exec("DELETE FROM CONFIG;");
  EXPECT_TRUE(Cargar()->Balanza.Magnitudes.empty());
  EXPECT_EQ(Filas(sdb, "1=1"), 0);
}

TEST_F(ConfigSources, HotelChargeCustomersAndTheirDefaultArticle) {
  // The option name is the customer number and the value is the article charged to that customer.
  Opcion(wdb, "Posarin_CliGasto\\17", "HAB01");
  Opcion(wdb, "Posarin_CliGasto\\25", "HAB02");
  auto c = Cargar();
  ASSERT_EQ(c->ClientesGastoPosarin.size(), 2u);
  EXPECT_EQ(c->GetClienteGastoPosarin(17), "HAB01");
  EXPECT_EQ(c->GetClienteGastoPosarin(25), "HAB02");
  EXPECT_EQ(c->GetClienteGastoPosarin(18), "B999999");
  // A load has to clear the list first; appending would leave four entries here.
  c->Reload();  // rebuilt, not appended
  EXPECT_EQ(c->ClientesGastoPosarin.size(), 2u);

  Opcion(wdb, "Posarin\\CargosHotel_V5", "TRUE");
  // With this option on, the default article gets a "^" in front. Customers with an entry of their
  // own are not checked here.
  EXPECT_EQ(Cargar()->GetClienteGastoPosarin(18), "^B999999");

  Opcion(wdb, "Posarin_CliGasto\\HAB", "X");
  // The option name must be a number. Unlike a bad option value such as the one for
  // General\MaximoOrden, which gives the default, a bad customer number stops the load with an
  // exception.
  EXPECT_THROW(Cargar(), std::invalid_argument);
}

TEST_F(ConfigSources, HotelChargesAreActiveWhenTheHotelDatabaseIsNamed) {
  EXPECT_FALSE(Cargar()->Posarin.CargosHotel_Activos);
  // The surrounding blanks are part of the test: the path has to be trimmed before it is stored in
  // the field. Once a path is present, hotel charges become active without an option of their own.
  Opcion(sdb, "Posarin\\RutaBD", "  /hotel/posarin.fdb  ");
  auto c = Cargar();
  EXPECT_EQ(c->Posarin.RutaBD, "/hotel/posarin.fdb");
  EXPECT_TRUE(c->Posarin.CargosHotel_Activos);
  // An explicit option in the working database wins over the value derived from the path, which is
  // still stored.
  Opcion(wdb, "Posarin\\CargosHotel_Activos", "FALSE");
  EXPECT_FALSE(Cargar()->Posarin.CargosHotel_Activos);
}

TEST_F(ConfigSources, DerivedValuesPasswordsListsAndTimesOfDay) {
  Opcion(sdb, "A3\\CCArtVentaDefecto", "7050000000");
  // Both passwords are stored in an encoded form, and the loaded fields must hold the plain text.
  Opcion(wdb, "EMAIL\\SMTPPassword", "'<V5C<F5T;P``");
  Opcion(wdb, "TicketBai\\CertPass", "+0VQ`=F4@,C`R-\"$`");
  Opcion(wdb, "Log\\LogOper\\Count", "2");
  Opcion(wdb, "Log\\LogOper\\Oper0", "Cobro");
  Opcion(wdb, "Log\\LogOper\\Oper1", "Anulacion");
  // Three ways of storing a time of day: a full date and time, a fraction of a day and a plain
  // hour. The date of the first is dropped, which leaves day zero of TDateTime, 30/12/1899. The
  // second is 0.9375 * 24 = 22.5 hours, so 22:30.
  Opcion(sdb, "Varios\\HoraInicialTS", "25/12/2025 08:30:00");
  Opcion(sdb, "Varios\\HoraFinalTS", "0.9375");
  Opcion(sdb, "Agenda\\HoraInicioAgenda", "10:15");
  Opcion(sdb, "Balanza\\Prefijos", "20,21, 22");
  Opcion(wdb, "Balanza\\PosIniArtEANBal", "3");
  Opcion(wdb, "General\\MaximoOrden", "no-es-numero");
  Opcion(sdb, "IB\\TPVTransactionParams", "read_committed,nowait");
  auto c = Cargar();
  EXPECT_EQ(c->A3.CtaVentasArt, "7050000000");
  EXPECT_EQ(c->A3.CtaRedondeoVentas, "7050000000");  // defaults to the sales account
  // The purchase rounding account does not follow the sales account set above; it keeps its own
  // default.
  EXPECT_EQ(c->A3.CtaRedondeoCompras, "6000000000");
  EXPECT_EQ(c->EMAIL.SMTPPassword, "secreto");
  EXPECT_EQ(c->TicketBai.CertPass, "Cl@ve 2024!");
  EXPECT_EQ(c->Log.LogOper, (std::vector<std::string>{"Cobro", "Anulacion"}));
  // No Count is stored for this list, which gives an empty list and not an error.
  EXPECT_TRUE(c->Log.LogObj.empty());
  EXPECT_EQ(c->Varios.HoraInicialTS.FormatDateTime(), "30/12/1899 08:30:00");
  EXPECT_EQ(c->Varios.HoraFinalTS.FormatTime(), "22:30:00");
  EXPECT_EQ(c->Agenda.HoraInicioAgenda.FormatTime(), "10:15:00");
  EXPECT_EQ(c->Agenda.HoraFinAgenda.FormatTime(), "20:00:00");
  // The blank before 22 is removed, so prefixes can be compared directly with scanned digits.
  EXPECT_EQ(c->Balanza.Prefijos, (std::vector<std::string>{"20", "21", "22"}));
  EXPECT_EQ(c->Balanza.PosIniArtEANBal, 3);
  EXPECT_EQ(c->General.MaximoOrden, 3);  // a value that does not parse gives the default
  EXPECT_EQ(c->IB.TPVTransactionParams, (std::vector<std::string>{"read_committed", "nowait"}));
  EXPECT_EQ(c->IB.DefaultTransactionParams, (std::vector<std::string>{"read_committed", "rec_version", "nowait"}));
}

TEST_F(ConfigSources, PrinterLookUpsUseTheConfiguredCodes) {
  // The columns that a look-up should not touch hold odd names such as x.mst and y.mst. Reading
  // the wrong column or the wrong printer would show up at once.
  wdb.Exec(
      "INSERT INTO IMPRESORA (CODIMPRE_, IMPSISTEMA, FMTTICKET, FMTTICKETBORRADOR, FMTFACTURA, COPIASTICKET) "
      "VALUES ('TK', 'impresora-barra', 'ticket.mst', 'cuenta.mst', 'x.mst', 2);"
      "INSERT INTO IMPRESORA (CODIMPRE_, IMPSISTEMA, FMTTICKET, FMTTICKETBORRADOR, FMTFACTURA, COPIASTICKET) "
      "VALUES ('FA', 'laser', 'y.mst', 'z.mst', 'factura.mst', 1);");
  EscribirFuente(ini, "[Impresoras]\nCodigoImpTickets=TK\nCodigoImpFacturas=FA\n");
  auto c = Cargar();
  EXPECT_EQ(c->GetImpresoraTickets(), "impresora-barra");
  EXPECT_EQ(c->GetFormatoTicket(), "ticket.mst");
  EXPECT_EQ(c->GetFormatoTicketBorrador(), "cuenta.mst");
  // The number of copies comes from the printer's row. The ini sets none, and its own default is
  // 1, so 2 can come from the table alone.
  EXPECT_EQ(c->GetCopiasTicket(), 2);
  EXPECT_EQ(c->GetImpresoraFacturas(), "laser");
  EXPECT_EQ(c->GetFormatoFactura(), "factura.mst");
  // The printers are read once per load: a change is seen by the next load, not before.
  wdb.Exec("UPDATE IMPRESORA SET IMPSISTEMA = 'termica-cocina', COPIASTICKET = 3 WHERE CODIMPRE_ = 'TK';");
  EXPECT_EQ(c->GetImpresoraTickets(), "impresora-barra");
  // A plain Load is enough to refresh the printers, so code that edits them has to call it before
  // the change is seen.
  c->Load();
  EXPECT_EQ(c->GetImpresoraTickets(), "termica-cocina");
  EXPECT_EQ(c->GetCopiasTicket(), 3);

  EscribirFuente(ini, "[Impresoras]\nCodigoImpTickets=NOHAY\n");
  auto d = Cargar();
  // A configured code without a row is not an error: the look-ups give empty texts and zero
  // copies, and callers have to expect that. The invoice printer has no code at all here and gives
  // an empty name too.
  EXPECT_EQ(d->GetImpresoraTickets(), "");
  EXPECT_EQ(d->GetFormatoTicket(), "");
  EXPECT_EQ(d->GetCopiasTicket(), 0);
  EXPECT_EQ(d->GetImpresoraFacturas(), "");

  TConfigFile sinBase(ini.string());
  // Asking for a printer with no database attached is treated as a programming error, unlike an
  // unknown code. The next check shows that the till's records are needed as well.
  EXPECT_THROW(sinBase.GetImpresoraTickets(), std::logic_error);
  sinBase.SetAppStorage(&trabajo, nullptr);  // the database without the till's records
  EXPECT_THROW(sinBase.GetImpresoraTickets(), std::logic_error);
}

TEST_F(ConfigSources, AFailedDatabaseLoadReachesTheCaller) {
  // The database itself can be reached, but it has no settings to read, so the failure comes from
  // the query and not from opening it.
  TestDatabase sinTabla(Schema::Empty);
  TConfigStorage roto(sinTabla.database());
  EscribirFuente(ini, "[Caja]\nCodigo=6\n");
  TConfigFile c(ini.string());
  c.SetAppStorage(&roto, &registros);
  EXPECT_THROW(c.Reload(), db::Error);
  // A load that throws does not clear the object, so the ini values are still available to the
  // caller.
  EXPECT_EQ(c.Caja.Codigo, 6);  // read before the failure

  // Now the working storage is good and the system one fails, to show that errors from either
  // database are passed on.
  c.SetAppStorage(&trabajo, &registros);
  c.StorageSistema = &roto;
  EXPECT_THROW(c.Reload(), db::Error);
}

TEST_F(ConfigSources, NewOrderArticlesFile) {
  TNuevaComanda filas;
  TConfigFile c(ini.string());
  c.CarpetaDatos = dir.path().string();
  c.LoadNuevaComanda();  // no dataset set: nothing happens
  // The list belongs to the caller and is filled through this pointer, so it has to live as long
  // as the object may load into it.
  c.NuevaComanda = &filas;
  try {
    c.LoadNuevaComanda();
    FAIL() << "a missing file must fail";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 tests for a prefix. The detail after the line break is left open
    // because it depends on the cause of the failure.
    EXPECT_EQ(std::string(e.what()).rfind("Error cargando configuración nueva comanda\r\n", 0), 0u) << e.what();
  }
  // Four lines give three rows, since the header is not data. The quoted article contains a comma,
  // which must not split the field.
  EscribirFuente(dir.path() / "nucom.dat",
           "ARTICULO_,FACTOR,FCOMENSALES\r\n"
           "PAN,1,True\r\n"
           "\"AGUA, GRANDE\",0.5,False\r\n"
           "ARTICULO-MUY-LARGO-20,2,1\r\n");
  c.LoadNuevaComanda();
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_EQ(filas[0].Articulo, "PAN");
  EXPECT_DOUBLE_EQ(filas[0].Factor, 1);
  EXPECT_TRUE(filas[0].FComensales);
  EXPECT_EQ(filas[1].Articulo, "AGUA, GRANDE");
  EXPECT_DOUBLE_EQ(filas[1].Factor, 0.5);
  EXPECT_FALSE(filas[1].FComensales);
  EXPECT_EQ(filas[2].Articulo, "ARTICULO-MUY-L");  // the column holds 14 characters

  // "uno" is not a number, so the factor cannot be read and the load has to fail.
  EscribirFuente(dir.path() / "nucom.dat", "PAN,uno,True\n");
  EXPECT_THROW(c.LoadNuevaComanda(), std::runtime_error);
  EXPECT_EQ(filas.size(), 3u);  // a bad file leaves the list as it was

  // A link in the data folder is not read through, whatever it names.
  testing_support::TempFolder fuera;
  EscribirFuente(fuera.path() / "otro.dat", "PAN,1,True\n");
  // The first target is a well-formed file outside the folder, so nothing but the link itself can
  // cause the refusal. The second has no end, so the link must be refused before reading starts,
  // or the test would not finish.
  for (const std::filesystem::path& destino : {fuera.path() / "otro.dat", std::filesystem::path("/dev/zero")}) {
    // The name must be free before the link is created. In the second round this removes the link
    // and not the file it points to.
    std::filesystem::remove(dir.path() / "nucom.dat");
    std::filesystem::create_symlink(destino, dir.path() / "nucom.dat");
    EXPECT_THROW(c.LoadNuevaComanda(), std::runtime_error) << destino;
    // A refused link leaves the three rows from the last good load, the same as a file that does
    // not parse.
    EXPECT_EQ(filas.size(), 3u) << destino;
  }
}

}  // namespace
