// The update form, its confirmation dialog and the console's update search, against a stand-in
// update service on 127.0.0.1; screenshots of the form and the dialog under the virtual display.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/actualizacion_busqueda.h"
#include "console/actualizacion_dialogo.h"
#include "console/actualizacion_formulario.h"
#include "console/forma_base.h"
#include "console/notificador_qt.h"
#include "console/qush_cliente.h"
#include "platform/ini_file.h"
#include "qush_servidor_prueba.h"
#include "support/recording_notifier.h"

namespace {

using testing_support::EsperarEventos;
using qush_prueba::TServidorQUSHPrueba;

// Saves a picture of the widget when MESAVANT_ARTIFACTS_DIR names a folder, which is created if
// needed. Without the variable, or with an empty one, nothing is written, so the tests run the
// same with or without pictures.
void CapturaActualizacion(QWidget* w, const char* nombre) {
  const char* carpeta = std::getenv("MESAVANT_ARTIFACTS_DIR");
  if (carpeta == nullptr || *carpeta == '\0') return;
  std::filesystem::create_directories(carpeta);
  w->grab().save(QString::fromStdString((std::filesystem::path(carpeta) / nombre).string()));
}

// What the bytes say does not matter, only how many there are: the size sets how long the download
// lasts, and the signature is made over these same bytes.
std::string InstaladorFormulario(size_t bytes) { return std::string(bytes, 'M'); }

// The limits are not alike: 1024 is already shown in KB, but 1048576 still reads 1024.00 KB/s, so
// the change to MB needs more than that. 3145728 / 1048576 gives 3.00.
TEST(FormularioActualizacion, TransferRatesShowTheirUnit) {
  const std::vector<std::pair<int64_t, std::string>> casos = {
      {1000, "1000.00  bytes/s"}, {2048, "2.00  KB/s"},     {3145728, "3.00  MB/s"},
      {1024, "1.00  KB/s"},       {1048576, "1024.00  KB/s"}, {0, "0.00  bytes/s"},
  };
  for (const auto& [bps, texto] : casos) EXPECT_EQ(TextoVelocidadDescarga(bps), texto) << bps;
}

class FormularioActualizacionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qush_prueba::AplicacionQUSH();
    // The process number and the test's name keep parallel runs apart; what an earlier run may
    // have left there is removed.
    carpeta_ = std::filesystem::temp_directory_path() /
               ("actualizacion_formulario_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(carpeta_);
    servidor_ = std::make_unique<TServidorQUSHPrueba>(carpeta_ / "tls");
    // The client is given the folder `programa`, so the service writes its qush.ini there before
    // the client is made.
    servidor_->EscribirQushIni(carpeta_ / "programa");
    servidor_->SetDatosAPP("codigo=3,\"nombre=Mesavant Server\",\"descripcion=Telecomandas\"");
    TdmQUSHClient::Opciones o;
    o.carpetaPrograma = carpeta_ / "programa";
    o.autoridades = servidor_->Autoridad();
    // The clock reads `ahora_` at each call, so a test moves the time for client, form and search
    // by changing that one field.
    o.reloj = [this] { return ahora_; };
    servicio_ = std::make_unique<TdmQUSHClient>(std::move(o));
    ini_ = std::make_unique<IniFile>(carpeta_ / "KSRV.ini");
    instalado_ = {"KSRV", TVersion(9, 0, 4, 0)};
    entorno_.servicio = servicio_.get();
    entorno_.carpetaDatosUsuario = carpeta_ / "usuario";
    // Nothing is really opened: the program and its arguments are noted as one text, such as
    // "xdg-open <folder>", and the caller is told that it worked.
    entorno_.abrir = [this](const QString& p, const QStringList& a) {
      abiertos_.push_back(p.toStdString() + " " + a.join(" ").toStdString());
      return true;
    };
    entorno_.reloj = [this] { return ahora_; };
  }
  // The service goes first because it was given a folder inside the tree that is removed next.
  void TearDown() override {
    servidor_.reset();
    std::filesystem::remove_all(carpeta_);
  }

