// The console's real windows on the test display: the main window with its device and log lists
// and action states, the device commands reaching a device on 127.0.0.1, the configuration form,
// the QR window (its code read back), the about box, and the start-up rules. Screenshots of the
// main window, the configuration form, the QR window and the about box are kept as artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <ZXing/ReadBarcode.h>

#include "console/arranque_consola.h"
#include "console/comandos_dispositivo.h"
#include "console/control_servicio.h"
#include "console/fmesavant_config.h"
#include "console/fmesavant_interface.h"
#include "console/fqrcode_config.h"
#include "console/fsplash.h"
#include "console/instancia_unica.h"
#include "console/modelo_log.h"
#include "console/reglas_consola.h"
#include "consola_fixture.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/machine_address.h"
#include "support/leer_fichero.h"
#include "support/qt_pruebas.h"
#include "support/recording_notifier.h"
#include "support/udp_device.h"

namespace consola_pruebas {

using testing_support::EsperarEventos;
using testing_support::GuardarCaptura;
using testing_support::LeerFichero;

namespace {

// A log record as the service writes it.
std::string RegistroServicio(const std::string& texto) {
  // A record is 500 bytes: the text padded with blanks, or cut, to 498, and then CR LF. The length
  // counts bytes, so an accented letter in UTF-8 takes two of them. The log tests rely on this
  // size when they write half a record as 250 blanks.
  std::string r = texto;
  r.resize(498, ' ');
  return r + "\r\n";
}

// Keeps the event loop turning for at least the given time and does not return early. It suits
// checks that something stays as it is; where a change is expected, EsperarEventos waits for the
// condition itself.
void EsperarVentana(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reads a QR code from a picture.
std::string LeerQR(const QImage& imagen) {
  // One byte per pixel is what the Lum format below expects. The view does not own the pixels, so
  // this image has to live until the read is done.
  const QImage gris = imagen.convertToFormat(QImage::Format_Grayscale8);
  // The row length is passed because QImage pads rows to a multiple of four bytes: a picture 101
  // pixels wide has rows of 104 bytes, and without the stride each row would be read shifted.
  const ZXing::ImageView vista(gris.constBits(), gris.width(), gris.height(), ZXing::ImageFormat::Lum,
                               static_cast<int>(gris.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  const ZXing::Result r = ZXing::ReadBarcode(vista, hints);
  // The raw bytes are compared, with no text conversion in between. A picture without a readable
  // code gives an empty string, which then fails the caller's comparison.
  const ZXing::ByteArray& bytes = r.bytes();
  return std::string(bytes.begin(), bytes.end());
}

// Members are destroyed from last to first, so the window goes before the data module, and both go
// before the fakes and the installation. The window's context holds plain pointers to datos,
// gestor and reloj, so that order has to be kept when members are added.
class VentanaConsola : public ::testing::Test {
 protected:
  void SetUp() override {
    Aplicacion();
    // The installation is built here from iniInicial as it stands before the test body runs. A
    // test that wants other settings has to replace instalacion itself before it calls Abrir.
    instalacion = std::make_unique<Instalacion>(iniInicial);
  }

  // The console's data module and main window on the installation, with fakes around it.
  void Abrir() {
    // Assigning datos destroys the previous data module, to which an open window would still
    // point. A test that opens twice therefore resets ventana first, and then datos.
    datos = instalacion->Datos();
    ContextoConsola c;
    c.datos = datos.get();
    c.gestor = &gestor;
    c.reloj = &reloj;
    // The console's present is fixed at noon on 14/12/2026, so the ages of the devices in
    // kRegistroTres do not depend on the day the tests run: 11:40 is twenty minutes ago.
    c.ahora = [] { return TDateTime::FromParts(2026, 12, 14, 12, 0).value; };
    c.ipMaquina = [] { return std::string("10.0.0.7"); };
    c.puertoDispositivos = dispositivo.port();
    // Stands in for the file dialog. The lambda reads the member when the action runs, so a test
    // can change the chosen file between two triggers; an empty name is a cancelled dialog.
    c.elegirConfiguracion = [this] { return ficheroElegido; };
    c.abrir = [this](const QString& d) { abiertos.push_back(d.toStdString()); };
    c.bandeja = false;
    ventana = std::make_unique<TFMesavantInterface>(c);
  }

  // The log file's records that hold `texto`.
  int EnLog(const std::string& texto) {
    // The file is read again at each call and counted from its start, so the totals add up over a
    // whole test. The search resumes after each match, which is why `texto` must not be empty: it
    // would then make no progress.
    const std::string todo = LeerFichero(datos->LogFileName);
    int n = 0;
    for (size_t p = 0; (p = todo.find(texto, p)) != std::string::npos; p += texto.size()) ++n;
    return n;
  }

  // Replaces the whole registry. The stream is a temporary, so the file is written and closed when
  // the statement ends. A stream does not create folders: OrdConfig has to exist before the call.
  void Registro(const std::string& devices) {
    std::ofstream(instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat", std::ios::trunc) << devices;
  }

  // The row must exist in the list. The actions are brought up to date by a direct call, so a test
  // can check or trigger them at once without running the event loop.
  void Seleccionar(int fila) {
    ventana->lvDispositivos->clearSelection();
    ventana->lvDispositivos->topLevelItem(fila)->setSelected(true);
    ventana->ActualizarAcciones();
  }

  std::string iniInicial = "[DataSnap Server]\nHttpPort=8083\n";
  std::unique_ptr<Instalacion> instalacion;
  GestorFalso gestor;
  RelojManual reloj;
  // Port 0 lets the system choose a free port, which Abrir then hands to the console. Runs side by
  // side do not compete for a fixed one.
  testing_support::UdpDevice dispositivo{"127.0.0.1", 0};
  std::string ficheroElegido;
  std::vector<std::string> abiertos;
  std::unique_ptr<TMesavantServerData> datos;
  std::unique_ptr<TFMesavantInterface> ventana;
};

// Against the fixed noon the three devices are 20 minutes, 13 hours 55 minutes and 2 hours 45
// minutes old. The last one has neither marca nor ip, to cover fields that are absent from the
// registry.
constexpr const char* kRegistroTres = R"([
  {"id":"8a1f-01","alias":"Barra","marca":"Quelvo","mod":"QH-4","ip":"127.0.0.1","ult":"14/12/2026 11:40"},
  {"id":"8a1f-02","alias":"Terraza","marca":"Tandril","mod":"TP-20","ip":"127.0.0.1","ult":"13/12/2026 22:05"},
  {"id":"8a1f-03","alias":"Salón","mod":"QH-8","ult":"14/12/2026 09:15"}
])";

}  // namespace

TEST_F(VentanaConsola, TheMainWindowShowsDevicesLogAndTheServiceState) {
  instalacion = std::make_unique<Instalacion>();
  fs::create_directories(instalacion->CarpetaDatos() / "OrdConfig");
  Registro(kRegistroTres);
  fs::create_directories(instalacion->CarpetaDatos() / "Log");
  {
    // The stream lives in its own block so that it is closed, with the six records on disk, before
    // the console opens the log. Binary mode keeps the CR LF endings as they are.
    std::ofstream log(instalacion->CarpetaDatos() / "Log" / "KSRV.log", std::ios::binary);
    log << RegistroServicio("14/12/2026 11:58:02-, 2, (null), Estado, Mesavant Server se está iniciando...")
        << RegistroServicio("14/12/2026 11:58:03-, 2, (null), Sistema, Servidor HTTP escuchando en 10.0.0.7:8083")
        << RegistroServicio("14/12/2026 11:59:10-3fa2c1, 2, CASA, Ana, Login correcto desde 10.0.0.21")
        << RegistroServicio("14/12/2026 11:59:42-3fa2c1, 2, CASA, Ana, Comanda enviada a cocina: mesa 12, 4 líneas")
        << RegistroServicio("14/12/2026 12:00:05-, 1, CASA, Sistema, Impresora de barra sin papel, reintentando")
        << RegistroServicio("14/12/2026 12:00:06-, 0, (null), Sistema, Error abriendo BD de sistema: no existe");
  }
  Abrir();
  ventana->show();
  EsperarVentana(100);
  // Until the first watchdog tick the state is unknown: start and stop on, restart and QR off.
  EXPECT_EQ(ventana->Control().ServiceState(), -1);
  EXPECT_TRUE(ventana->acIniciarServer->isEnabled());
  EXPECT_TRUE(ventana->acPararServer->isEnabled());
  EXPECT_FALSE(ventana->acReIniciarServer->isEnabled());
  EXPECT_FALSE(ventana->acQRConexion->isEnabled());
  EXPECT_EQ(ventana->lbSVCVersion->text(), "Mesav@nt v.9.1.0.0");
  // Moving the manual clock makes the watchdog tick without waiting. The state goes from unknown,
  // -1, to the fake manager's 4, and the actions follow it.
  reloj.Avanzar(10000);
  EXPECT_EQ(ventana->Control().ServiceState(), 4);
  EXPECT_FALSE(ventana->acIniciarServer->isEnabled());
  EXPECT_TRUE(ventana->acReIniciarServer->isEnabled());
  EXPECT_TRUE(ventana->acQRConexion->isEnabled());
  EXPECT_EQ(ventana->TextoEstado(), "Estado del servicio: Activo en http://10.0.0.7:8083");

  ASSERT_EQ(ventana->lvDispositivos->topLevelItemCount(), 3);
  EXPECT_EQ(ventana->lvDispositivos->topLevelItem(0)->text(1), "8a1f-01");
  EXPECT_FALSE(ventana->lvDispositivos->topLevelItem(0)->icon(0).isNull());  // 20 minutes ago
  EXPECT_TRUE(ventana->lvDispositivos->topLevelItem(1)->icon(0).isNull());   // 14 hours ago
  EXPECT_EQ(ventana->lvDispositivos->topLevelItem(2)->text(3), "-");
  EXPECT_FALSE(ventana->acIdentificar->isEnabled());  // nothing selected
  Seleccionar(0);
  EXPECT_TRUE(ventana->acIdentificar->isEnabled());
  EXPECT_TRUE(ventana->acIdentificar32->isEnabled());

  ModeloLog& log = ventana->Log();
  // At least six, not exactly six: the records written above take the first rows in file order,
  // and the console may add its own after them.
  ASSERT_GE(log.rowCount(), 6);
  // Row 3 is the fourth record. Its text goes on with \", 4 líneas\", but fields are split at
  // commas, so this column ends at \"mesa 12\".
  EXPECT_EQ(log.data(log.index(3, 4), Qt::DisplayRole).toString(), "Comanda enviada a cocina: mesa 12");
  // The third field of the first record is \"(null)\" and is shown as \"Sistema\"; the word after
  // it, \"Estado\", belongs to the next column.
  EXPECT_EQ(log.data(log.index(0, 2), Qt::DisplayRole).toString(), "Sistema");
  // The record starts with \"14/12/2026 11:59:10-3fa2c1\"; this column keeps the time and drops
  // what follows the hyphen.
  EXPECT_EQ(log.data(log.index(2, 1), Qt::DisplayRole).toString(), "14/12/2026 11:59:10");
  ventana->lvDispositivos->clearSelection();
  Seleccionar(0);
  EsperarVentana(100);
  // An empty result is an error only when the artifacts folder is configured. Without that
  // variable no picture is demanded and the check passes.
  EXPECT_FALSE(GuardarCaptura(*ventana, "consola_principal").empty() && std::getenv("MESAVANT_ARTIFACTS_DIR"));
}

TEST_F(VentanaConsola, HttpIpIsWrittenUnlessTheOperatorPinnedIt) {
  Abrir();
  IniFile ini(instalacion->Ini());
  // The initial settings have no HttpIp, so this value can come only from the fake ipMaquina. Here
  // and below the file is opened anew, so the checks see what is on disk and not a copy in memory.
  EXPECT_EQ(ini.ReadString("DataSnap Server", "HttpIp", ""), "10.0.0.7");
  // The window goes first because it holds a plain pointer to the data module.
  ventana.reset();
  datos.reset();

  // The console's own address follows the machine at the next start...
  {
    IniFile escribir(instalacion->Ini());
    // The key keeps the address the console found by itself. While it equals HttpIp, the setting
    // counts as the console's own and not as one pinned by the operator.
    escribir.WriteString("DataSnap Server", consola::kClaveIpDetectada, "10.0.0.7");
    escribir.Save();
  }
  Abrir();
  EXPECT_EQ(IniFile(instalacion->Ini()).ReadString("DataSnap Server", "HttpIp", ""), "10.0.0.7");
  ventana.reset();
  datos.reset();
  // ...an operator's address stays.
  {
    IniFile escribir(instalacion->Ini());
    escribir.WriteString("DataSnap Server", "HttpIp", "192.168.1.20");
    escribir.Save();
  }
  Abrir();
  EXPECT_EQ(IniFile(instalacion->Ini()).ReadString("DataSnap Server", "HttpIp", ""), "192.168.1.20");
  ventana->StatusBarClick();
  ASSERT_EQ(abiertos.size(), 1u);
  EXPECT_EQ(abiertos[0], "http://192.168.1.20:8083/datasnap/rest/TMesavantServerMethods/conectado");
}

TEST_F(VentanaConsola, TheLogListFollowsTheFileWhileTheWindowIsVisible) {
  Abrir();
  ventana->show();
  EsperarVentana(50);
  ModeloLog& log = ventana->Log();
  // The console may have logged lines of its own on opening, so the checks count from here and not
  // from zero.
  const int antes = log.rowCount();
  {
    // Appends 1250 bytes: two full records of 500 and the first 250 bytes of a third, as a reader
    // would find the file in the middle of a write.
    std::ofstream f(datos->LogFileName, std::ios::binary | std::ios::app);
    f << RegistroServicio("14/12/2026 12:01:00-, 2, (null), Sistema, nuevo uno")
      << RegistroServicio("14/12/2026 12:01:01-, 2, (null), Sistema, nuevo dos") << std::string(250, ' ');
  }
  EXPECT_TRUE(EsperarEventos([&] { return log.rowCount() >= antes + 2; }));
  // The two rows may have appeared at the first look at the file. The further wait gives the
  // follower time for more looks, in which the half record must still not turn into a row.
  EsperarVentana(600);
  EXPECT_EQ(log.rowCount(), antes + 2);  // the half record is not shown
  ventana->hide();
  EsperarVentana(50);
  {
    std::ofstream f(datos->LogFileName, std::ios::binary | std::ios::app);
    // The first 250 blanks complete the pending record, which becomes a full one of 500 blanks,
    // and \"nuevo tres\" comes after it. That makes two more rows, hence antes + 4 at the end.
    f << std::string(250, ' ') << RegistroServicio("14/12/2026 12:01:02-, 2, (null), Sistema, nuevo tres");
  }
  EsperarVentana(800);
  EXPECT_EQ(log.rowCount(), antes + 2);
  ventana->show();
  // Showing the window again has to catch up with what was written while it was hidden, starting
  // from where the reading had stopped and without repeating rows.
  EXPECT_TRUE(EsperarEventos([&] { return log.rowCount() == antes + 4; }));
}

TEST_F(VentanaConsola, DeviceCommandsReachTheSelectedDeviceOnly) {
  fs::create_directories(instalacion->CarpetaDatos() / "OrdConfig");
  // One device that can be reached, one without an address and one whose address is well formed
  // but is a broadcast.
  Registro(R"([{"id":"A","ip":"127.0.0.1"},{"id":"B"},{"id":"C","ip":"255.255.255.255"}])");
  Abrir();
  testing_support::RecordingNotifier notificador;
  notificador.AnswerAsks(true);
  Seleccionar(0);
  ventana->acIdentificar->trigger();
  ventana->acDescargarConfiguracion32->trigger();
  const std::string conf = (instalacion->CarpetaDatos() / "OrdConfig" / "barra.conf").string();
  // The temporary stream closes at the end of the statement, so the action below finds the
  // complete file.
  std::ofstream(conf) << "{\"impresora\":\"Cocina ñ\",\"menú\":\"Café\"}";
  ficheroElegido = conf;
  ventana->acEnviarConfiguracion->trigger();
  // Three datagrams are expected in the order of the triggers. The configuration message is its
  // name, a bar and the content of the file unchanged, accented letters included.
  const auto recibidos = dispositivo.Receive(3);
  EXPECT_EQ(recibidos, (std::vector<std::string>{"MSG_IDENTIFICAR", "MSG_DOWNLOAD_CONFIG",
                                                 "MSG_UPDATE_CONFIG|{\"impresora\":\"Cocina ñ\",\"menú\":\"Café\"}"}));
  EXPECT_EQ(EnLog("Enviado mensaje de identificación al dispositivo con ip 127.0.0.1"), 1);
  EXPECT_EQ(EnLog("Configuración enviada a la ip 127.0.0.1"), 1);

  // A device without an address, and one whose address is a broadcast: nothing goes out.
  Seleccionar(1);
  ventana->acIdentificar->trigger();
  EXPECT_EQ(EnLog("No se ha podido encontrar la IP del dispositivo seleccionado."), 1);
  Seleccionar(2);
  ventana->acIdentificar->trigger();
  // This refusal has its own text, so the log tells an address that may not be used from a device
  // that has none.
  EXPECT_EQ(EnLog("Error identificando dispositivo la dirección 255.255.255.255"), 1);
  // A cancelled file dialog sends nothing and logs nothing.
  Seleccionar(0);
  ficheroElegido.clear();
  const std::string antes = LeerFichero(datos->LogFileName);
  ventana->acEnviarConfiguracion->trigger();
  // That nothing was sent can only be shown by waiting: 300 ms without a datagram. The three
  // earlier messages were already taken out by Receive, so one arriving now would belong to this
  // trigger or to the refused ones.
  EXPECT_TRUE(dispositivo.Receive(1, std::chrono::milliseconds(300)).empty());
  EXPECT_EQ(LeerFichero(datos->LogFileName), antes);
  // An empty configuration file is not sent.
  const std::string vacio = (instalacion->CarpetaDatos() / "OrdConfig" / "vacio.conf").string();
  std::ofstream(vacio).flush();
  ficheroElegido = vacio;
  ventana->acEnviarConfiguracion->trigger();
  EXPECT_EQ(EnLog("El fichero de configuración está vacio."), 1);
  EXPECT_TRUE(dispositivo.Receive(1, std::chrono::milliseconds(300)).empty());
  // A configuration the service's user planted to a file of someone else's, as a link or as a
  // second name of that file made on the same disk: what it names never leaves the machine.
  const fs::path secreto = instalacion->Temporal() / "secreto.txt";
  // The file is outside the data folder but under the same temporary directory, since a hard link
  // cannot cross file systems.
  std::ofstream(secreto) << "clave=1234";
  // One way of giving the file a second name inside OrdConfig. `plantar` takes the existing file
  // first and the new name second, the order of the fs::create_ functions, and `motivo` is the
  // reason expected in the log.
  struct Plantado {
    const char* nombre;
    void (*plantar)(const fs::path& a, const fs::path& nombre);
    const char* motivo;
  };
  const Plantado plantados[] = {
      {"copia.conf", [](const fs::path& a, const fs::path& n) { fs::create_symlink(a, n); },
       "es un enlace simbólico, que no se sigue"},
      {"otra.conf", [](const fs::path& a, const fs::path& n) { fs::create_hard_link(a, n); },
       "tiene más de un nombre (un enlace duro), que no se sigue"},
  };
  for (const Plantado& p : plantados) {
    SCOPED_TRACE(p.nombre);
    const fs::path nombre = instalacion->CarpetaDatos() / "OrdConfig" / p.nombre;
    p.plantar(secreto, nombre);
    ficheroElegido = nombre.string();
    ventana->acEnviarConfiguracion->trigger();
    EXPECT_TRUE(dispositivo.Receive(1, std::chrono::milliseconds(300)).empty());
    // The two reasons differ, so a count of one for each shows that the refusal came from the
    // check meant for that kind of link.
    EXPECT_EQ(EnLog(p.motivo), 1);
  }
}

TEST_F(VentanaConsola, CommandsAreSentToTheAddressAndPortGiven) {
  testing_support::UdpDevice otro("127.0.0.1", 0);
  LogGrabado log;
  EXPECT_TRUE(comandos_dispositivo::Enviar(comandos_dispositivo::Comando::Identificar, "127.0.0.1", otro.port(),
                                           log.Writer()));
  EXPECT_EQ(otro.Receive(1), std::vector<std::string>{"MSG_IDENTIFICAR"});
  // Broadcast, multicast, the unspecified address, a word, and a good address with text behind it.
  // The last shows that the whole string has to be an address, not just its start.
  for (const char* noUnicast : {"255.255.255.255", "224.0.0.1", "0.0.0.0", "no-es-ip", "10.0.0.1; x"})
    EXPECT_FALSE(comandos_dispositivo::DireccionUnicast(noUnicast)) << noUnicast;
  EXPECT_TRUE(comandos_dispositivo::DireccionUnicast("192.168.1.30"));
}

TEST_F(VentanaConsola, EmptyingTheDeviceListLeavesAnEmptyRegistry) {
  fs::create_directories(instalacion->CarpetaDatos() / "OrdConfig");
  Registro(kRegistroTres);
  Abrir();
  ventana->show();
  testing_support::RecordingNotifier notificador;
  notificador.AnswerAsks(false);
  ventana->acRestaurarDispositivos->trigger();
  // With the answer no, the registry must keep its content. The notifier then answers yes and the
  // same action empties it.
  EXPECT_GT(fs::file_size(instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat"), 0u);
  notificador.AnswerAsks(true);
  ventana->acRestaurarDispositivos->trigger();
  // file_size throws when the file does not exist, so this also shows that the registry is emptied
  // and not deleted.
  EXPECT_EQ(fs::file_size(instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat"), 0u);
  // The list is not cleared within the trigger as far as this test requires; it may follow the
  // file a little later, through the event loop.
  EXPECT_TRUE(EsperarEventos([&] { return ventana->lvDispositivos->topLevelItemCount() == 0; }));
}

// The registry's folder belongs to the service's user, who may plant a link there: a console run
// as root neither shows nor empties the file it names.
TEST_F(VentanaConsola, TheDeviceListIsNeverReadOrEmptiedThroughALink) {
  fs::create_directories(instalacion->CarpetaDatos() / "OrdConfig");
  const fs::path ajeno = instalacion->Temporal() / "ajeno.dat";
  std::ofstream(ajeno) << kRegistroTres;
  fs::create_symlink(ajeno, instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat");
  Abrir();
  ventana->show();
  // The linked file holds three devices, so an empty list means that the link was not followed.
  EXPECT_EQ(ventana->lvDispositivos->topLevelItemCount(), 0);
  testing_support::RecordingNotifier notificador;
  notificador.AnswerAsks(true);
  ventana->acRestaurarDispositivos->trigger();
  EXPECT_EQ(LeerFichero(ajeno), kRegistroTres);
  // The link itself has to stay too: the action must not replace it with a new, empty file.
  EXPECT_TRUE(fs::is_symlink(instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat"));
  EXPECT_GE(EnLog("No se puede vaciar la lista de dispositivos"), 1);
  // Nor through a second name of the file, made in the folder on the same disk.
  fs::remove(instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat");
  // The removal above took away the link and left the file it pointed to. A hard link is no longer
  // recognisable by its type, so it has to be told by the number of names the file has.
  fs::create_hard_link(ajeno, instalacion->CarpetaDatos() / "OrdConfig" / "sessions.dat");
  ventana->acRestaurarDispositivos->trigger();
  EXPECT_EQ(LeerFichero(ajeno), kRegistroTres);
  EXPECT_GE(EnLog("tiene más de un nombre (un enlace duro)"), 1);
}

TEST_F(VentanaConsola, TheQrWindowShowsTheConnectionDataOfTheMoment) {
  Abrir();
  ventana->show();
  // The QR action is off until a tick finds the service running, and triggering a disabled action
  // does nothing. Without this step no window would open.
  reloj.Avanzar(10000);
  ventana->acQRConexion->trigger();
  // This pointer is used again after the second trigger, so the first window has to be hidden by
  // then but not yet destroyed.
  TFQRCodeConfig* primera = ventana->FQRCodeConfig();
  ASSERT_TRUE(primera);
  {
    IniFile ini(instalacion->Ini());
    ini.WriteString("DataSnap Server", "HttpIp", "192.168.1.20");
    ini.Save();
  }
  // The file was changed through another IniFile, so the data module's copy has to be read again
  // before the next QR window can show the new address.
  datos->ServiceIni()->Reload();
  ventana->acQRConexion->trigger();
  TFQRCodeConfig* segunda = ventana->FQRCodeConfig();
  ASSERT_TRUE(segunda);
  EXPECT_NE(primera, segunda);
  EXPECT_FALSE(primera->isVisible());
  EXPECT_TRUE(segunda->isVisible());
  EsperarVentana(100);
  const std::string esperado = std::string(consola::kDireccionPaquete) + "BM_AUTOCONFIG|192.168.1.20|8083";
  EXPECT_EQ(LeerQR(segunda->Bitmap()), esperado);
  // The code as drawn on the screen reads the same.
  EXPECT_EQ(LeerQR(segunda->PaintBox1->grab().toImage()), esperado);
  EXPECT_EQ(segunda->windowTitle(), "Mesavant QR");
  GuardarCaptura(*segunda, "consola_qr");
  // While the service does not run the action is off.
  gestor.estado = 1;
  gestor.iniciaAlPedir = false;
  // Another tick is needed, because the action follows the state the watchdog last saw and not the
  // manager directly.
  reloj.Avanzar(10000);
  EXPECT_FALSE(ventana->acQRConexion->isEnabled());
}

TEST_F(VentanaConsola, TheConfigurationFormWritesAllOrNothing) {
  ServicioHttpFalso servicio;
  // The stored port is the one of a fake HTTP server run by the test, so a request sent to the
  // stored address can be counted there.
  iniInicial = "[DataSnap Server]\nHttpIp=127.0.0.1\nHttpPort=" + std::to_string(servicio.Puerto()) +
               "\n[Debug]\nGuardianCada=15\nTipoGuardian=0\n";
  // SetUp had already built an installation from the old text, so it is built again with the new
  // one.
  instalacion = std::make_unique<Instalacion>(iniInicial);
  Abrir();
  testing_support::RecordingNotifier notificador;
  notificador.AnswerAsks(true);
  IniFile& ini = *datos->ServiceIni();
  // Acts as another program: it loads the file, changes one key and saves, without touching the
  // copy the console holds in `ini`. The form can see the change only by reading the file again.
  auto otroEscritor = [this](const char* seccion, const char* clave, const char* valor) {
    IniFile otro(instalacion->Ini());
    otro.WriteString(seccion, clave, valor);
    otro.Save();
  };
  // Changed by someone else after the console loaded the file: the form shows it.
  otroEscritor("DataSnap Server", "Memoria", "700");
  // The first callback makes the data module load the settings after a save, and the second turns
  // the form's numeric level into a LogLevel for the log. The form itself does not know the data
  // module.
  TFMesavantConfig formulario(ini, [this] { datos->LoadConfig(); }, [this](int n, std::string_view c, std::string_view m) {
    datos->WriteLog(static_cast<LogLevel>(n), c, m);
  }, ventana.get());
  formulario.show();
  EsperarVentana(100);
  // Filling in the fields on opening must not count as an edit; otherwise the accept button would
  // be on from the start.
  EXPECT_FALSE(formulario.FModified());
  EXPECT_FALSE(formulario.btAceptar->isEnabled());
  EXPECT_EQ(formulario.edGuardianCada->text(), "15");
  EXPECT_EQ(formulario.edMaxMem->text(), "700");
  GuardarCaptura(formulario, "consola_configuracion");

  // The notification test goes to the stored port, not to one typed and not yet accepted.
  formulario.edHttpPort->setText("1");
  // The typed port is 1 and the stored one is the fake server's. The single request counted there
  // shows which of the two was used.
  EXPECT_TRUE(formulario.btBroadcastTestClick());
  EXPECT_EQ(servicio.Peticiones("/datasnap/rest/TMesavantServerMethods/NotificationTest"), 1);

  const std::string antes = LeerFichero(instalacion->Ini());
  // One invalid edit goes together with a valid one, the check box that turns TipoGuardian from 0
  // to 1. The refusal has to cover both, so the valid change must not reach the file or the data
  // module.
  formulario.edHttpPort->setText("");
  formulario.cbControlURL->click();
  EXPECT_TRUE(formulario.btAceptar->isEnabled());
  formulario.acAcceptExecute();
  EXPECT_TRUE(formulario.isVisible());
  // The dialog has not finished: it stays open with the typed values, so that the operator can
  // correct the port and accept again, as is done below.
  EXPECT_EQ(formulario.result(), 0);
  ASSERT_FALSE(notificador.entries().empty());
  EXPECT_EQ(notificador.entries().back().text, "El puerto debe ser un número entre 1 y 65535.");
  EXPECT_EQ(notificador.entries().back().kind, Notifier::Kind::Warning);
  EXPECT_EQ(LeerFichero(instalacion->Ini()), antes);
  EXPECT_EQ(datos->TipoGuardian, 0);

  formulario.edHttpPort->setText("9090");
  formulario.edRebootHora->setText("3,15");
  // A key the service writes while the form is open is kept by the save.
  otroEscritor("DataSnap Server", "StartTime", "14/12/2026 10:00:00");
  formulario.acAcceptExecute();
  EXPECT_FALSE(formulario.isVisible());
  EXPECT_EQ(formulario.result(), QDialog::Accepted);
  // Read from disk by a new object, so the values below are what another program would find. The
  // form's own edits stand beside the two keys written by someone else, Memoria and StartTime.
  IniFile leido(instalacion->Ini());
  EXPECT_EQ(leido.ReadInteger("DataSnap Server", "HttpPort", 0), 9090);
  EXPECT_EQ(leido.ReadString("Debug", "RebootHoraStr", ""), "3,15");
  EXPECT_EQ(leido.ReadInteger("Debug", "TipoGuardian", 0), 1);
  EXPECT_EQ(leido.ReadString("DataSnap Server", "StartTime", ""), "14/12/2026 10:00:00");
  EXPECT_EQ(leido.ReadInteger("DataSnap Server", "Memoria", 0), 700);
  EXPECT_EQ(datos->TipoGuardian, 1);  // the data module took it at once

  // Cancel after edits leaves the file untouched.
  const std::string guardado = LeerFichero(instalacion->Ini());
  // Both callbacks are null, so cancelling has to work without reloading the settings or writing
  // to the log.
  TFMesavantConfig otro(ini, nullptr, nullptr, ventana.get());
  otro.edMaxMem->setText("800");
  otro.acCancelExecute();
  EXPECT_EQ(LeerFichero(instalacion->Ini()), guardado);
}

// A console run as another user than the one the settings belong to cannot give the rewritten
// file back to its owner: the form says so in a box and in the log, and the file stays as it was.
TEST_F(VentanaConsola, ASaveThatWouldTakeTheSettingsFromTheirOwnerWritesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the settings belong to another user";
  const passwd* servicio = ::getpwnam("daemon");
  if (!servicio) GTEST_SKIP() << "needs the user daemon";
  // getpwnam may return the same static record at the next call, so the ids are copied before
  // asking for the second user.
  const uid_t uidServicio = servicio->pw_uid;
  const gid_t gidServicio = servicio->pw_gid;
  const passwd* otro = ::getpwnam("nobody");
  if (!otro) GTEST_SKIP() << "needs the user nobody";
  const uid_t uidOtro = otro->pw_uid;
  const gid_t gidOtro = otro->pw_gid;
  // The settings are the service's, and anyone may write them and their folder: only their owner
  // is in the way.
  for (const fs::path& p : {instalacion->Temporal(), instalacion->Temporal() / "common",
                            instalacion->CarpetaDatos().parent_path()})
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  // Write permission on the folder is what lets another user create, rename and delete files in
  // it. With it granted, a refused save cannot be put down to the folder.
  fs::permissions(instalacion->CarpetaDatos(), fs::perms::all);
  ASSERT_EQ(::chown(instalacion->Ini().c_str(), uidServicio, gidServicio), 0);
  fs::permissions(instalacion->Ini(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  Abrir();
  testing_support::RecordingNotifier notificador;
  TFMesavantConfig formulario(*datos->ServiceIni(), [this] { datos->LoadConfig(); },
                              [this](int n, std::string_view c, std::string_view m) {
                                datos->WriteLog(static_cast<LogLevel>(n), c, m);
                              },
                              ventana.get());
  formulario.show();
  formulario.edMaxMem->setText("900");
  // Taken after the window has opened, because opening it may itself write HttpIp to the file.
  const std::string antes = LeerFichero(instalacion->Ini());
  {
    // This thread reaches files as the other user, without root's rights over them.
    ::setfsgid(gidOtro);
    ::setfsuid(uidOtro);
    // On Linux these ids hold for the calling thread alone, so the save has to run in this one.
    // They are set back to root right after it, before the checks and the cleaning up.
    formulario.acAcceptExecute();
    ::setfsuid(0);
    ::setfsgid(0);
  }
  EXPECT_TRUE(formulario.isVisible());
  ASSERT_FALSE(notificador.entries().empty());
  const std::string caja = notificador.entries().back().text;
  EXPECT_EQ(notificador.entries().back().kind, Notifier::Kind::Error);
  // rfind with position 0 tests the beginning only. The text goes on after the colon, and that
  // part is left open here.
  EXPECT_EQ(caja.rfind("No se ha podido guardar la configuración: " + instalacion->Ini().string() +
                           " pertenece a daemon:",
                       0),
            0u)
      << caja;
  // The effective user is still root during the save. Naming nobody shows that the form goes by
  // the identity used for file access and not by geteuid.
  EXPECT_NE(caja.find("se ejecuta como nobody"), std::string::npos) << caja;
  // The log has to carry the text of the box word for word, once.
  EXPECT_EQ(EnLog(caja), 1);
  EXPECT_EQ(LeerFichero(instalacion->Ini()), antes);
  struct stat st {};
  ASSERT_EQ(::stat(instalacion->Ini().c_str(), &st), 0);
  // A new file renamed over the old one would belong to nobody. The unchanged owner and the mode
  // 0666 show that the original is still in place; the mask drops the file type bits from st_mode.
  EXPECT_EQ(st.st_uid, uidServicio);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  // No temporary file of the abandoned save may remain. Names beginning with \"KSRV.ini.\" count
  // as such, except the lock file, which is allowed to stay.
  for (const auto& e : fs::directory_iterator(instalacion->CarpetaDatos()))
    EXPECT_EQ(e.path().filename().string().rfind("KSRV.ini.", 0) == 0 &&
                  e.path().filename() != "KSRV.ini.lock",
              false)
        << e.path() << " left behind";
}

// "auto" in HttpIp: the console writes the machine's address there, the one the service takes
// for "auto" itself, and reads "auto" as that address wherever it builds one.
TEST_F(VentanaConsola, HttpIpAutoIsTheMachinesAddressForTheConsoleToo) {
  instalacion = std::make_unique<Instalacion>("[DataSnap Server]\nHttpIp=auto\nHttpPort=8083\n");
  {
    IniFile ini(instalacion->Ini());
    // Checked before the window exists, because opening it replaces \"auto\" in the file with the
    // address and there would be nothing left to interpret.
    EXPECT_EQ(consola::LeerDireccion(ini).ip, net::MachineAddress());
  }
  datos = instalacion->Datos();
  // The context is filled in by hand because Abrir sets a fake ipMaquina. Left unset here, the
  // console has to find the machine's real address.
  ContextoConsola c;
  c.datos = datos.get();
  c.gestor = &gestor;
  c.reloj = &reloj;
  c.bandeja = false;
  ventana = std::make_unique<TFMesavantInterface>(c);
  EXPECT_EQ(IniFile(instalacion->Ini()).ReadString("DataSnap Server", "HttpIp", ""), net::MachineAddress());
}

TEST_F(VentanaConsola, TheAboutBoxShowsTheVersionsAndSavesItsPictureOnlyWhenAsked) {
  Abrir();
  TFSplash& splash = ventana->Splash();
  EXPECT_FALSE(splash.btnCerrar->isVisible());
  EXPECT_EQ(splash.lbSVCVersion->text(), "Servicio ver.: 9.1.0.0");
  EXPECT_EQ(gestor.lecturasVersion, 1);  // the label and the about box share one reading
  EXPECT_TRUE(splash.lbGUIVersion->text().startsWith("Interface ver.: "));
  EXPECT_FALSE(splash.LabelLegalCopyright->text().isEmpty());
  EXPECT_EQ(splash.windowTitle(), "Pelkor - KSRV Mesavant Server GUI -> Acerca");
  // The about action shows it modally with its close button: close it from inside.
  QTimer::singleShot(200, [&splash] {
    EXPECT_TRUE(splash.btnCerrar->isVisible());
    GuardarCaptura(splash, "consola_acerca");
    splash.btnCerrar->click();
  });
  // The call returns only when the box closes, so the timer that presses its button had to be set
  // before it. The timer runs inside the box's own event loop.
  ventana->acAcerca->trigger();
  EXPECT_FALSE(splash.btnCerrar->isVisible());
  // The console's own version block names the maker's support page: the link opens it.
  abiertos.clear();
  splash.LabelWWWMouseUp(QPoint(1, 1));
  ASSERT_EQ(abiertos.size(), 1u);
  EXPECT_EQ(abiertos[0].rfind("https://", 0), 0u) << abiertos[0];

  // The link opens the support address only when released over it.
  std::vector<QString> abiertosSplash;
  // A copy of the console's block in which only the WWW entry of the first table changes; the loop
  // binds by reference, so the assignment reaches the copy.
  TVersionBlock bloque = ConsoleVersionBlock();
  for (auto& [nombre, valor] : bloque.Strings[0])
    if (nombre == "WWW") valor = "https://soporte.example/mesavant";
  TAppVersionInfo::SetOwnVersionBlock(bloque);
  TAppVersionInfo version;
  // The version takes its strings here, while the changed block is the current one. The block is
  // shared by the whole program, so it is put back at once; `version` keeps the test address, as
  // the check of the opened link shows.
  version.SetEnabled(true);
  TAppVersionInfo::SetOwnVersionBlock(ConsoleVersionBlock());
  const fs::path antes = fs::current_path();
  // The picture's name is relative to the current folder, so the test moves to its temporary one.
  // The setting holds for the whole process and is restored at the end for the tests that follow.
  fs::current_path(instalacion->Temporal());
  {
    TFSplash sin(version, "9.1.0.0", {}, nullptr, [&](const QString& d) { abiertosSplash.push_back(d); });
    sin.show();
    EsperarVentana(50);
    sin.LabelWWWMouseDown();
    EXPECT_NE(sin.LabelWWW->styleSheet().indexOf("rgb(255,0,0)"), -1);
    // The point is left of the label. The colour goes back from red to blue on release either way,
    // but the address is opened only for a point inside.
    sin.LabelWWWMouseUp(QPoint(-5, 3));
    EXPECT_TRUE(abiertosSplash.empty());
    EXPECT_NE(sin.LabelWWW->styleSheet().indexOf("rgb(0,0,255)"), -1);
    sin.LabelWWWMouseUp(QPoint(1, 1));
    ASSERT_EQ(abiertosSplash.size(), 1u);
    EXPECT_EQ(abiertosSplash[0], "https://soporte.example/mesavant");
    EXPECT_FALSE(fs::exists(instalacion->Temporal() / "Splash.bmp"));
  }
  {
    // The same box with the -GI argument: this alone makes showing it leave the picture, which the
    // block above found absent.
    TFSplash con(version, "9.1.0.0", {"-GI"});
    con.show();
    EsperarVentana(50);
    EXPECT_TRUE(fs::exists(instalacion->Temporal() / "Splash.bmp"));
  }
  fs::current_path(antes);
}

TEST_F(VentanaConsola, ClosingHidesTheWindowAndOnlySalirEndsIt) {
  Abrir();
  ventana->show();
  EsperarVentana(50);
  // close() returns false when the window refuses the close event. The program goes on, and the
  // window is merely put out of sight.
  EXPECT_FALSE(ventana->close());
  // Minimised or hidden are both accepted, so the test does not depend on which of the two the
  // console chooses.
  EXPECT_TRUE(ventana->isMinimized() || !ventana->isVisible());
  EXPECT_TRUE(gestor.Acciones().empty());  // the service is left alone
  ventana->Restaurar();
  EsperarVentana(50);
  EXPECT_TRUE(ventana->isVisible());
  EXPECT_FALSE(ventana->isMinimized());
  ventana->acSalirExecute();
  EXPECT_FALSE(ventana->isVisible());
  // Leaving the console must not stop the service either: the manager has received no order since
  // the start.
  EXPECT_TRUE(gestor.Acciones().empty());
}

TEST_F(VentanaConsola, TheUpdateSearchRunsThroughWhatTheProgramSet) {
  Abrir();
  EXPECT_TRUE(ventana->TimerActualizacion.isSingleShot());
  EXPECT_EQ(ventana->TimerActualizacion.interval(), 20000);
  EXPECT_TRUE(ventana->TimerActualizacion.isActive());
  ventana->acActualizacion->trigger();
  // With no search set by the program, the action has to say so in the log and do nothing else.
  EXPECT_EQ(EnLog("La búsqueda de actualizaciones no está disponible."), 1);
  std::vector<bool> llamadas;
  ventana->SetBusquedaActualizaciones([&](bool silent) { llamadas.push_back(silent); });
  ventana->acActualizacion->trigger();
  // The argument is false because the operator asked for the search and expects an answer; the
  // timer's own search is the silent one.
  EXPECT_EQ(llamadas, std::vector<bool>{false});
  // Without a system database the silent search is not run.
  ventana->TimerActualizacionTimer();
  EXPECT_EQ(llamadas, std::vector<bool>{false});
  // The timer's function is called directly, long before the 20 seconds are over, so it has to
  // stop the timer itself to keep the search from being tried again.
  EXPECT_FALSE(ventana->TimerActualizacion.isActive());
}

TEST_F(VentanaConsola, AStartThatFailsSaysWhyInTheLogAndOnTheScreen) {
  // Removing one file of the installation is enough to make the start fail while the log can still
  // be written.
  fs::remove(instalacion->Temporal() / "exe" / "Brisomel.exe");
  testing_support::RecordingNotifier notificador;
  notificador.AnswerAsks(true);
  ContextoConsola c;
  c.gestor = &gestor;
  c.reloj = &reloj;
  c.bandeja = false;
  ConsolaArrancada consola = ArrancarConsola(instalacion->Temporal() / "exe", c);
  EXPECT_FALSE(consola.ventana);
  // Two messages in order: first the file that was not found, by name, and then the failure of the
  // start as a whole.
  ASSERT_EQ(notificador.texts().size(), 2u);
  EXPECT_NE(notificador.texts()[0].find("Brisomel.exe"), std::string::npos);
  EXPECT_EQ(notificador.texts()[1].rfind("No se ha podido iniciar la consola:", 0), 0u);
  // The data module is returned even without a window, since it knows where the log with the
  // reason is.
  ASSERT_TRUE(consola.datos);
  EXPECT_NE(LeerFichero(consola.datos->LogFileName).find("Error iniciando la consola: "), std::string::npos);
  EXPECT_TRUE(gestor.Acciones().empty());

  // With the installation complete the same start gives the window.
  instalacion = std::make_unique<Instalacion>();
  // The context is the one used for the failed start, so the difference in outcome comes from the
  // files alone.
  ConsolaArrancada buena = ArrancarConsola(instalacion->Temporal() / "exe", c);
  EXPECT_TRUE(buena.ventana);
}

TEST(InstanciaConsola, ASecondStartBringsTheFirstToTheFront) {
  Aplicacion();
  // The process number keeps this test apart from other runs on the same machine, which would
  // otherwise already hold the name.
  const QString nombre = "Mesavant Server GUI prueba " + QString::number(QCoreApplication::applicationPid());
  InstanciaUnica primera(nombre);
  ASSERT_TRUE(primera.Reclamar());
  int mostrada = 0;
  primera.OnMostrar = [&] { ++mostrada; };
  InstanciaUnica segunda(nombre);
  EXPECT_FALSE(segunda.Reclamar());
  // The failed claim is also what notifies the first instance. The notice arrives through the
  // event loop, so it has to be waited for, and the handler runs once for one start.
  EXPECT_TRUE(EsperarEventos([&] { return mostrada == 1; }));
}

}  // namespace consola_pruebas
