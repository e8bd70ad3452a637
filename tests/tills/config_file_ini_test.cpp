/*
 * Exercises the ini reader and writer by itself, then the terminal configuration that TConfigFile
 * builds when no database is attached. The tests work in a temporary folder, put ini text there
 * where they need it, load it and compare the resulting fields. The computer name is injected
 * through a function, so the identifier rules don't depend on the machine running the tests. After
 * a write, checks go through a fresh object on the same path, which shows what reached the disk
 * and not what an earlier object remembers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/config_file.h"
#include "foundation/vista_paths.h"
#include "platform/ini_file.h"
#include "support/test_database.h"

using testing_support::TempFolder;

namespace {

// Binary mode keeps the bytes as they are on disk, line endings included. A file that cannot be
// opened gives an empty string, so a later search in the text fails instead of the read.
std::string Leer(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncation drops any earlier content, which the reload test and the identifier loop rely on when
// they reuse one path. The stream closes on return, so the text is on disk before the next object
// opens the file.
void Escribir(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The name is captured by value, so the returned function stays valid after the argument is gone.
// An empty optional stands for a computer whose name cannot be obtained.
TConfigFile::NombreEquipoFn Equipo(std::optional<std::string> nombre) {
  return [nombre] { return nombre; };
}

// ---- the ini layer ----

TEST(IniFileLayer, ReadsTypedValuesAndFallsBackOnWhatDoesNotParse) {
  TempFolder dir;
  const auto path = dir.path() / "t.ini";
  // The lines differ in blanks around the name and value, quotes, an empty value and numbers that
  // are not quite numbers. "12abc" begins with digits on purpose: reading it must give the default
  // 9 and not 12.
  Escribir(path,
           "; comment at the top\n"
           "[Caja]\n"
           "Codigo=4\n"
           "codigo2 = -7 \n"
           "Texto=  \"con comillas\"  \n"
           "Malo=12abc\n"
           "Vacio=\n"
           "Flag2=2\n"
           "Flag0=0\n"
           "FlagTexto=yes\n"
           "Real=2.50\n"
           "RealComa=2,5\n"
           "Fecha=04/03/2026\n"
           "Utf=Cafetería\n");
  IniFile ini(path);
  EXPECT_TRUE(ini.FileExists());
  EXPECT_EQ(ini.ReadInteger("Caja", "Codigo", 1), 4);
  EXPECT_EQ(ini.ReadInteger("CAJA", "CODIGO2", 1), -7);  // names without regard to case
  // Blanks outside the quotes are dropped first and the quotes themselves after that, leaving the
  // inner text.
  EXPECT_EQ(ini.ReadString("Caja", "Texto", ""), "con comillas");
  EXPECT_EQ(ini.ReadInteger("Caja", "Malo", 9), 9);
  // The same empty value gives two results: as an integer it does not parse and yields the
  // default, while as a string it is returned as it is.
  EXPECT_EQ(ini.ReadInteger("Caja", "Vacio", 9), 9);
  EXPECT_EQ(ini.ReadString("Caja", "Vacio", "def"), "");  // present but empty is a value
  EXPECT_TRUE(ini.ReadBool("Caja", "Flag2", false));      // any non-zero number is true
  EXPECT_FALSE(ini.ReadBool("Caja", "Flag0", true));
  EXPECT_TRUE(ini.ReadBool("Caja", "FlagTexto", true));   // not a number: the default
  EXPECT_FALSE(ini.ReadBool("Caja", "FlagTexto", false));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Caja", "Real", 0), 2.5);
  // A decimal comma is not accepted. "2,5" gives the default 7, not 2.5 and not a truncated 2.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Caja", "RealComa", 7), 7);
  EXPECT_EQ(ini.ReadDate("Caja", "Fecha", TDateTime()).FormatDate(), "04/03/2026");
  EXPECT_EQ(ini.ReadString("Caja", "Utf", ""), "Cafetería");
  EXPECT_EQ(ini.ReadString("Nada", "Nada", "x"), "x");
  EXPECT_TRUE(ini.ValueExists("caja", "codigo"));
  EXPECT_FALSE(ini.ValueExists("Caja", "Otra"));
  EXPECT_FALSE(ini.SectionExists("Sistema"));
}

TEST(IniFileLayer, WritingKeepsOrderAndComments) {
  TempFolder dir;
  const auto path = dir.path() / "t.ini";
  Escribir(path,
           "; servicio\n"
           "[DataSnap Server]\n"
           "; puerto de escucha\n"
           "HttpPort=8083\n"
           "HttpIp=\n"
           "\n"
           "[Debug]\n"
           "LogDebug=0\n");
  {
    // The block ends this object's life before the file is read back, so the later checks depend
    // on what Save wrote.
    IniFile ini(path);
    ini.WriteInteger("DataSnap Server", "HttpPort", 9090);
    ini.WriteBool("Debug", "LogDebug", true);
    ini.WriteString("Debug", "Nuevo", "añadido");
    ini.WriteFloat("Debug", "Real", 1.5);
    // The section is not in the file yet, so it has to be created after the existing ones.
    ini.WriteString("Zeta", "Clave", "v");
    ini.Save();
  }
  const std::string text = Leer(path);
  EXPECT_NE(text.find("; servicio"), std::string::npos);
  EXPECT_NE(text.find("; puerto de escucha"), std::string::npos);
  // A text that is not found gives npos, the largest size_t, so a missing left side fails the
  // comparison. HttpPort=9090 stands on the right here and on the left in the next check, which
  // covers its presence too.
  EXPECT_LT(text.find("; puerto de escucha"), text.find("HttpPort=9090"));
  EXPECT_LT(text.find("HttpPort=9090"), text.find("HttpIp="));
  EXPECT_LT(text.find("[DataSnap Server]"), text.find("[Debug]"));
  EXPECT_LT(text.find("[Debug]"), text.find("[Zeta]"));
  IniFile again(path);
  EXPECT_EQ(again.ReadInteger("DataSnap Server", "HttpPort", 0), 9090);
  EXPECT_TRUE(again.ReadBool("Debug", "LogDebug", false));
  EXPECT_EQ(again.ReadString("Debug", "Nuevo", ""), "añadido");
  EXPECT_DOUBLE_EQ(again.ReadFloat("Debug", "Real", 0), 1.5);
  EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"DataSnap Server", "Debug", "Zeta"}));
  // LogDebug was changed in place and keeps its position; the two new keys follow in the order
  // they were written.
  EXPECT_EQ(again.ReadSection("Debug"), (std::vector<std::string>{"LogDebug", "Nuevo", "Real"}));

  again.DeleteKey("Debug", "Nuevo");
  again.EraseSection("Zeta");
  again.Save();
  // The removals are read through a third object, so they must have been saved and not just
  // applied in memory.
  IniFile third(path);
  EXPECT_FALSE(third.ValueExists("Debug", "Nuevo"));
  EXPECT_FALSE(third.SectionExists("Zeta"));
}

TEST(IniFileLayer, AMissingFileReadsDefaultsAndIsCreatedBySave) {
  TempFolder dir;
  const auto path = dir.path() / "nuevo.ini";
  IniFile ini(path);
  EXPECT_FALSE(ini.FileExists());
  EXPECT_EQ(ini.ReadInteger("A", "B", 5), 5);
  // Coming right after a read that fell back to its default, this also shows that such a read adds
  // no section.
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("A", "B", "6");
  ini.Save();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(IniFile(path).ReadInteger("A", "B", 5), 6);
}

// ---- the terminal configuration, ini only ----

TEST(ConfigFileIni, AMissingIniGivesTheDocumentedDefaults) {
  TempFolder dir;
  // The file is not created, and the two null pointers leave out the system and the working
  // storage. What remains is the built-in defaults and the injected computer name.
  TConfigFile c((dir.path() / "nada.ini").string(), nullptr, nullptr, Equipo("TPV-BARRA"));
  const std::string common = TVistaPaths::GetInstance().CommonAppDataPath;

  EXPECT_EQ(c.Sistema.IPServidor, "127.0.0.1");
  EXPECT_EQ(c.Sistema.PortServidor, 3050);
  EXPECT_EQ(c.Sistema.RutaBD, "");
  EXPECT_EQ(c.Sistema.ConexionDefecto, 0);
  // The default address is handed out without being added to the ini, so callers can still tell a
  // configured server from an assumed one.
  EXPECT_FALSE(c.Ini->ValueExists("Sistema", "IPServidor"));
  EXPECT_EQ(c.IdTerminal, "TPV-BARRA");
  // Two defaults in a chain: the terminal takes the computer name, and the profile takes the
  // terminal.
  EXPECT_EQ(c.PerfilTerminal, "TPV-BARRA");
  EXPECT_EQ(c.General.ReportsPath, common + "/Informes");
  EXPECT_EQ(c.General.CustomReportsPath, common + "/Informes/Personalizados");
  EXPECT_EQ(c.Caja.Codigo, 1);
  EXPECT_FALSE(c.Caja.CajaPrincipal);
  EXPECT_EQ(c.Caja.ClienteContado, 1);
  EXPECT_EQ(c.Caja.ClienteFacturacion, 1);
  EXPECT_EQ(c.FuenteLocalizadores.Name, "FrnkGothITC HvIt BT");
  EXPECT_EQ(c.FuenteLocalizadores.Size, 8);
  EXPECT_EQ(c.FuenteLocalizadores.Style, 1);
  EXPECT_EQ(c.FuenteTPV.Name, "MS Sans Serif");
  EXPECT_EQ(c.FuenteTPV.Color, kClWindowText);
  EXPECT_EQ(c.FuenteTPV.Size, 8);
  EXPECT_EQ(c.Localizadores.Salon, 1);
  EXPECT_EQ(c.Localizadores.LocalizadorPorDefecto, "");
  EXPECT_EQ(c.Impresoras.AperturaCajon, "27,112,48,25,255");
  EXPECT_EQ(c.Impresoras.SecuenciaCortePapel, "29,86,48");
  EXPECT_TRUE(c.Impresoras.AbrirCajonCierreTicket);
  EXPECT_FALSE(c.Impresoras.CortarPapelFinTicket);
  EXPECT_EQ(c.Impresoras.CopiasTicket, 1);
  EXPECT_EQ(c.Impresoras.CodigoImpTickets, "");
  EXPECT_TRUE(c.Comanda.ImprimirCambioLocalizador);
  EXPECT_EQ(c.Operativa.UltimaFecha, TDateTime::Today());
  EXPECT_EQ(c.Operativa.UltimoTurno, 1);
  EXPECT_EQ(c.Operativa.UltimaCaja, 1);
  EXPECT_EQ(c.BalanzaComSettings.ComNumber, 1);
  EXPECT_EQ(c.BalanzaComSettings.Baud, 9600);
  EXPECT_EQ(c.BalanzaComSettings.SendChar, "$");
  EXPECT_EQ(c.BalanzaComSettings.TriggerChar, 13);
  EXPECT_EQ(c.BalanzaComSettings.TimeOut, 2);
  EXPECT_EQ(c.OrderCardComSettings.ComNumber, 7);
  EXPECT_EQ(c.OrderCardComSettings.Baud, 115200);
  EXPECT_EQ(c.OrderCardComSettings.TriggerChar, 10);
  EXPECT_EQ(c.OrderCardComSettings.SendChar, "");  // the tag reader keeps the record's own values
  EXPECT_EQ(c.OrderCardComSettings.TimeOut, 0);
  EXPECT_EQ(c.CajonesPortamonedas.CajonWarningTime, 10);
  EXPECT_TRUE(c.SmartTill.SegundoPlano);
  EXPECT_EQ(c.CashGuard.Port, "Type:RS232;Name:COM1;");
  EXPECT_EQ(c.ATCashOne.Port, 44333);
  EXPECT_EQ(c.CashInfinity.Fianza, "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(c.SecureMode.TagIDLength, 14);
  EXPECT_EQ(c.OrderCard.ReadTagPrefix, "EVT_OC_READ_");
  EXPECT_TRUE(c.OrderCard.TagHex);
  EXPECT_TRUE(c.OcultarUltimaVenta.Enabled);
  EXPECT_EQ(c.CecaBank.NumTerminal, "01");
  EXPECT_EQ(c.CecaBank.TimeoutUser, "60");
  EXPECT_EQ(c.TPVPCRedsys.Terminal, "1");
  EXPECT_EQ(c.Mailing.MaxLenSms, 160);
  EXPECT_EQ(c.Sinqro.TarifaDefecto, "0");
  EXPECT_TRUE(c.Sinqro.UsarExtras);

  // Without storages every database setting keeps its constructor value.
  EXPECT_TRUE(c.General.IvaIncPrecios);
  EXPECT_EQ(c.General.NDecimales, 2);
  EXPECT_EQ(c.Posarin.IPServidorBD, "127.0.0.1");
  EXPECT_EQ(c.Posarin.PortServidorBD, 3050);
  EXPECT_EQ(c.Posarin.Mascara_Cargo, "Cafetería T <CAJA>/<TICKET>");
  EXPECT_FALSE(c.Posarin.CargosHotel_Activos);
  EXPECT_EQ(c.DateTime.ServerPort, 123);
  EXPECT_TRUE(c.Log.Enabled);
  EXPECT_EQ(c.Botonera.NumColBotonesArticulo, 8);
  EXPECT_EQ(c.Visor.VisorPuerto, "COM1");
  // TDateTime counts in days, so nine in the morning is 9/24 = 0.375.
  EXPECT_EQ(c.Agenda.HoraInicioAgenda, TDateTime(9.0 / 24));
  EXPECT_TRUE(c.ClientesGastoPosarin.empty());
  // With no customers loaded, any customer number gets the default article.
  EXPECT_EQ(c.GetClienteGastoPosarin(5), "B999999");
}

TEST(ConfigFileIni, IniValuesAndTheirDerivedDefaults) {
  TempFolder dir;
  const auto path = dir.path() / "Cartova.ini";
  Escribir(path,
           "[Sistema]\nIPServidor=10.0.0.5\nPortServidor=3051\nRutaBD=/datos/sistema.fdb\n"
           "[Caja]\nCodigo=4\nCajaPrincipal=2\nClienteContado=abc\n"
           "[General]\nIDTerminal=BARRA\n"
           "[Impresoras]\nCodigoImpTickets=TK\nCopiasTicket=3\nAbrirCajonCierreTicket=0\n"
           "[Varios]\nLocalizadoresFont_Style=259\n"
           "[CashDroWS]\nConceptoEntrada=5\nConceptoSalida=6\n"
           "[CajonesPortamonedas]\nConceptoSalida=9\n"
           "[ImpresorasTickets]\nBarra=TERMICA1\nTerraza=TERMICA2\n");
  TConfigFile c(path.string(), nullptr, nullptr, Equipo("EQUIPO"));
  EXPECT_EQ(c.Sistema.IPServidor, "10.0.0.5");
  EXPECT_EQ(c.Sistema.PortServidor, 3051);
  EXPECT_EQ(c.Sistema.RutaBD, "/datos/sistema.fdb");
  EXPECT_TRUE(c.Ini->ValueExists("Sistema", "IPServidor"));
  EXPECT_EQ(c.Caja.Codigo, 4);
  EXPECT_TRUE(c.Caja.CajaPrincipal);        // a boolean written as 2 reads true
  EXPECT_EQ(c.Caja.ClienteContado, 1);      // not a number: the default
  EXPECT_EQ(c.Operativa.UltimaCaja, 4);     // defaults to the till's code
  EXPECT_EQ(c.IdTerminal, "BARRA");
  EXPECT_EQ(c.PerfilTerminal, "BARRA");  // the profile defaults to the terminal
  EXPECT_EQ(c.Impresoras.CodigoImpTickets, "TK");
  EXPECT_EQ(c.Impresoras.CopiasTicket, 3);
  EXPECT_FALSE(c.Impresoras.AbrirCajonCierreTicket);
  // 259 is 256 + 3, so keeping the low byte leaves 3.
  EXPECT_EQ(c.FuenteLocalizadores.Style, 3);  // the low byte only
  // ConceptoEntrada exists just in [CashDroWS], so its 5 is taken over. ConceptoSalida is 6 there
  // and 9 in [CajonesPortamonedas], and the latter is preferred.
  EXPECT_EQ(c.CajonesPortamonedas.ConceptoEntrada, 5);  // from the older section
  EXPECT_EQ(c.CajonesPortamonedas.ConceptoSalida, 9);   // the newer key wins
  // The section is taken whole, as "key=value" lines in file order, because its keys are free
  // names and not a fixed set.
  EXPECT_EQ(c.ImpresorasTickets, (std::vector<std::string>{"Barra=TERMICA1", "Terraza=TERMICA2"}));

  // A reload sees the file as it is now.
  Escribir(path, "[Caja]\nCodigo=7\n");
  c.Reload();
  EXPECT_EQ(c.Caja.Codigo, 7);
  EXPECT_EQ(c.Sistema.IPServidor, "127.0.0.1");
}

TEST(ConfigFileIni, TheTerminalIdentifierFollowsTheComputerNameRules) {
  TempFolder dir;
  const auto path = dir.path() / "t.ini";
  // One row of the table: the injected computer name, the ini line and the identifier that must
  // result. The description is printed when the row fails.
  struct Caso {
    const char* descripcion;
    std::optional<std::string> equipo;
    const char* ini;  // the [General] IDTerminal line, or null for none
    const char* esperado;
  };
  // The computer name is judged before the key. With 14 characters IDTerminal is honoured, with 15
  // or with no name the result is X even though the ini says TERRAZA. When the key is honoured,
  // its own value may still turn into X.
  const Caso casos[] = {
      {"no key: the computer name", std::string("CAJA-14-CARACT"), nullptr, "CAJA-14-CARACT"},
      {"14 characters: the key is read", std::string("CAJA-14-CARACT"), "IDTerminal=TERRAZA", "TERRAZA"},
      {"15 characters: the key is not read", std::string("CAJA-15-CARACTE"), "IDTerminal=TERRAZA", "X"},
      {"no computer name", std::nullopt, "IDTerminal=TERRAZA", "X"},
      {"a leading ? becomes X", std::string("EQUIPO"), "IDTerminal=?ABC", "X"},
      {"all blanks become X", std::string("EQUIPO"), "IDTerminal=   ", "X"},
      {"empty becomes X", std::string("EQUIPO"), "IDTerminal=", "X"},
  };
  for (const Caso& c : casos) {
    // A row without a line still writes an empty file; otherwise the key of an earlier row would
    // remain and be read.
    Escribir(path, c.ini ? std::string("[General]\n") + c.ini + "\n" : std::string());
    TConfigFile cfg(path.string(), nullptr, nullptr, Equipo(c.equipo));
    EXPECT_EQ(cfg.IdTerminal, c.esperado) << c.descripcion;
  }
}

TEST(ConfigFileIni, ProfilePathsAndStoragePaths) {
  TempFolder dir;
  TConfigFile c((dir.path() / "x.ini").string(), nullptr, nullptr, Equipo("E"));
  // The profile and the option are set on the loaded object, so the path is built from the current
  // fields and not from values fixed at load time.
  c.PerfilTerminal = "CAJA01";
  EXPECT_EQ(c.GetPerfilStoragePath("Botonera\\NumColBotonesArticulo"), "Botonera\\NumColBotonesArticulo");
  c.General.ConfVisualTerminal = true;
  // The profile goes in after the first part of the path, and what follows is kept whole, as the
  // three-part path in the next check shows.
  EXPECT_EQ(c.GetPerfilStoragePath("Botonera\\NumColBotonesArticulo"), "Botonera\\CAJA01\\NumColBotonesArticulo");
  EXPECT_EQ(c.GetPerfilStoragePath("A\\B\\C"), "A\\CAJA01\\B\\C");
  // Without a separator there is nothing to put the profile between, and the result is the profile
  // alone. Paths passed in should therefore have the "Section\Key" form.
  EXPECT_EQ(c.GetPerfilStoragePath("Suelto"), "CAJA01");
  // Without a system storage there is no storage path.
  EXPECT_EQ(c.ConcatStoragePath("General", "NDecimales"), "");
}

}  // namespace