  // The service offers version `v` with a signed installer.
  std::string Ofrecer(const TVersion& v, const std::string& notas = "", size_t bytes = 20000, int pausaMs = 0) {
    // The signature in the reply is computed over exactly these bytes, the same ones that are
    // served for download.
    const std::string datos = InstaladorFormulario(bytes);
    servidor_->PonerFichero("/descargas/MesavantServerGUI.deb", {datos, pausaMs > 0 ? size_t{16 * 1024} : size_t{0}, pausaMs});
    const std::string url = servidor_->Base() + "/descargas/MesavantServerGUI.deb";
    const std::string respuesta = EscribirTextoComa({
        "fecha=01/03/2026 10:00:00", "urlInstalacion=" + url, "urlInstruccionesInstalacion=" + notas,
        "major=" + std::to_string(v.Major), "minor=" + std::to_string(v.Minor),
        "release=" + std::to_string(v.Release), "build=" + std::to_string(v.Build), "firma=" + servidor_->Firmar(datos)});
    // The form asks GetActualizaciones and the silent search GetActualizaciones2; both get the
    // same reply, so an offer holds for either path.
    servidor_->SetActualizaciones(respuesta);
    servidor_->SetActualizaciones2(respuesta);
    return url;
  }

  // The options borrow the ini file and the client as plain pointers, so they must not outlive the
  // fixture.
  TOpcionesActualizacion Opciones() {
    TOpcionesActualizacion o;
    o.ini = ini_.get();
    o.productCode = "KSRV";
    o.version = instalado_.Version;
    o.customerNumber = 4321;
    o.sistemaConectado = [] { return true; };
    // Just the message is kept; the level and the other text are dropped, so the tests compare
    // messages alone.
    o.log = [this](int, std::string_view, std::string_view m) { log_.emplace_back(m); };
    o.carpetaDatosUsuario = entorno_.carpetaDatosUsuario;
    o.abrir = entorno_.abrir;
    o.servicio = servicio_.get();
    o.reloj = entorno_.reloj;
    return o;
  }

  // Answers every confirmation dialog that comes up with `boton` ("ok", "cancel", "escape").
  void ResponderDialogos(const std::string& boton, const char* captura = nullptr) {
    // A dialog blocks its caller in an event loop of its own, so the answer has to come from a
    // timer that runs inside that loop. It looks every 20 ms and keeps going after an answer,
    // which lets one call serve several dialogs.
    auto* temporizador = new QTimer(QCoreApplication::instance());
    QObject::connect(temporizador, &QTimer::timeout, temporizador, [this, boton, captura, temporizador] {
      auto* dialogo = qobject_cast<TFYesNoDialog*>(QApplication::activeModalWidget());
      // Another kind of modal window, such as the update form itself, gives null here and is left
      // alone.
      if (dialogo == nullptr || !dialogo->isVisible()) return;
      ++dialogos_;
      if (captura != nullptr) CapturaActualizacion(dialogo, captura);
      if (boton == "ok") dialogo->OKBtn->click();
      else dialogo->CancelBtn->click();
      (void)temporizador;
    });
    temporizador->start(20);
    // The fixture owns the timer, so the answers stop when the test ends. Deleting a Qt child also
    // takes it off its parent's list, so it is not deleted twice.
    temporizadores_.emplace_back(temporizador);
  }

  // Opens the file again instead of asking `ini_`, so it sees just what has really been saved to
  // disk.
  std::string LastCheck() const { return IniFile(carpeta_ / "KSRV.ini").ReadString("KSRV", "Lastcheck", ""); }

  // Cuts each line after its first "|", which removes the time: "10:00:00|0|Descarga completa"
  // becomes "0|Descarga completa". A continuation line starts with "|" and loses just that sign.
  // Without any "|" the line stays whole, as npos + 1 is 0.
  static std::vector<std::string> SinHora(const std::vector<std::string>& lineas) {
    std::vector<std::string> r;
    for (const std::string& l : lineas) r.push_back(l.substr(l.find('|') + 1));
    return r;
  }

