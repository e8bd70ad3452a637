// The console's rules without a window: watchdog interval, service addresses and status texts,
// log records and device rows as the lists show them, the QR text, the settings form's ini round
// trip, command-line switches, the service manager's commands, and the shared window conventions.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "console/forma_base.h"
#include "console/gestor_servicio.h"
#include "console/recursos_consola.h"
#include "console/reglas_consola.h"
#include "console/traducciones_qt.h"
#include "service/service_health.h"
#include "consola_fixture.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/service_control.h"

namespace consola {

using testing_support::LeerFichero;
using testing_support::TempFolder;

namespace {

// The temporary stream closes at the end of its statement, so the text is on disk before IniFile
// opens it. A second call with the same folder replaces the file.
IniFile IniDeTexto(const TempFolder& tmp, const std::string& texto) {
  const auto p = tmp.path() / "KSRV.ini";
  std::ofstream(p) << texto;
  return IniFile(p);
}

// Builds a fixed-size record: 498 bytes padded with spaces plus the line end make 500. resize
// counts bytes and not letters, so an accented letter in UTF-8 takes two, and longer text is cut.
std::string RegistroLogPrueba(const std::string& texto) {
  std::string r = texto;
  r.resize(498, ' ');
  return r + "\r\n";
}

}  // namespace

// The ini holds seconds and the result is in milliseconds: 15 gives 15000 and 45 is held at 30000.
// A missing key and a value that isn't a number both give 10 seconds, not the minimum. 99999999
// would overflow a 32-bit int if it were multiplied by 1000 before being limited.
TEST(ReglasConsola, TheWatchdogIntervalIsHeldBetweenOneAndThirtySeconds) {
  struct Caso {
    const char* ini;
    int esperado;
  } casos[] = {
      {"[Debug]\nGuardianCada=0\n", 1000},    {"[Debug]\nGuardianCada=-3\n", 1000},
      {"[Debug]\nGuardianCada=1\n", 1000},    {"[Debug]\nGuardianCada=15\n", 15000},
      {"[Debug]\nGuardianCada=45\n", 30000},  {"", 10000},
      {"[Debug]\nGuardianCada=diez\n", 10000}, {"[Debug]\nGuardianCada=99999999\n", 30000},
  };
  for (const Caso& c : casos) {
    TempFolder tmp;
    EXPECT_EQ(IntervaloGuardian(IniDeTexto(tmp, c.ini)), c.esperado) << c.ini;
  }
}

TEST(ReglasConsola, AddressesAndStatusTextsComeFromTheServiceIni) {
  TempFolder tmp;
  const DireccionServicio porDefecto = LeerDireccion(IniDeTexto(tmp, ""));
  EXPECT_EQ(porDefecto.Metodo("conectado"), "http://127.0.0.1:8083/datasnap/rest/TMesavantServerMethods/conectado");
  const DireccionServicio d = LeerDireccion(IniDeTexto(tmp, "[DataSnap Server]\nHttpIp=192.168.1.20\nHttpPort=9000\n"));
  EXPECT_EQ(d.Metodo("online"), "http://192.168.1.20:9000/datasnap/rest/TMesavantServerMethods/online");
  // States 2 and 5 share a text, as do 3 and 6. State 4, the running one, is the only one here
  // that shows the address.
  const std::pair<int, std::string> estados[] = {
      {0, "El servicio Mesavant no está instalado."},
      {1, "Estado del servicio: Detenido"},
      {2, "Estado del servicio: Iniciando..."},
      {3, "Estado del servicio: Deteniendo..."},
      {4, "Estado del servicio: Activo en http://192.168.1.20:9000"},
      {5, "Estado del servicio: Iniciando..."},
      {6, "Estado del servicio: Deteniendo..."},
      {7, "Estado del servicio: En pausa"},
  };
  for (const auto& [estado, texto] : estados) EXPECT_EQ(TextoEstado(estado, d), texto) << estado;
}

TEST(ReglasConsola, OnlyPlainHostsAndPortsAreRequested) {
  for (const char* bueno : {"127.0.0.1", "192.168.1.20", "servidor-bar.local", "::1", "fe80::1"})
    EXPECT_TRUE(HostValido(bueno)) << bueno;
  // Spaces, slashes, quotes and shell characters are refused, and so is a leading hyphen, which a
  // program could take for an option. A hyphen inside a name, as in servidor-bar.local, is
  // accepted.
  for (const char* malo : {"", "1.2.3.4; rm -rf /", "host/ruta", "a b", "$(id)", "`id`", "-x", "h\"ost", "h&x"})
    EXPECT_FALSE(HostValido(malo)) << malo;
  // 70000 lies above 65535, the highest TCP port, and 0 can't be connected to.
  EXPECT_TRUE(PuertoValido(8083));
  EXPECT_FALSE(PuertoValido(0));
  EXPECT_FALSE(PuertoValido(70000));
}

TEST(ReglasConsola, HttpIpFollowsTheMachineUnlessTheOperatorPinnedIt) {
  struct Caso {
    const char* actual;
    const char* anterior;
    std::optional<std::string> escrito;
  } casos[] = {
      {"", "", "10.0.0.7"},                          // no address yet
      {"auto", "", "10.0.0.7"},                      // asked to follow the machine
      {"AUTO", "10.0.0.5", "10.0.0.7"},
      {"10.0.0.5", "10.0.0.5", "10.0.0.7"},          // the console's own from the last start
      {"192.168.1.20", "10.0.0.5", std::nullopt},    // the operator's
      {"192.168.1.20", "", std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(IpAEscribir(c.actual, c.anterior, "10.0.0.7"), c.escrito) << c.actual;
}

TEST(ReglasConsola, ALogRecordShowsItsMessageUpToItsFirstComma) {
  // The pieces between commas are time, level, database, user and message. The time ends at the
  // hyphen, so "-ab12" is dropped, and "(null)" is shown as Sistema.
  const auto r = LeerRegistroLog(RegistroLogPrueba("14/12/2026 10:00:01-ab12, 5, (null), (null), Enviado, con coma, y otra"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->hora, "14/12/2026 10:00:01");
  EXPECT_EQ(r->baseDatos, "Sistema");
  EXPECT_EQ(r->usuario, "Sistema");
  EXPECT_EQ(r->mensaje, "Enviado");
  EXPECT_EQ(r->nivel, 5);

  // Empty pieces count: a record with an empty database field keeps its columns in place.
  const auto vacio = LeerRegistroLog(RegistroLogPrueba("14/12/2026 10:00:01-, 2,, Ana,"));
  ASSERT_TRUE(vacio);
  EXPECT_EQ(vacio->baseDatos, "");
  EXPECT_EQ(vacio->usuario, "Ana");
  EXPECT_EQ(vacio->mensaje, "");

  // Without a hyphen the whole first piece is the time.
  const auto sinGuion = LeerRegistroLog(RegistroLogPrueba("14/12/2026 10:00:01, 2, CASA, Sistema, Iniciado"));
  ASSERT_TRUE(sinGuion);
  EXPECT_EQ(sinGuion->hora, "14/12/2026 10:00:01");
  EXPECT_EQ(sinGuion->baseDatos, "CASA");

  // A level that isn't a number gives -1, and the record is still shown.
  const auto sinNivel = LeerRegistroLog(RegistroLogPrueba("14/12/2026 10:00:01-x, nivel, CASA, Sistema, Texto"));
  ASSERT_TRUE(sinNivel);
  EXPECT_EQ(sinNivel->nivel, -1);

  const auto acentos = LeerRegistroLog(RegistroLogPrueba("14/12/2026 10:00:01-, 0, (null), Mesavant GUI, Configuración válida"));
  ASSERT_TRUE(acentos);
  EXPECT_EQ(acentos->mensaje, "Configuración válida");

  // Three pieces are too few for a record, so there is no result at all.
  EXPECT_FALSE(LeerRegistroLog(RegistroLogPrueba("14/12/2026 10:00:01, 2, CASA")));
}

TEST(ReglasConsola, DeviceRowsFollowTheRegistry) {
  // A fixed noon makes the ages exact: A1 logged in at 07:00, five hours before, and B2 at 05:00,
  // seven hours before.
  const double ahora = TDateTime::FromParts(2026, 12, 14, 12, 0).value;
  const std::string registro = R"([
    {"id":"A1","alias":"Barra","marca":"Quelvo","mod":"QH-4","ip":"10.0.0.21","ult":"14/12/2026 07:00","bd":"CASA"},
    {"alias":"sin id"},
    {"id":"","alias":"id vacío"},
    {"id":"B2","alias":"Terraza","mod":"QH-8","ult":"14/12/2026 05:00"},
    {"id":"C3"},
    {"id":"D4","ult":"ayer"},
    {"id":"E5"}
  ])";
  const auto filas = LeerRegistroDispositivos(registro, ahora);
  // Entries with a missing or empty id are passed over and the load goes on. D4's date can't be
  // read, which stops the load: A1, B2 and C3 stay, and E5, though valid, is not reached.
  ASSERT_EQ(filas.size(), 3u);  // the bad "ult" of D4 ends the load
  EXPECT_EQ(filas[0].id, "A1");
  EXPECT_EQ(filas[0].direccion, "10.0.0.21");
  EXPECT_EQ(filas[0].imagen, 3);  // 5 hours ago
  EXPECT_EQ(filas[1].marca, "-");
  EXPECT_EQ(filas[1].ip, "-");
  // A missing ip is shown as "-", but `direccion` stays empty, so the dash can't be mistaken for
  // an address to connect to.
  EXPECT_EQ(filas[1].direccion, "");
  EXPECT_EQ(filas[1].imagen, -1);  // 7 hours ago
  EXPECT_EQ(filas[2].alias, "-");
  EXPECT_EQ(filas[2].ultimoLogin, "-");
  EXPECT_EQ(filas[2].imagen, -1);
  // Broken JSON, an object in place of the list and a list of bare numbers give no rows and no
  // exception.
  for (const char* vacio : {"", "no es json", "{}", "[1,2]"})
    EXPECT_TRUE(LeerRegistroDispositivos(vacio, ahora).empty()) << vacio;

  // Numbers read as they are written, whatever their kind.
  const auto numeros = LeerRegistroDispositivos(
      R"([{"id":1.5,"alias":12},{"id":18446744073709551615,"alias":-3},{"id":1e300,"alias":0.1}])", ahora);
  ASSERT_EQ(numeros.size(), 3u);
  EXPECT_EQ(numeros[0].id, "1.5");
  EXPECT_EQ(numeros[0].alias, "12");
  EXPECT_EQ(numeros[1].id, "18446744073709551615");
  EXPECT_EQ(numeros[1].alias, "-3");
  EXPECT_EQ(numeros[2].alias, "0.1");
  EXPECT_FALSE(numeros[2].id.empty());
}

TEST(ReglasConsola, TheQrTextEndsWithTheServersAddress) {
  TempFolder tmp;
  const std::string texto =
      TextoAutoConfig(LeerDireccion(IniDeTexto(tmp, "[DataSnap Server]\nHttpIp=192.168.1.20\nHttpPort=8083\n")));
  EXPECT_EQ(texto, std::string(kDireccionPaquete) + "BM_AUTOCONFIG|192.168.1.20|8083");
  // The ending is 32 characters long: 1 for "?", 13 for BM_AUTOCONFIG, 12 for the address, 4 for
  // the port and 2 separators. As the "?" isn't part of the text added above, it must be the last
  // character of kDireccionPaquete.
  EXPECT_EQ(texto.substr(texto.size() - 32), "?BM_AUTOCONFIG|192.168.1.20|8083");
  EXPECT_EQ(TextoAutoConfig(LeerDireccion(IniDeTexto(tmp, ""))),
            std::string(kDireccionPaquete) + "BM_AUTOCONFIG|127.0.0.1|8083");
}

TEST(ReglasConsola, SettingsOfAnEmptyIniShowTheDefaults) {
  TempFolder tmp;
  const AjustesServicio a = LeerAjustes(IniDeTexto(tmp, ""));
  EXPECT_EQ(a.httpPort, "8083");
  EXPECT_EQ(a.memoria, "500");
  // "0" is what an absent key gives. A key that is present but empty reads as an empty text, as
  // the saving test below shows.
  EXPECT_EQ(a.rebootHoraStr, "0");
  EXPECT_EQ(a.rebootCada, "0");
  EXPECT_EQ(a.guardianCada, "10");
  EXPECT_FALSE(a.avisosComandas || a.controlUrl || a.rebootAlt || a.logDebug || a.envioMonitores);
}

TEST(ReglasConsola, SavingWritesEveryKeyOfTheFormAndNoOther) {
  TempFolder tmp;
  // The ini mixes keys the form owns with others it must leave alone. RebootHora differs from
  // RebootHoraStr by its ending alone, so a mix-up of the two would show here.
  IniFile ini = IniDeTexto(tmp,
                           "[DataSnap Server]\nHttpIp=10.0.0.5\nStartTime=14/12/2026\n[Debug]\nRebootHora=3\n"
                           "RebootHoraStr=\nTipoGuardian=2\nMetodoReinicio=2\nLogDebug=5\n[Red]\nBroadcastIP=10.0.0.255\n"
                           "[KSRV]\nLastcheck=1\n");
  AjustesServicio a = LeerAjustes(ini);
  EXPECT_EQ(a.rebootHoraStr, "");  // present but empty: no daily stop
  // Both keys hold 2, which doesn't count as switched on, while LogDebug=5 does. Saving then
  // normalizes them: 2 becomes 0 and 5 becomes 1.
  EXPECT_FALSE(a.controlUrl);
  EXPECT_FALSE(a.rebootAlt);
  EXPECT_TRUE(a.logDebug);
  a.httpPort = "9090";
  EscribirAjustes(ini, a);
  // A second IniFile reads the file again, so the checks see what reached the disk and not what
  // `ini` holds in memory.
  IniFile leido(tmp.path() / "KSRV.ini");
  EXPECT_EQ(leido.ReadString("DataSnap Server", "HttpPort", ""), "9090");
  EXPECT_EQ(leido.ReadString("Debug", "RebootHoraStr", "x"), "");
  EXPECT_EQ(leido.ReadString("Debug", "TipoGuardian", ""), "0");
  EXPECT_EQ(leido.ReadString("Debug", "MetodoReinicio", ""), "0");
  EXPECT_EQ(leido.ReadString("Debug", "LogDebug", ""), "1");
  // GuardianCada wasn't in the file; saving writes the default the form was showing.
  EXPECT_EQ(leido.ReadString("Debug", "GuardianCada", ""), "10");
  // Untouched: what the form never writes.
  EXPECT_EQ(leido.ReadString("Debug", "RebootHora", ""), "3");
  EXPECT_EQ(leido.ReadString("DataSnap Server", "HttpIp", ""), "10.0.0.5");
  EXPECT_EQ(leido.ReadString("DataSnap Server", "StartTime", ""), "14/12/2026");
  EXPECT_EQ(leido.ReadString("Red", "BroadcastIP", ""), "10.0.0.255");
  EXPECT_EQ(leido.ReadString("KSRV", "Lastcheck", ""), "1");
  EXPECT_EQ(LeerAjustes(leido).httpPort, "9090");
}

TEST(ReglasConsola, AnInvalidValueWritesNothingAtAll) {
  struct Caso {
    const char* campo;
    // A pointer to member lets each row name the field it spoils, so one loop serves them all.
    std::string AjustesServicio::*miembro;
    const char* valor;
  } casos[] = {
      {"puerto vacío", &AjustesServicio::httpPort, ""},
      {"puerto fuera de rango", &AjustesServicio::httpPort, "70000"},
      {"memoria", &AjustesServicio::memoria, "mucha"},
      {"horas", &AjustesServicio::rebootHoraStr, "3,25"},
      {"horas con texto", &AjustesServicio::rebootHoraStr, "3;4"},
      // The service matches "3", never "03": the form refuses what would never restart.
      {"hora con cero delante", &AjustesServicio::rebootHoraStr, "03"},
      {"reinicio cada", &AjustesServicio::rebootCada, ""},
      {"guardián", &AjustesServicio::guardianCada, "-"},
  };
  for (const Caso& c : casos) {
    TempFolder tmp;
    IniFile ini = IniDeTexto(tmp, "[DataSnap Server]\nHttpPort=8083\n");
    const std::string antes = LeerFichero(tmp.path() / "KSRV.ini");
    AjustesServicio a = LeerAjustes(ini);
    // A valid change is made first. If values were written one by one until the bad one was met,
    // Memoria=900 could slip through. In the memory row the bad value replaces this one.
    a.memoria = "900";
    a.*(c.miembro) = c.valor;
    EXPECT_FALSE(ValidarAjustes(a).empty()) << c.campo;
    EXPECT_THROW(EscribirAjustes(ini, a), std::invalid_argument) << c.campo;
    // The file must be unchanged byte for byte, and the open IniFile must not hold the new value
    // either, since a later save could write it out.
    EXPECT_EQ(LeerFichero(tmp.path() / "KSRV.ini"), antes) << c.campo;
    EXPECT_EQ(ini.ReadString("DataSnap Server", "Memoria", "sin escribir"), "sin escribir") << c.campo;
  }
}

// A refused list names the item the service would never match and why: it compares each item,
// as written, with the clock's hour written 0 to 23; an hour written otherwise gets its form.
TEST(ReglasConsola, ARefusedRestartHourSaysWhyTheServiceWouldNeverMatchIt) {
  // The message is put together from fixed parts around the offending item, so each row spells out
  // just what differs.
  const std::string porque = "\", porque compara cada hora, tal como está escrita, con la hora del reloj escrita 0, 1, 2 ... 23";
  const std::string comas = ". Separe las horas con comas (por ejemplo 3,15).";
  // Ends with an open quotation mark, which `porque` closes after the item.
  const std::string inicio = "Horas de reinicio diario: el servicio no se reiniciaría nunca con \"";
  struct Caso {
    const char* lista;
    std::string mensaje;
  } casos[] = {
      {"03", inicio + "03" + porque + "; escriba 3" + comas},
      {"3, 015", inicio + "015" + porque + "; escriba 15" + comas},
      {"3;15", inicio + "3;15" + porque + comas},
      {"24", inicio + "24" + porque + comas},
      {"3,x", inicio + "x" + porque + comas},
      {"3,15", ""},
  };
  // For "3, 015" the message names 015 alone, without its space, and suggests 15. "3;15" is quoted
  // whole because a semicolon separates nothing. 24 and x get no suggestion, as no hour of the day
  // is meant by them.
  for (const Caso& c : casos) {
    TempFolder tmp;
    IniFile ini = IniDeTexto(tmp, "[DataSnap Server]\nHttpPort=8083\n");
    AjustesServicio a = LeerAjustes(ini);
    a.rebootHoraStr = c.lista;
    EXPECT_EQ(ValidarAjustes(a), c.mensaje) << c.lista;
  }
}

// The form takes the daily restart hours by the service's own rule: each list it accepts is one
// whose every hour the service's hourly check matches.
TEST(ReglasConsola, TheDailyRestartHoursFollowTheServicesRule) {
  // Commas and spaces both separate hours, and spaces around them are harmless. The ends of the
  // range, 0 and 23, are accepted, while 24 and -1 are not. An empty list is valid too.
  struct Caso {
    const char* lista;
    bool aceptada;
  } casos[] = {{"", true},       {"3", true},     {"3,15", true}, {"3 15", true}, {" 0 , 23 ", true},
               {"3;15", false},  {"03", false},   {"24", false},  {"-1", false},  {"3,x", false}};
  for (const Caso& c : casos) {
    TempFolder tmp;
    IniFile ini = IniDeTexto(tmp, "[DataSnap Server]\nHttpPort=8083\n");
    AjustesServicio a = LeerAjustes(ini);
    a.rebootHoraStr = c.lista;
    EXPECT_EQ(ValidarAjustes(a).empty(), c.aceptada) << c.lista;
    if (!c.aceptada) continue;
    // The accepted text is given to the service's own parser, and each hour found must then be
    // matched by its hourly check. If the two rules drift apart, this fails.
    const auto horas = ServiceHealth::HourList(c.lista);
    ASSERT_TRUE(horas) << c.lista;
    for (int h : *horas) EXPECT_TRUE(ServiceHealth::HourListed(c.lista, h)) << c.lista << " " << h;
  }
}

// Qt's own boxes and dialogs speak the system's language (Spanish where the system names none),
// as the console's titles do.
TEST(ReglasConsola, QtsOwnButtonsAreTranslated) {
  // Qt needs an application object before a message box can be built.
  consola_pruebas::Aplicacion();
  // The C locale names no language, so it goes through the Spanish fallback.
  for (const QLocale& idioma : {QLocale(QLocale::Spanish, QLocale::Spain), QLocale::c()}) {
    QTranslator* traductor = traducciones_qt::Instalar(idioma);
    ASSERT_NE(traductor, nullptr) << idioma.name().toStdString();
    QMessageBox caja(QMessageBox::Question, "Mesavant Server", "¿Desea continuar?", QMessageBox::Yes | QMessageBox::No);
    // Qt marks the shortcut letter with "&", whose position isn't of interest here.
    EXPECT_EQ(caja.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Sí"));
    EXPECT_EQ(caja.button(QMessageBox::No)->text().remove('&'), "No");
    // translate returns the source text when it finds no translation, so a different text proves
    // that one is loaded.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    // The translator is taken out and deleted before the next round; otherwise the second locale
    // could pass with the first one's texts.
    QCoreApplication::removeTranslator(traductor);
    delete traductor;
  }
}

TEST(ReglasConsola, SwitchesAndVersionTexts) {
  // A switch starts with "-" or "/", its case is ignored, and the whole argument must match: "gi"
  // lacks the sign and "-gix" has a letter too many.
  EXPECT_TRUE(TieneInterruptor({"-gi"}, "gi"));
  EXPECT_TRUE(TieneInterruptor({"x", "/GI"}, "gi"));
  EXPECT_TRUE(TieneInterruptor({"-Gi"}, "gi"));
  EXPECT_FALSE(TieneInterruptor({"gi"}, "gi"));
  EXPECT_FALSE(TieneInterruptor({"-gix"}, "gi"));
  EXPECT_FALSE(TieneInterruptor({}, "gi"));
  EXPECT_EQ(VersionDeSalida("MesavantServerSvc 9.1.0.0\n"), "9.1.0.0");
  // Without a number after the program's name the version reads DEBUG, the same as for no output
  // at all.
  EXPECT_EQ(VersionDeSalida("MesavantServerSvc \n"), "DEBUG");
  EXPECT_EQ(VersionDeSalida(""), "DEBUG");
}

namespace {

// Answers systemctl's show with a fixed text and records every command with its arguments.
class RunnerGrabado : public CommandRunner {
 public:
  std::string salida;
  // Returned by each Run, whichever program is called; Launch doesn't use it and reports success.
  int codigo = 0;
  std::vector<std::string> comandos;
  int Run(const std::string& program, const std::vector<std::string>& args, std::string* output,
          std::chrono::milliseconds) override {
    comandos.push_back(Linea(program, args));
    // Any program other than systemctl is taken for the service's binary and answers with a
    // version line.
    if (output) *output = program == "systemctl" ? salida : "MesavantServerSvc 9.2.1.0\n";
    return codigo;
  }
  bool Launch(const std::string& program, const std::vector<std::string>& args) override {
    // The "&" marks commands that were launched and not waited for, so the expected list also
    // fixes which of the two ways was used.
    comandos.push_back("&" + Linea(program, args));
    return true;
  }
  // Arguments are joined with "|", so one that contained a space or had been merged with its
  // neighbour would show in the comparison.
  static std::string Linea(const std::string& p, const std::vector<std::string>& a) {
    std::string l = p;
    for (const auto& x : a) l += "|" + x;
    return l;
  }
};

}  // namespace

TEST(ReglasConsola, SystemdIsAskedWithArgumentListsNeverAShell) {
  auto runner = std::make_shared<RunnerGrabado>();
  GestorServicioSystemd gestor("MesavantServerSvc.service", runner);
  runner->salida = "LoadState=loaded\nActiveState=active\nSubState=running\n";
  EXPECT_EQ(gestor.Estado(), 4);
  gestor.Iniciar();
  // Five modes leave four commands in the list below, so one of them issues none. The others go
  // from a plain stop to SIGTERM for the main process and SIGKILL for the whole unit.
  for (int m = 0; m < 5; ++m) gestor.Parar(m);
  EXPECT_EQ(runner->comandos,
            (std::vector<std::string>{
                "systemctl|show|--property=LoadState|--property=ActiveState|--property=SubState|MesavantServerSvc.service",
                "systemctl|--no-block|--no-ask-password|start|MesavantServerSvc.service",
                "systemctl|--no-block|--no-ask-password|stop|MesavantServerSvc.service",
                "&systemctl|--no-ask-password|stop|MesavantServerSvc.service",
                "systemctl|--no-ask-password|kill|--kill-who=main|--signal=SIGTERM|MesavantServerSvc.service",
                "&systemctl|--no-ask-password|kill|--signal=SIGKILL|MesavantServerSvc.service"}));
  // A failed unit counts as stopped, 1. A unit systemd doesn't know and an empty output both count
  // as not installed, 0.
  const std::pair<std::string, int> estados[] = {
      {"LoadState=not-found\nActiveState=inactive\n", 0}, {"LoadState=loaded\nActiveState=inactive\n", 1},
      {"LoadState=loaded\nActiveState=failed\n", 1},      {"LoadState=loaded\nActiveState=activating\n", 2},
      {"LoadState=loaded\nActiveState=deactivating\n", 3}, {"", 0}};
  for (const auto& [salida, estado] : estados) EXPECT_EQ(GestorServicioSystemd::EstadoDeSalida(salida), estado) << salida;

  // Version takes the binary's path from ExecStart and runs that file with --version, so it
  // reports the installed program's version. Without a path there is nothing to run and it answers
  // DEBUG.
  runner->salida = "ExecStart={ path=/opt/mesavant/bin/MesavantServerSvc ; argv[]=/opt/mesavant/bin/MesavantServerSvc ; }\n";
  EXPECT_EQ(gestor.Version(), "9.2.1.0");
  EXPECT_EQ(runner->comandos.back(), "/opt/mesavant/bin/MesavantServerSvc|--version");
  runner->salida = "ExecStart=\n";
  EXPECT_EQ(gestor.Version(), "DEBUG");
  // The failing exit code stays set for the rest of the test, so Iniciar below fails as well, and
  // its output decides that the reason is denied access.
  runner->codigo = 1;
  EXPECT_EQ(gestor.Estado(), 0);
  runner->salida = "Failed to start: Access denied\n";
  EXPECT_EQ(gestor.Iniciar(), GestorServicio::Resultado::AccesoDenegado);
}

TEST(FormaBase, ExportNamesFollowTheControlsNames) {
  using forma_base::Exportable;
  using forma_base::NombreExportacion;
  // The control's name loses its type prefix and becomes lower case: dbgArticulos gives articulos.
  // An empty result means that no useful name is left, as with names that contain "grid" in any
  // case or still carry the class name. A data grid accepts an unknown prefix (xxVentas gives
  // ventas), while a list without "lv" gives nothing.
  struct Caso {
    Exportable tipo;
    const char* nombre;
    const char* clase;
    const char* prefijo;
    const char* esperado;
  } casos[] = {
      {Exportable::RejillaDatos, "dbgArticulos", "", "", "articulos"},
      {Exportable::RejillaDatos, "MiGrid", "", "", ""},
      {Exportable::RejillaDatos, "dbGRIDx", "", "", ""},
      {Exportable::RejillaDatos, "db", "", "", ""},
      {Exportable::RejillaDatos, "xxVentas", "", "", "ventas"},
      {Exportable::Lista, "lvClientes", "", "", "clientes"},
      {Exportable::Lista, "Clientes", "", "", ""},
      {Exportable::Lista, "lvListView", "", "", ""},
      {Exportable::RejillaTexto, "sgTotales", "", "", "totales"},
      {Exportable::Textos, "memNotas", "TMemo", "mem", "notas"},
      {Exportable::Textos, "Memo1TMemo", "TMemo", "mem", ""},
      {Exportable::Textos, "lbLista", "TListBox", "lb", "lista"},
      {Exportable::Textos, "synSql", "TSynEdit", "syn", "sql"},
  };
  for (const Caso& c : casos) EXPECT_EQ(NombreExportacion(c.tipo, c.nombre, c.clase, c.prefijo), c.esperado) << c.nombre;
}

TEST(FormaBase, ColumnNamesNumbersAndKeys) {
  using namespace forma_base;
  std::vector<std::string> campos;
  // Names are trimmed and compared without case, and a 1 is appended until the name is free. "
  // TOTAL " first clashes with Total, then as TOTAL1 with total1, and ends as TOTAL11. Blank
  // titles start from Campo.
  for (const char* t : {"Total", "total", " TOTAL ", "", " "}) campos.push_back(NombreCampoUnico(campos, t));
  EXPECT_EQ(campos, (std::vector<std::string>{"Total", "total1", "TOTAL11", "Campo", "Campo1"}));
  // Separators, a sign and the euro symbol are allowed, but there must be a digit: "€" alone is no
  // number, and neither is an amount in dollars.
  EXPECT_TRUE(EsTextoNumerico("1.234,50 €"));
  EXPECT_TRUE(EsTextoNumerico("-3"));
  EXPECT_FALSE(EsTextoNumerico("12 $"));
  EXPECT_FALSE(EsTextoNumerico("abc"));
  EXPECT_FALSE(EsTextoNumerico("€"));
  // The keyboard's plus becomes the numeric pad's unless one of the first two flags is set. The
  // third flag turns both point keys into a comma and leaves other keys, such as 65, as they are.
  EXPECT_EQ(TraducirTecla(kTeclaMasTeclado, false, false, false), kTeclaMasNumerico);
  EXPECT_EQ(TraducirTecla(kTeclaMasTeclado, false, true, false), kTeclaMasTeclado);
  EXPECT_EQ(TraducirTecla(kTeclaMasTeclado, true, false, false), kTeclaMasTeclado);
  EXPECT_EQ(TraducirTecla(kTeclaPunto, false, false, true), kTeclaComa);
  EXPECT_EQ(TraducirTecla(kTeclaPuntoNumerico, false, false, true), kTeclaComa);
  EXPECT_EQ(TraducirTecla(kTeclaPunto, false, false, false), kTeclaPunto);
  EXPECT_EQ(TraducirTecla(65, false, false, true), 65);
}

TEST(RecursosConsola, EveryActionImageHasAGreyedCopy) {
  // The images need Qt's application object before they are loaded.
  consola_pruebas::Aplicacion();
  const auto& imagenes = recursos_consola::Acciones32();
  const auto& grises = recursos_consola::AccionesDeshabilitadas32();
  ASSERT_EQ(imagenes.size(), 7u);
  // Checked before the loop, which uses one index for both lists.
  ASSERT_EQ(grises.size(), imagenes.size());
  for (size_t i = 0; i < imagenes.size(); ++i) {
    EXPECT_FALSE(imagenes[i].isNull()) << i;
    EXPECT_EQ(imagenes[i].size(), QSize(32, 32)) << i;
    EXPECT_EQ(grises[i].size(), imagenes[i].size()) << i;
  }
  for (int n = 0; n <= 5; ++n) EXPECT_FALSE(recursos_consola::ImagenNivel(n).isNull()) << n;
  // A level outside the known ones gives a null image, which callers can test for, and no
  // exception.
  EXPECT_TRUE(recursos_consola::ImagenNivel(9).isNull());

  // The greying rule on known pixels: the transparent background turns into the grey 208 and is
  // transparent; black becomes 128; white 255; a pixel that comes out 208 is transparent too.
  QImage prueba(4, 1, QImage::Format_ARGB32);
  prueba.setPixel(0, 0, qRgba(0, 0, 0, 0));
  prueba.setPixel(1, 0, qRgba(0, 0, 0, 255));
  prueba.setPixel(2, 0, qRgba(255, 255, 255, 255));
  prueba.setPixel(3, 0, qRgba(160, 160, 164, 255));
  // The expected values fit half the brightness plus 128: black gives 0 + 128 = 128, white 127 +
  // 128 = 255, and the grey of 160 gives 80 + 128 = 208, the value that is made transparent.
  const QImage gris = recursos_consola::Deshabilitada(prueba);
  // Just the opacity is compared for the two transparent pixels, as their colour can't be seen.
  EXPECT_EQ(qAlpha(gris.pixel(0, 0)), 0);
  EXPECT_EQ(gris.pixel(1, 0), qRgba(128, 128, 128, 255));
  EXPECT_EQ(gris.pixel(2, 0), qRgba(255, 255, 255, 255));
  EXPECT_EQ(qAlpha(gris.pixel(3, 0)), 0);
}

}  // namespace consola