  std::filesystem::path carpeta_;
  std::unique_ptr<TServidorQUSHPrueba> servidor_;
  std::unique_ptr<TdmQUSHClient> servicio_;
  std::unique_ptr<IniFile> ini_;
  TProgramaInstalado instalado_;
  TEntornoActualizar entorno_;
  // A fixed moment, so the tests can compare "Lastcheck" with an exact text.
  TDateTime ahora_ = TDateTime::FromParts(2026, 3, 1, 10, 0, 0);
  std::vector<std::string> abiertos_;
  std::vector<std::string> log_;
  int dialogos_ = 0;
  std::vector<std::unique_ptr<QTimer>> temporizadores_;
  testing_support::RecordingNotifier notifier_;
};

TEST_F(FormularioActualizacionTest, CheckOnStartFollowsTheSettingOrALastCheckTwoMonthsOld) {
  struct Caso {
    const char* general;  // nullptr: no key
    double diasDesdeUltima;  // < 0: no Lastcheck
    bool marcada;
  };
  // No setting or "1" ticks the box whatever the last check. With "0" it is ticked when the last
  // check is too old, the limit lying between 60.8 and 60.9 days, or when there is none.
  const std::vector<Caso> casos = {
      {nullptr, 1, true}, {"1", 1, true}, {"0", 1, false}, {"0", 60.8, false}, {"0", 60.9, true}, {"0", -1, true},
  };
  for (const Caso& c : casos) {
    IniFile ini(carpeta_ / "caso.ini");
    // The cases share one file, so what the previous one wrote is erased first; otherwise a case
    // without a key would find the old one.
    ini.EraseSection("General");
    ini.EraseSection("KSRV");
    if (c.general != nullptr) ini.WriteString("General", "KSRV", c.general);
    if (c.diasDesdeUltima >= 0) {
      ini.WriteString("KSRV", "Lastcheck", TDateTime(ahora_.value - c.diasDesdeUltima).FormatDateTime());
    }
    EXPECT_EQ(ComprobarAlIniciar(ini, "KSRV", ahora_), c.marcada) << (c.general ? c.general : "-") << " "
                                                                  << c.diasDesdeUltima;
  }

  // A tick computed from an old last check is written back at once.
  ini_->WriteString("General", "KSRV", "0");
  // 61 days is past the limit, so the box comes up ticked against the stored "0", and the file
  // must already say "1" without any click.
  ini_->WriteString("KSRV", "Lastcheck", TDateTime(ahora_.value - 61).FormatDateTime());
  ini_->Save();
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  EXPECT_TRUE(form.cbCheckOnStart->isChecked());
  EXPECT_EQ(IniFile(carpeta_ / "KSRV.ini").ReadString("General", "KSRV", ""), "1");
  // Unticking is saved at once too: the test does not call Save before reading the file again.
  form.cbCheckOnStart->setChecked(false);
  EXPECT_EQ(IniFile(carpeta_ / "KSRV.ini").ReadString("General", "KSRV", ""), "0");

  TFActualizar sinIni(nullptr, 4321, &instalado_, &ruta, nullptr, entorno_);
  // The form was not shown, so isVisible would be false in any case; isHidden is true just when
  // the box itself is hidden.
  EXPECT_TRUE(sinIni.cbCheckOnStart->isHidden());
}

TEST_F(FormularioActualizacionTest, ProbeDownShowsTheErrorLineAndRecordsNoCheck) {
  // The file is rewritten after SetUp built the client, and the new address still has to count.
  // Nothing is expected to listen on port 1, so the probe fails.
  std::ofstream(carpeta_ / "programa" / "qush.ini") << "[Server]\nURL=https://127.0.0.1:1/datasnap/rest/TQUSH/IsAlive\n";
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  form.show();
  // The check starts by itself once the form is shown; the wait lets events run until the form
  // counts one check as finished.
  ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }));
  EXPECT_EQ(SinHora(form.Lineas()),
            (std::vector<std::string>{"0|Buscando actualizaciones para el cliente 4321 ...",
                                      "0|Comprobando conexión a Internet ...",
                                      "1|¡No se puede conectar con el servicio de actualizaciones Q.U.S.H.!"}));
  // The date is left alone when the probe fails, so a time without connection does not pass for a
  // check.
  EXPECT_EQ(LastCheck(), "");
  EXPECT_TRUE(form.isVisible());
  form.close();
}

TEST_F(FormularioActualizacionTest, UpToDateAndNoUpdateAndNoNameAreShownAsLinesAndRecordTheCheck) {
  struct Caso {
    std::string datosApp;
    bool conVersion;
    std::vector<std::string> cola;  // the lines after "Conectando ..."
  };
  const std::vector<Caso> casos = {
      {"codigo=3,\"nombre=Mesavant Server\"", true,
       {"0|Buscando actualizaciones disponibles para Mesavant Server ...", "0|La aplicación está al día:",
        "-1|No hay actualizaciones más recientes"}},
      {"codigo=3,\"nombre=Mesavant Server\"", false,
       {"0|Buscando actualizaciones disponibles para Mesavant Server ...", "0|No hay actualizaciones disponibles"}},
      {"codigo=3", false, {"0|Buscando actualizaciones disponibles para  ...", "0|No hay actualizaciones disponibles"}},
  };
  for (const Caso& c : casos) {
    servidor_->SetDatosAPP(c.datosApp);
    if (c.conVersion) Ofrecer(TVersion(9, 0, 4, 0));
    else servidor_->SetActualizaciones("");
    // Takes away the date left by the previous case, so the one compared below was written by this
    // pass.
    ini_->EraseSection("KSRV");
    ini_->Save();
    std::string ruta;
    TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
    form.show();
    ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }));
    std::vector<std::string> esperadas = {"0|Buscando actualizaciones para el cliente 4321 ...",
                                          "0|Comprobando conexión a Internet ...",
                                          "0|Conectando con el servicio web Q.U.S.H. Cloud ..."};
    esperadas.insert(esperadas.end(), c.cola.begin(), c.cola.end());
    EXPECT_EQ(SinHora(form.Lineas()), esperadas);
    if (c.conVersion) {
      EXPECT_EQ(form.Lineas().back().substr(0, 1), "|") << "a continuation line has no time";
    }
    EXPECT_EQ(LastCheck(), ahora_.FormatDateTime());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(ruta.empty());
    if (c.conVersion) CapturaActualizacion(&form, "actualizacion_formulario.png");
    form.close();
  }
}

TEST_F(FormularioActualizacionTest, ActivatingTheFormAgainAfterACheckStartsAnother) {
  servidor_->SetActualizaciones("");
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  form.show();
  ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }));
  // The desktop's events are sent by hand, leaving and then coming back, since the second
  // activation is what sets off the new check.
  QEvent fuera(QEvent::WindowDeactivate);
  QApplication::sendEvent(&form, &fuera);
  QEvent dentro(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &dentro);
  ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 2; }));
  // One check without an offer writes five lines; ten would mean that the second check was added
  // below the first.
  EXPECT_EQ(form.Lineas().size(), 5u) << "the list starts again";
  form.close();
}

TEST_F(FormularioActualizacionTest, AnAcceptedUpdateIsDownloadedWithProgressAndLogged) {
  // 600 KB with a pause of 40 ms make the transfer slow enough for the 10 ms watcher to find the
  // progress bar at work.
  const std::string url = Ofrecer(TVersion(9, 0, 5, 0), "https://pelkor.example/novedades.html", 600 * 1024, 40);
  ResponderDialogos("ok", "actualizacion_dialogo.png");
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  bool capturada = false;
  int maximo = 0;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, &form, [&] {
    // The bar exists just while a transfer runs, so the pointer is tested at each tick.
    // `capturada` makes the first tick with progress the only one that is looked at.
    if (form.ProgressBar != nullptr && form.ProgressBar->value() > 0 && !capturada) {
      maximo = form.ProgressBar->maximum();
      capturada = true;
      // The status list is only read: it never takes the focus, whose frame would show as an
      // empty square on its first row once the confirmation has closed.
      EXPECT_NE(QApplication::focusWidget(), form.lvStatus);
      CapturaActualizacion(&form, "actualizacion_descarga.png");
    }
  });
  vigia.start(10);
  // The form closes itself as accepted when the download ends; the test presses nothing but the
  // dialog's button.
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(dialogos_, 1);
  EXPECT_TRUE(capturada);
  // The bar counts bytes: its maximum is the size of the whole installer, 614400.
  EXPECT_EQ(maximo, 600 * 1024);
  EXPECT_EQ(form.ProgressBar, nullptr) << "the progress row goes when the transfer ends";
  // The file name gets the version before its extension, so MesavantServerGUI.deb is stored as
  // "MesavantServerGUI 9.0.5.0.deb" in a folder named after the product code.
  const std::filesystem::path esperado =
      carpeta_ / "usuario" / "Pelkor" / "PKupdates" / "KSRV" / "MesavantServerGUI 9.0.5.0.deb";
  EXPECT_EQ(ruta, esperado.string());
  EXPECT_TRUE(std::filesystem::exists(esperado));
  const auto lineas = SinHora(form.Lineas());
  EXPECT_NE(std::find(lineas.begin(), lineas.end(), "4|Última versión disponible:"), lineas.end());
  EXPECT_NE(std::find(lineas.begin(), lineas.end(), "-1|Mesavant Server 9.0.5.0"), lineas.end());
  EXPECT_NE(std::find(lineas.begin(), lineas.end(), "5|Descargando actualización: " + url), lineas.end());
  EXPECT_EQ(lineas.back(), "0|Descarga completa");
  const auto llamadas = servidor_->Llamadas();
  ASSERT_FALSE(llamadas.empty());
  // The service hears of the download after it is complete, so the log entry has to be the last
  // call and the application's data the first.
  EXPECT_EQ(llamadas.back().metodo, "InsertLOG");
  EXPECT_NE(llamadas.back().cuerpo.find("\"sendUpdate::" + url + "\",0]"), std::string::npos) << llamadas.back().cuerpo;
  EXPECT_EQ(llamadas.front().metodo, "GetDatosAPP");
  EXPECT_EQ(LastCheck(), ahora_.FormatDateTime());
}

TEST_F(FormularioActualizacionTest, ADeclinedUpdateClosesTheFormWithoutDownloading) {
  Ofrecer(TVersion(9, 1, 0, 0));
  ResponderDialogos("cancel");
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_EQ(dialogos_, 1);
  EXPECT_TRUE(ruta.empty());
  EXPECT_FALSE(std::filesystem::exists(carpeta_ / "usuario" / "Pelkor"));
  // Declining still counts as having checked, so the date is written as it is after a download.
  EXPECT_EQ(LastCheck(), ahora_.FormatDateTime());
}

TEST_F(FormularioActualizacionTest, AMalformedReplyIsShownAsAnErrorAndStillRecordsTheCheck) {
  // The build number "x" cannot be read as an integer, so the reply arrives well but its reading
  // fails.
  servidor_->SetActualizaciones("fecha=01/03/2026,major=9,minor=1,release=0,build=x");
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  form.show();
  ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }));
  // This error goes to the notifier and not to the list of lines, unlike the failures that the
  // service itself reports.
  EXPECT_EQ(notifier_.texts(), std::vector<std::string>{"'x' is not a valid integer value"});
  EXPECT_EQ(LastCheck(), ahora_.FormatDateTime());
  EXPECT_FALSE(form.Busy);
  form.close();
}

// The box of an error that is not the update service's takes the form's activation away and
// gives it back when it closes: that must not start the check (and the box) again and again.
// The box is the console's own (QMessageBox through the Qt notifier); the test moves the
// activation as the desktop does: to the box while it is up, back to the form once it is gone.
TEST_F(FormularioActualizacionTest, ClosingTheErrorBoxDoesNotStartTheCheckAgain) {
  servidor_->SetActualizaciones("fecha=01/03/2026,major=9,minor=1,release=0,build=x");
  NotificadorQt real;
  // The box needed here is a real one, so the Qt notifier stands in for the recording one until
  // the end of the test.
  ScopedNotifier conCajas(real);
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  int cajas = 0;
  bool devuelta = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The property marks a box that was already answered; without it a later tick could count the
    // same box twice.
    if (caja == nullptr || !caja->isVisible() || caja->property("vista").toBool()) return;
    caja->setProperty("vista", true);
    ++cajas;
    // Makes the form lose its activation as it would on a desktop, which is the first half of the
    // sequence under test.
    QApplication::setActiveWindow(caja);
    caja->accept();
    if (cajas == 1) {
      // Put off until the event loop is free again, so that the form is activated after the box
      // has been accepted and not from within this tick. With the form as context the call is
      // dropped if the form is gone.
      QTimer::singleShot(0, &form, [&] {
        QApplication::setActiveWindow(&form);
        devuelta = true;
      });
    }
  });
  vigia.start(20);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(EsperarEventos([&] { return devuelta; }));
  // What the activation given back set off runs now.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(cajas, 1);
  EXPECT_EQ(form.ComprobacionesTerminadas(), 1);
  EXPECT_FALSE(form.Busy);
  vigia.stop();
  form.close();
}

TEST_F(FormularioActualizacionTest, TheCancelButtonStopsTheDownloadAndTheFormStaysOpen) {
  // 4 MB with pauses last long enough for the click to land in the middle of the transfer.
  Ofrecer(TVersion(9, 0, 5, 0), "", 4 * 1024 * 1024, 40);
  ResponderDialogos("ok");
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, &form, [&] {
    // Waits until some bytes have arrived, so a running transfer is stopped and not one about to
    // start. The bar is used without a test of its own, which relies on it existing whenever the
    // button does.
    if (form.CancelButton != nullptr && form.ProgressBar->value() > 0 && form.acCancelar->isEnabled()) {
      form.CancelButton->click();
    }
  });
  vigia.start(10);
  form.show();
  ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }, 20000));
  vigia.stop();
  EXPECT_EQ(SinHora(form.Lineas()).back(), "1|Descarga cancelada");
  EXPECT_TRUE(ruta.empty());
  EXPECT_TRUE(form.isVisible()) << "a cancelled download leaves the form open";
  EXPECT_FALSE(form.acCancelar->isEnabled());
  // The last call is still the question for updates: a cancelled download is not reported to the
  // service.
  EXPECT_EQ(servidor_->Llamadas().back().metodo, "GetActualizaciones") << "no InsertLOG";
  form.close();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(FormularioActualizacionTest, ServiceErrorsEndTheCheckAsTheirStepSays) {
  struct Caso {
    std::string metodo;
    bool registrada;  // "Lastcheck" written
  };
  // The two cases fix the moment when the date is written: after the application's data have come
  // and before the reply on updates is needed. A failure in the first step leaves no date, one in
  // the second does.
  for (const Caso& c : std::vector<Caso>{{"GetDatosAPP", false}, {"GetActualizaciones", true}}) {
    // Each call must take the place of the failure set before, as the second case needs
    // GetDatosAPP to work again.
    servidor_->FallarMetodo(c.metodo);
    ini_->EraseSection("KSRV");
    ini_->Save();
    std::string ruta;
    TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
    form.show();
    ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }));
    EXPECT_EQ(SinHora(form.Lineas()).back(), "1|Fallo de " + c.metodo);
    EXPECT_EQ(LastCheck(), c.registrada ? ahora_.FormatDateTime() : "") << c.metodo;
    form.close();
  }

  // A connection that cannot be made is an error message; the form can still be closed.
  std::ofstream(carpeta_ / "programa" / "qush.ini")
      << "[Server]\nHostName=127.0.0.1\nPort=abc\nURL=" << servidor_->Base() << "/datasnap/rest/TQUSH/IsAlive\n";
  // The probe's address is a good one and just the port is wrong, so the check gets past the probe
  // and fails on connecting. This client is declared before the form that uses it and so outlives
  // it.
  auto sinConexion = std::make_unique<TdmQUSHClient>(
      TdmQUSHClient::Opciones{carpeta_ / "programa", servidor_->Autoridad(), nullptr, entorno_.reloj});
  entorno_.servicio = sinConexion.get();
  ini_->EraseSection("KSRV");
  ini_->Save();
  std::string ruta;
  TFActualizar form(nullptr, 4321, &instalado_, &ruta, ini_.get(), entorno_);
  form.show();
  ASSERT_TRUE(EsperarEventos([&] { return form.ComprobacionesTerminadas() == 1; }));
  ASSERT_EQ(notifier_.texts().size(), 1u);
  EXPECT_EQ(notifier_.texts()[0], "Error abriendo conexión remota:\r\nDirección no válida: 127.0.0.1:abc");
  EXPECT_EQ(LastCheck(), "");
  EXPECT_FALSE(form.Busy);
  form.close();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(FormularioActualizacionTest, TheDialogAnswersAndOpensOnlyHttpsReleaseNotes) {
  TActualizacion update;
  struct Caso {
    std::string notas;
    bool visibles;
  };
  for (const Caso& c : std::vector<Caso>{{"", false},
                                         {"https://pelkor.example/notas.html", true},
                                         {"http://pelkor.example/notas.html", false},
                                         {"file:///etc/passwd", false},
                                         {"javascript:alert(1)", false}}) {
    update.urlInstruccionesInstalacion = c.notas;
    TFYesNoDialog dialogo(nullptr, entorno_.abrir);
    // Execute does not return until the dialog is answered, so the checks are queued beforehand
    // and run inside its loop. That is also the time when isVisible tells something about the
    // labels.
    QTimer::singleShot(0, &dialogo, [&] {
      EXPECT_EQ(dialogo.lbNovedades->isVisible(), c.visibles) << c.notas;
      EXPECT_EQ(dialogo.lbURLDocumento->isVisible(), c.visibles) << c.notas;
      EXPECT_EQ(dialogo.lbMensaje->text().toStdString(), "¿Desea descargar?");
      EXPECT_EQ(dialogo.windowTitle().toStdString(), "Actualizaciones Pelkor Software");
      dialogo.lbURLDocumentoClick();
      dialogo.OKBtn->click();
    });
    // The result is 6 for accepting, 7 for declining and 0 when the window is closed without an
    // answer.
    EXPECT_EQ(dialogo.Execute(update, "¿Desea descargar?", "Actualizaciones Pelkor Software"), 6);
  }
  // The link was clicked in all five cases, but a single one was opened: the handler itself
  // refuses other schemes and does not rely on the label being hidden.
  EXPECT_EQ(abiertos_, std::vector<std::string>{"xdg-open https://pelkor.example/notas.html"});

  struct Respuesta {
    std::function<void(TFYesNoDialog&)> accion;
    int resultado;
  };
  // Escape has to give the same 7 as the Cancel button and Return the same 6 as OK, while closing
  // the window is neither.
  const std::vector<Respuesta> respuestas = {
      {[](TFYesNoDialog& d) { d.CancelBtn->click(); }, 7},
      {[](TFYesNoDialog& d) {
         QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &tecla);
       },
       7},
      {[](TFYesNoDialog& d) {
         QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
         QApplication::sendEvent(&d, &tecla);
       },
       6},
      {[](TFYesNoDialog& d) { d.close(); }, 0},
  };
  for (const Respuesta& r : respuestas) {
    TFYesNoDialog dialogo(nullptr, entorno_.abrir);
    QTimer::singleShot(0, &dialogo, [&] { r.accion(dialogo); });
    EXPECT_EQ(dialogo.Execute(update, "m", "c"), r.resultado);
  }
  EXPECT_EQ(HeaderColor(), QColor(8, 158, 95));
  EXPECT_EQ(forma_base::ColorAplicacionCss(), "rgb(8,158,95)");  // the style sheets' form of it
}

TEST_F(FormularioActualizacionTest, SilentSearchWithoutUpdateShowsNothingAndRecordsTheCheck) {
  servidor_->SetActualizaciones2("");
  bool formVisto = false;
  QTimer vigia;
  // Looks for a modal window every 5 ms and remembers having seen one, so a form that came and
  // went would still be noticed.
  QObject::connect(&vigia, &QTimer::timeout, [&] { formVisto = formVisto || QApplication::activeModalWidget(); });
  vigia.start(5);
  BuscarActualizaciones(nullptr, true, Opciones());
  EXPECT_FALSE(formVisto);
  EXPECT_EQ(log_, (std::vector<std::string>{"Buscando actualizaciones...", "Búsqueda de actualizaciones finalizada."}));
  EXPECT_EQ(LastCheck(), ahora_.FormatDateTime());
  ASSERT_FALSE(servidor_->Llamadas().empty());
  EXPECT_EQ(servidor_->Llamadas().back().metodo, "GetActualizaciones2");
  // The question carries the product code and the customer number from the options, in that order.
  EXPECT_EQ(servidor_->Llamadas().back().cuerpo, "[\"KSRV\",4321]");
}

TEST_F(FormularioActualizacionTest, SilentSearchAcceptedDownloadsWithoutAskingAgainAndOpensTheFolder) {
  Ofrecer(TVersion(10, 0, 0, 0));
  ResponderDialogos("ok");
  BuscarActualizaciones(nullptr, true, Opciones());
  // The search has asked already, so the form that downloads must not ask a second time.
  EXPECT_EQ(dialogos_, 1);
  const std::filesystem::path carpeta = carpeta_ / "usuario" / "Pelkor" / "PKupdates" / "KSRV";
  EXPECT_TRUE(std::filesystem::exists(carpeta / "MesavantServerGUI 10.0.0.0.deb"));
  // The folder is opened and not the installer, so running it is left to the user.
  EXPECT_EQ(abiertos_, std::vector<std::string>{"xdg-open " + carpeta.string()});
  // After a download there is no closing message, unlike the searches that find nothing or are
  // declined.
  EXPECT_EQ(log_, std::vector<std::string>{"Buscando actualizaciones..."});
}

TEST_F(FormularioActualizacionTest, SilentSearchDeclinedEndsQuietlyWhateverCheckOnStartHolds) {
  Ofrecer(TVersion(10, 0, 0, 0));
  ResponderDialogos("cancel");
  BuscarActualizaciones(nullptr, true, Opciones());
  EXPECT_EQ(dialogos_, 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"Buscando actualizaciones...", "Búsqueda de actualizaciones finalizada."}));
  EXPECT_TRUE(abiertos_.empty());

  // "Check on start" off with a recent check: the silent search runs all the same (the choice
  // only presets the form's check box).
  log_.clear();
  ini_->WriteString("General", "KSRV", "0");
  ini_->Save();
  // The clock counts days, so this moves it one day on and the client has to probe the service
  // again.
  ahora_.value += 1;  // past the probe's memory
  BuscarActualizaciones(nullptr, true, Opciones());
  EXPECT_EQ(log_, (std::vector<std::string>{"Buscando actualizaciones...", "Búsqueda de actualizaciones finalizada."}));
  EXPECT_EQ(dialogos_, 2);
  // Noted here to show below that the search without the system database does not even probe the
  // service.
  const int sondeos = servidor_->Sondeos();

  // Without the system database nothing is asked.
  log_.clear();
  TOpcionesActualizacion sinSistema = Opciones();
  sinSistema.sistemaConectado = [] { return false; };
  BuscarActualizaciones(nullptr, false, sinSistema);
  EXPECT_EQ(log_, (std::vector<std::string>{"Buscando actualizaciones...", "Búsqueda de actualizaciones finalizada."}));
  EXPECT_EQ(servidor_->Sondeos(), sondeos);
}

}  // namespace
