/*
 * Builds the console's main window and joins it to the service and the devices. Service actions go
 * to ControlServicio, whose signals come back as the status line and version label; device
 * commands take the address stored in the selected row and go out through
 * comandos_dispositivo::Enviar. Three timers drive the rest: one polls the log and the
 * configurations folder, one recomputes which actions are enabled, and one looks for updates once.
 * The constructor's order matters: the controller exists before the widgets that listen to it, and
 * the widgets before Arrancar, which already emits.
 */
#include "console/fmesavant_interface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "console/comandos_dispositivo.h"
#include "console/control_servicio.h"
#include "console/fmesavant_config.h"
#include "console/forma_base.h"
#include "console/fqrcode_config.h"
#include "console/fsplash.h"
#include "console/gestor_servicio.h"
#include "console/modelo_log.h"
#include "console/recursos_consola.h"
#include "console/reglas_consola.h"
#include "console/senales_fin.h"
#include "platform/date_time.h"
#include "platform/folder_files.h"
#include "platform/ini_file.h"
#include "platform/machine_address.h"
#include "platform/notifier.h"
#include "service/app_version_info.h"
#include "service/device_registry.h"
#include "service/mesavant_server_data.h"

namespace {

// A folder's signature for the watch: the sizes and last writes of its files, the folder read
// without following a link at its name or at any of its files.
qint64 FirmaCarpeta(const std::string& carpeta) {
  // A plain sum, so the order of the entries does not matter, and an empty folder gives 0. One
  // file of 10 bytes written at second 5 plus 200 ms gives (10000030 + 5000 + 200) * 31 =
  // 310162130. Only a difference from the previous value counts. Names are not part of it, so
  // renaming a file leaves the signature as it was.
  qint64 firma = 0;
  for (const files::Folder::Entry& f : files::Folder(carpeta).Entries())
    if (S_ISREG(f.st.st_mode))
      firma += (static_cast<qint64>(f.st.st_size) * 1000003 + f.st.st_mtim.tv_sec * 1000 + f.st.st_mtim.tv_nsec / 1000000) *
               31;
  return firma;
}

// The size of the log, read without following a link at its name; -1 when there is none.
qint64 TamanoLog(const std::string& fichero) {
  const std::filesystem::path ruta(fichero);
  struct stat st {};
  // -1 and 0 are kept apart so that an empty log appearing where there was none counts as a change
  // in size.
  if (!files::Folder(ruta.parent_path().string()).Stat(ruta.filename().string(), st) || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

constexpr const char* kTituloConsola = "Mesavant Server";

}  // namespace

TFMesavantInterface::TFMesavantInterface(ContextoConsola contexto, QWidget* parent)
    : QMainWindow(parent), c_(std::move(contexto)) {
  // The lambdas below use both pointers without another check.
  if (!c_.datos || !c_.datos->ServiceIni()) throw std::runtime_error("No se encuentra la configuración del servicio.");
  recursos_consola::Inicializar();
  TMesavantServerData* datos = c_.datos;
  // Holds the bare pointer and is copied into the controller and the settings dialog, so the data
  // module has to outlive them.
  log_ = [datos](int nivel, std::string_view categoria, std::string_view mensaje) {
    datos->WriteLog(static_cast<LogLevel>(nivel), categoria, mensaje);
  };
  ControlServicio::Dependencias d;
  d.gestor = c_.gestor;
  IniFile* ini = datos->ServiceIni();
  // The address and the watchdog's mode are fetched at each check, so the next one goes by what
  // the ini and the data module hold then. The interval, in contrast, is read once, for Arrancar
  // below.
  d.direccion = [ini] { return consola::LeerDireccion(*ini); };
  d.tipoGuardian = [datos] { return datos->TipoGuardian; };
  d.log = log_;
  d.reloj = c_.reloj;
  d.esperaSonda = c_.esperaSonda;
  control_ = std::make_unique<ControlServicio>(std::move(d));

  ConstruirVentana();
  // The log file, read while the service and the console append to it.
  modeloLog_ = new ModeloLog(QString::fromStdString(datos->LogFileName), this);
  lvLog->setModel(modeloLog_);
  lvLog->setColumnWidth(0, 25);
  lvLog->setColumnWidth(1, 120);
  lvLog->setColumnWidth(2, 100);
  lvLog->setColumnWidth(3, 100);
  lvLog->setColumnWidth(4, 600);
  // Ahead of Arrancar, whose first check uses the address in the ini.
  EscribirHttpIp();
  control_->Arrancar(consola::GuardianCada(*ini));
  // Takes its reference values before the two loads that follow, so a file written in between
  // shows up as a change at the first tick.
  VigilarCarpetas();
  LoadDeviceList();
  RefreshLogList();
  ActualizarAcciones();

  TAppVersionInfo version;
  version.SetEnabled(true);
  // Comes after Arrancar, which fills VersionServicio. The one splash object is reused by
  // acAcercaExecute.
  splash_ = new TFSplash(version, control_->VersionServicio(), c_.argumentos, this, c_.abrir);

  // The database is contacted once, 20 seconds after the window is built.
  TimerActualizacion.setSingleShot(true);
  TimerActualizacion.setInterval(20000);
  connect(&TimerActualizacion, &QTimer::timeout, this, [this] { TimerActualizacionTimer(); });
  TimerActualizacion.start();
}

TFMesavantInterface::~TFMesavantInterface() {
  // Their slots use the widgets and control_, so no tick may come once these start to go.
  vigilancia_.stop();
  acciones_.stop();
}

void TFMesavantInterface::Escribir(int nivel, const char* categoria, const std::string& mensaje) {
  if (log_) log_(nivel, categoria, mensaje);
}

double TFMesavantInterface::Ahora() const { return c_.ahora ? c_.ahora() : TDateTime::Now().value; }

void TFMesavantInterface::ConstruirVentana() {
  setObjectName("FMesavantInterface");
  setWindowTitle(kTituloConsola);
  setWindowIcon(recursos_consola::IconoPrograma());
  setMinimumSize(1200, 400);
  resize(1200, 700);
  QFont letra("Tahoma");
  letra.setPointSize(8);
  setFont(letra);

  auto accion = [this](const QString& texto, int imagen = -1) {
    auto* a = new QAction(texto, this);
    if (imagen >= 0) a->setIcon(recursos_consola::IconoAccion(imagen));
    return a;
  };
  // Seven commands have two actions: this set for the menus, the ones ending in 32 and
  // acForzarReinicio for the toolbars. Both of a pair share a handler, and a rule that enables one
  // has to cover the other.
  acIniciarServer = accion("&Iniciar", 2);
  acReIniciarServer = accion("&Reiniciar", 0);
  acPararServer = accion("&Parar", 1);
  acForzarParada = accion("&Forzar reinicio", 0);
  acConfigurarServicio = accion("&Configurar servicio", 5);
  acQRConexion = accion("&QR Conexion");
  acSalir = accion("&Salir");
  acRestaurarDispositivos = accion("&Restaurar lista dispositivos");
  acDescargarConfiguracion = accion("&Descargar config. desde dispositivo", 3);
  acEnviarConfiguracion = accion("&Enviar config. al dispositivo", 4);
  acIdentificar = accion("&Identificar dispositivo", 6);
  acActualizacion = accion("&Buscar actualización");
  acAbrirLog = accion("Ab&rir carpeta logs");
  acAbrirLog->setShortcut(QKeySequence("Ctrl+Alt+L"));
  acAbrirCarpetaConfigs = accion("Abr&ir carpeta configs");
  acAbrirCarpetaConfigs->setShortcut(QKeySequence("Ctrl+Alt+C"));
  acAcerca = accion("&Acerca");
  acIniciar32 = accion("  &Iniciar servicio      ", 2);
  acParar32 = accion(" &Parar servicio      ", 1);
  acForzarReinicio = accion("  &Reiniciar servicio    ", 0);
  acConfigurar32 = accion(" &Configurar      ", 5);
  acDescargarConfiguracion32 = accion(" &Descargar config. del dispositivo    ", 3);
  acEnviarConfiguracion32 = accion(" &Enviar config. al dispositivo    ", 4);
  acIdentificar32 = accion(" Ide&ntificar dispositivo    ", 6);

  // ActualizarAcciones follows at once so that the buttons do not wait for the next tick of
  // acciones_.
  for (QAction* a : {acIniciarServer, acIniciar32})
    connect(a, &QAction::triggered, this, [this] { control_->acIniciarServerExecute(); ActualizarAcciones(); });
  for (QAction* a : {acPararServer, acParar32})
    connect(a, &QAction::triggered, this, [this] { control_->acPararServerExecute(); ActualizarAcciones(); });
  connect(acReIniciarServer, &QAction::triggered, this, [this] { control_->acReIniciarServerExecute(); });
  // The toolbar's "Reiniciar servicio" is the forced restart too, which does nothing unless the
  // manager reports 4; the menu's "Reiniciar" is the plain one.
  for (QAction* a : {acForzarParada, acForzarReinicio})
    connect(a, &QAction::triggered, this, [this] { control_->acForzarParadaExecute(); });
  for (QAction* a : {acConfigurarServicio, acConfigurar32})
    connect(a, &QAction::triggered, this, [this] { acConfigurarServicioExecute(); });
  connect(acQRConexion, &QAction::triggered, this, [this] { acQRConexionExecute(); });
  connect(acSalir, &QAction::triggered, this, [this] { acSalirExecute(); });
  connect(acRestaurarDispositivos, &QAction::triggered, this, [this] { acRestaurarDispositivos32Execute(); });
  for (QAction* a : {acDescargarConfiguracion, acDescargarConfiguracion32})
    connect(a, &QAction::triggered, this, [this] { acDescargarConfiguracion32Execute(); });
  for (QAction* a : {acEnviarConfiguracion, acEnviarConfiguracion32})
    connect(a, &QAction::triggered, this, [this] { acEnviarConfiguracion32Execute(); });
  for (QAction* a : {acIdentificar, acIdentificar32})
    connect(a, &QAction::triggered, this, [this] { acIdentificar32Execute(); });
  connect(acActualizacion, &QAction::triggered, this, [this] { SearchUpdates(false); });
  connect(acAbrirLog, &QAction::triggered, this, [this] { acAbrirCarpetaLogExecute(); });
  connect(acAbrirCarpetaConfigs, &QAction::triggered, this, [this] { acAbrirCarpetaConfigsExecute(); });
  connect(acAcerca, &QAction::triggered, this, [this] { acAcercaExecute(); });

  QMenu* servicio = menuBar()->addMenu("  &Servicio  ");
  servicio->addActions({acIniciarServer, acReIniciarServer, acPararServer});
  servicio->addSeparator();
  servicio->addAction(acForzarParada);
  servicio->addSeparator();
  servicio->addActions({acConfigurarServicio, acQRConexion});
  servicio->addSeparator();
  servicio->addAction(acSalir);
  QMenu* dispositivos = menuBar()->addMenu("  &Dispositivos  ");
  dispositivos->addAction(acRestaurarDispositivos);
  dispositivos->addSeparator();
  dispositivos->addActions({acDescargarConfiguracion, acEnviarConfiguracion});
  dispositivos->addSeparator();
  dispositivos->addAction(acIdentificar);
  QMenu* ayuda = menuBar()->addMenu("  &Ayuda  ");
  ayuda->addAction(acActualizacion);
  ayuda->addSeparator();
  ayuda->addActions({acAbrirLog, acAbrirCarpetaConfigs});
  ayuda->addSeparator();
  ayuda->addAction(acAcerca);

  auto* central = new QWidget(this);
  auto* capa = new QVBoxLayout(central);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->setSpacing(0);

  auto* pnBarraAcciones = new QWidget(central);
  // Room for the two toolbars of 42 made below; their heights and this one change together.
  pnBarraAcciones->setFixedHeight(84);
  auto* capaBarras = new QHBoxLayout(pnBarraAcciones);
  capaBarras->setContentsMargins(0, 0, 0, 0);
  auto* pnActionBars = new QWidget(pnBarraAcciones);
  auto* capaActionBars = new QVBoxLayout(pnActionBars);
  capaActionBars->setContentsMargins(0, 0, 0, 0);
  capaActionBars->setSpacing(0);
  auto barra = [pnActionBars](const char* nombre) {
    auto* t = new QToolBar(pnActionBars);
    t->setObjectName(nombre);
    t->setIconSize(QSize(32, 32));
    t->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    t->setFixedHeight(42);
    return t;
  };
  QToolBar* tbAccionesServicio = barra("tbAccionesServicio");
  tbAccionesServicio->addActions({acIniciar32, acParar32, acForzarReinicio});
  tbAccionesServicio->addSeparator();
  tbAccionesServicio->addAction(acConfigurar32);
  QToolBar* tbAccionesDispositivos = barra("tbAccionesDispositivos");
  tbAccionesDispositivos->addActions({acDescargarConfiguracion32, acEnviarConfiguracion32, acIdentificar32});
  capaActionBars->addWidget(tbAccionesServicio);
  capaActionBars->addWidget(tbAccionesDispositivos);
  capaBarras->addWidget(pnActionBars, 1);

  auto* pnLogo = new QWidget(pnBarraAcciones);
  pnLogo->setFixedWidth(196);
  auto* capaLogo = new QVBoxLayout(pnLogo);
  capaLogo->setContentsMargins(0, 0, 0, 0);
  auto* imgLogoLan = new QLabel(pnLogo);
  imgLogoLan->setObjectName("imgLogoLan");
  imgLogoLan->setFixedSize(196, 56);
  imgLogoLan->setAlignment(Qt::AlignCenter);
  imgLogoLan->setText(QString::fromStdString("<span style='font-size:17pt; font-weight:bold; color:" +
                                             forma_base::ColorAplicacionCss() +
                                             "'>Mesav@nt</span><span style='font-size:9pt; color:rgb(98,98,98)'> "
                                             "Server</span>"));
  imgLogoLan->setCursor(Qt::PointingHandCursor);
  // The label is a local, so eventFilter knows it by its object name; changing the name set above
  // breaks the click.
  imgLogoLan->installEventFilter(this);
  // Shown until Arrancar emits the first version text.
  lbSVCVersion = new QLabel("v 9.0.0", pnLogo);
  lbSVCVersion->setObjectName("lbSVCVersion");
  lbSVCVersion->setAlignment(Qt::AlignCenter);
  lbSVCVersion->setStyleSheet("font-family: Tahoma; font-size: 10pt; font-weight: bold;");
  lbSVCVersion->setCursor(Qt::PointingHandCursor);
  lbSVCVersion->installEventFilter(this);
  capaLogo->addWidget(imgLogoLan);
  capaLogo->addWidget(lbSVCVersion);
  capaBarras->addWidget(pnLogo);
  capa->addWidget(pnBarraAcciones);

  auto* pnContenido = new QSplitter(Qt::Vertical, central);
  pnContenido->setHandleWidth(5);
  lvDispositivos = new QTreeWidget(pnContenido);
  lvDispositivos->setObjectName("lvDispositivos");
  lvDispositivos->setRootIsDecorated(false);
  lvDispositivos->setSelectionMode(QAbstractItemView::SingleSelection);
  lvDispositivos->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDispositivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvDispositivos->setSortingEnabled(false);
  lvDispositivos->setHeaderLabels({"", "ID Dispositivo", "Alias", "Marca", "Modelo", "IP Conexión", "Último login"});
  // One width for each of the seven headers; column 0 has no title and holds the row's icon.
  const int anchos[] = {20, 150, 150, 100, 100, 150, 210};
  for (int i = 0; i < 7; ++i) lvDispositivos->setColumnWidth(i, anchos[i]);
  lvDispositivos->header()->setSectionsClickable(false);
  lvDispositivos->setMinimumHeight(80);
  connect(lvDispositivos, &QTreeWidget::itemSelectionChanged, this, [this] { ActualizarAcciones(); });
  lvLog = new QTableView(pnContenido);
  lvLog->setObjectName("lvLog");
  lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLog->setShowGrid(false);
  lvLog->setFrameShape(QFrame::NoFrame);
  lvLog->verticalHeader()->setVisible(false);
  lvLog->verticalHeader()->setDefaultSectionSize(18);
  lvLog->horizontalHeader()->setStretchLastSection(true);
  lvLog->setWordWrap(false);
  pnContenido->addWidget(lvDispositivos);
  pnContenido->addWidget(lvLog);
  pnContenido->setSizes({142, 500});
  capa->addWidget(pnContenido, 1);
  setCentralWidget(central);

  StatusBarTexto = new QLabel("Comprobando estado del servicio...", this);
  StatusBarTexto->setObjectName("StatusBar");
  StatusBarTexto->setCursor(Qt::PointingHandCursor);
  StatusBarTexto->installEventFilter(this);
  statusBar()->addWidget(StatusBarTexto, 1);
  connect(control_.get(), &ControlServicio::LineaEstadoCambiada, this, [this](const QString& t) {
    StatusBarTexto->setText(t);
    ActualizarAcciones();
  });
  connect(control_.get(), &ControlServicio::EtiquetaVersionCambiada, lbSVCVersion, &QLabel::setText);

  // Without a tray, by option or because the desktop has none, tray_ is not made, and closeEvent
  // minimizes the window instead of hiding it: a hidden window would have no icon to bring it
  // back.
  if (c_.bandeja && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(recursos_consola::IconoPrograma(), this);
    tray_->setToolTip(kTituloConsola);
    auto* menu = new QMenu(this);
    menu->addAction("Restaurar", this, [this] { Restaurar(); });
    menu->addAction(acSalir);
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      // A click acts only while the window is hidden; Qt counts a minimized one as visible.
      if (r == QSystemTrayIcon::Trigger && !isVisible()) Restaurar();
    });
    tray_->show();
  }

  // The platform's idle update of the actions' enabling.
  acciones_.setInterval(250);
  connect(&acciones_, &QTimer::timeout, this, [this] { ActualizarAcciones(); });
  acciones_.start();
}

void TFMesavantInterface::EscribirHttpIp() {
  const std::string maquina = c_.ipMaquina ? c_.ipMaquina() : net::MachineAddress();
  // Decided on the file as it is now, so that what the service wrote to it meanwhile stays.
  c_.datos->ServiceIni()->Update([&maquina](IniFile& ini) {
    // The stored address, the one written by an earlier run and the machine's present one are
    // weighed together; no value means that the ini stays as it is.
    const std::optional<std::string> nueva =
        consola::IpAEscribir(ini.ReadString(consola::kSeccionServidor, "HttpIp", ""),
                             ini.ReadString(consola::kSeccionServidor, consola::kClaveIpDetectada, ""), maquina);
    if (!nueva) return false;
    ini.WriteString(consola::kSeccionServidor, "HttpIp", *nueva);
    // Written together with HttpIp, so that a later run can compare the stored address with the
    // one that was detected.
    ini.WriteString(consola::kSeccionServidor, consola::kClaveIpDetectada, *nueva);
    return true;
  });
}

void TFMesavantInterface::VigilarCarpetas() {
  vigilancia_.setInterval(500);
  connect(&vigilancia_, &QTimer::timeout, this, [this] {
    // A failed look at the disk is dropped; the next tick, half a second later, tries again.
    try {
      const qint64 tam = TamanoLog(c_.datos->LogFileName);
      if (tam != tamLog_) {
        // Remembered even while the window is hidden: showEvent reads the log again anyway.
        tamLog_ = tam;
        if (isVisible()) RefreshLogList();
      }
      const qint64 firma = FirmaCarpeta(c_.datos->OrdConfigFolder);
      if (firma != firmaOrdConfig_) {
        firmaOrdConfig_ = firma;
        if (isVisible()) LoadDeviceList();
      }
    } catch (...) {
    }
  });
  tamLog_ = TamanoLog(c_.datos->LogFileName);
  firmaOrdConfig_ = FirmaCarpeta(c_.datos->OrdConfigFolder);
  vigilancia_.start();
}

QString TFMesavantInterface::TextoEstado() const { return StatusBarTexto->text(); }

void TFMesavantInterface::SearchUpdates(bool silent) {
  // Without a search function the request ends in a logged warning, the silent one from
  // TimerActualizacionTimer included.
  if (!busqueda_) {
    Escribir(kLogWarning, "Interface", "La búsqueda de actualizaciones no está disponible.");
    return;
  }
  try {
    busqueda_(silent);
  } catch (const std::exception& e) {
    Escribir(kLogError, "Interface", std::string("Error buscando actualizaciones: ") + e.what());
  }
}

void TFMesavantInterface::TimerActualizacionTimer() {
  try {
    TimerActualizacion.stop();
    // processEvents between the steps keeps the window painted, since the steps themselves hold
    // the main loop.
    QApplication::processEvents();
    c_.datos->ConnectSystemDB();
    // The database client has just installed signal handlers of its own.
    SenalesFin::Retomar();
    QApplication::processEvents();
    // An unreachable database ends the chain quietly, without a search. Otherwise the search runs
    // in silent mode, while the menu's action passes false.
    if (c_.datos->SystemDBReachable()) {
      QApplication::processEvents();
      SearchUpdates(true);
    }
    QApplication::processEvents();
  } catch (...) {
  }
}

void TFMesavantInterface::ActualizarAcciones() {
  try {
    // Start is closed only at 4 and stop only at 1, so at -1 or between states both are open. A
    // restart and the QR code need a running service.
    const int estado = control_->ServiceState();
    for (QAction* a : {acIniciarServer, acIniciar32}) a->setEnabled(estado != 4);
    for (QAction* a : {acPararServer, acParar32}) a->setEnabled(estado != 1);
    acReIniciarServer->setEnabled(estado == 4);
    acQRConexion->setEnabled(estado == 4);
    // A device command goes to one address, hence exactly one selected row.
    const bool uno = lvDispositivos->topLevelItemCount() > 0 && lvDispositivos->selectedItems().size() == 1;
    for (QAction* a : {acDescargarConfiguracion, acDescargarConfiguracion32, acEnviarConfiguracion,
                       acEnviarConfiguracion32, acIdentificar, acIdentificar32})
      a->setEnabled(uno);
  } catch (...) {
  }
}

void TFMesavantInterface::RefreshLogList() {
  if (!modeloLog_) return;
  modeloLog_->Refrescar();
  // The view jumps to the last lines after each refresh, also when the operator had scrolled up.
  if (modeloLog_->rowCount() > 0) lvLog->scrollToBottom();
}

void TFMesavantInterface::LoadDeviceList() {
  // Never through a link, and no more than a full registry can hold.
  std::optional<std::string> texto;
  try {
    texto = files::ReadInFolder(c_.datos->DeviceRegistryFileName, device_registry::kMaxFileBytes);
  } catch (const std::exception& e) {
    Escribir(kLogError, "Sistema", std::string("No se puede leer la lista de dispositivos ") + e.what());
  }
  // No value keeps the rows already shown; an empty but readable registry goes on and clears them.
  if (!texto) return;
  lvDispositivos->clear();
  for (const consola::FilaDispositivo& d : consola::LeerRegistroDispositivos(*texto, Ahora())) {
    auto* fila = new QTreeWidgetItem(lvDispositivos);
    const std::string columnas[] = {d.id, d.alias, d.marca, d.modelo, d.ip, d.ultimoLogin};
    // Shifted by one because column 0 holds the icon: id goes to column 1 and ultimoLogin to
    // column 6.
    for (int i = 0; i < 6; ++i) fila->setText(i + 1, QString::fromStdString(columnas[i]));
    // The address for commands travels hidden in the row, apart from the connection text in the IP
    // column; DireccionSeleccionada reads it back with the same role.
    fila->setData(0, Qt::UserRole, QString::fromStdString(d.direccion));
    if (d.imagen >= 0) fila->setIcon(0, recursos_consola::ImagenNivel(d.imagen));
  }
  // clear() dropped the selection, so the device actions have to be closed again.
  ActualizarAcciones();
}

std::string TFMesavantInterface::DireccionSeleccionada() const {
  const QList<QTreeWidgetItem*> filas = lvDispositivos->selectedItems();
  // An empty address is passed on to Enviar, which logs it as a device without address and sends
  // nothing.
  if (filas.size() != 1) return {};
  return filas.front()->data(0, Qt::UserRole).toString().toStdString();
}

void TFMesavantInterface::acRestaurarDispositivos32Execute() {
  try {
    if (!Notifier::Current().Ask(kTituloConsola,
                                 "Se van a eliminar todos los dispositivos mostrados en la lista y se volverán a "
                                 "registrar cuando se inicie sesión desde cada uno de ellos.\n\n¿Desea continuar?",
                                 false))
      return;
    // Emptied in place, never through a link; made (as the folder's user's) when missing.
    const int vacio = files::OpenInFolder(c_.datos->DeviceRegistryFileName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // O_TRUNC empties the file while it is being opened, so nothing is written through the
    // descriptor and it is only closed.
    if (vacio < 0) {
      Escribir(kLogError, "Sistema",
               "No se puede vaciar la lista de dispositivos " + c_.datos->DeviceRegistryFileName + ": " +
                   files::ReasonOf(errno));
      return;
    }
    ::close(vacio);
  } catch (...) {
  }
}

void TFMesavantInterface::acDescargarConfiguracion32Execute() {
  comandos_dispositivo::Enviar(comandos_dispositivo::Comando::DescargarConfiguracion, DireccionSeleccionada(),
                               c_.puertoDispositivos, log_);
}

void TFMesavantInterface::acIdentificar32Execute() {
  comandos_dispositivo::Enviar(comandos_dispositivo::Comando::Identificar, DireccionSeleccionada(),
                               c_.puertoDispositivos, log_);
}

void TFMesavantInterface::acEnviarConfiguracion32Execute() {
  try {
    if (!Notifier::Current().Ask(
            kTituloConsola,
            "Para recibir un fichero de configuración en el dispositivo seleccionado debe estar ejecutandose Mesav@nt "
            "en la ventana de login.\n\nA continuación selecciona el fichero de configuración se deseas exportar y "
            "sera restaurado en el dispositivo.\n\n¿Desea continuar?",
            false))
      return;
    std::string fichero;
    // A supplied chooser takes the place of the file dialog; an empty name from either means that
    // nothing was chosen.
    if (c_.elegirConfiguracion) {
      fichero = c_.elegirConfiguracion();
    } else {
      fichero = QFileDialog::getOpenFileName(this, "Seleccionar un archivo de configuración",
                                             QString::fromStdString(c_.datos->OrdConfigFolder),
                                             "Archivos CONF (*.conf)")
                    .toStdString();
    }
    if (fichero.empty()) return;
    std::string contenido;
    try {
      // Never through a link nor a second name of another file: the folder of the configurations
      // belongs to the service's user, and what is read here leaves the machine. A configuration
      // is a few kilobytes.
      const std::optional<std::string> leido = files::ReadSoleInFolder(fichero, size_t{1} << 20);
      // The read is capped at 1 << 20, or 1048576 bytes. A missing value is turned into an
      // exception so that the handler below logs it like other failures.
      if (!leido) throw std::runtime_error("no se puede abrir " + fichero + ": " + files::ReasonOf(ENOENT));
      contenido = *leido;
      if (contenido.empty()) Escribir(kLogError, "Sistema", "No se ha podido leer el fichero " + fichero);
    } catch (const std::exception& e) {
      Escribir(kLogError, "Sistema", std::string("Error abriendo fichero de configuración ") + e.what());
    }
    // Reached after a failed read as well as for an empty file: either way contenido is empty and
    // nothing is sent, so the device does not receive an empty configuration.
    if (contenido.empty()) {
      Escribir(kLogError, "Sistema", "El fichero de configuración está vacio.");
      return;
    }
    // The selection is read only now. The timers keep running while the file dialog is open, and
    // if LoadDeviceList rebuilt the list meanwhile, the selection is gone and Enviar gets an empty
    // address.
    comandos_dispositivo::Enviar(comandos_dispositivo::Comando::EnviarConfiguracion, DireccionSeleccionada(),
                                 c_.puertoDispositivos, log_, contenido);
  } catch (const std::exception& e) {
    Escribir(kLogError, "Sistema", std::string("Error exportando configuración ") + e.what());
  }
}

void TFMesavantInterface::Abrir(const QString& direccion) {
  try {
    // Text starting with http is opened as a URL; anything else is taken as a local path, since
    // QUrl on a bare path such as /var/log would have no scheme.
    if (c_.abrir)
      c_.abrir(direccion);
    else
      QDesktopServices::openUrl(direccion.startsWith("http") ? QUrl(direccion) : QUrl::fromLocalFile(direccion));
  } catch (...) {
  }
}

void TFMesavantInterface::acAbrirCarpetaLogExecute() { Abrir(QString::fromStdString(c_.datos->LogFolder)); }

void TFMesavantInterface::acAbrirCarpetaConfigsExecute() { Abrir(QString::fromStdString(c_.datos->OrdConfigFolder)); }

void TFMesavantInterface::StatusBarClick() {
  // Opens the service's own `conectado` method, at the address the ini holds at the moment of the
  // click.
  Abrir(QString::fromStdString(consola::LeerDireccion(*c_.datos->ServiceIni()).Metodo("conectado")));
}

void TFMesavantInterface::acAcercaExecute() {
  // The close button belongs to this use of the splash only: exec waits until the dialog is
  // closed, then the button is hidden again.
  splash_->btnCerrar->setVisible(true);
  splash_->exec();
  splash_->btnCerrar->setVisible(false);
}

void TFMesavantInterface::acConfigurarServicioExecute() {
  TMesavantServerData* datos = c_.datos;
  TFMesavantConfig dialogo(*datos->ServiceIni(), [datos] { datos->LoadConfig(); }, log_, this);
  dialogo.exec();
}

void TFMesavantInterface::acQRConexionExecute() {
  // An earlier code is hidden first, so that two with different addresses are not on screen
  // together; the new one is made from the ini as it is now.
  if (qr_) qr_->hide();
  qr_ = new TFQRCodeConfig(consola::TextoAutoConfig(consola::LeerDireccion(*c_.datos->ServiceIni())), this);
}

void TFMesavantInterface::acSalirExecute() {
  try {
    QApplication::processEvents();
    // Set before close(), because closeEvent refuses to close while it is false. close() only
    // closes the window; quit() ends the event loop.
    saliendo_ = true;
    if (tray_) tray_->hide();
    close();
    QApplication::quit();
  } catch (...) {
  }
}

void TFMesavantInterface::Restaurar() {
  // showNormal brings the window back from either form closeEvent leaves it in, hidden or
  // minimized.
  showNormal();
  raise();
  activateWindow();
}

void TFMesavantInterface::closeEvent(QCloseEvent* event) {
  if (saliendo_) {
    event->accept();
    return;
  }
  // Closing hides the console behind its tray icon (or, without a tray, to the task bar); the
  // service goes on.
  event->ignore();
  if (tray_)
    hide();
  else
    showMinimized();
}

void TFMesavantInterface::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  try {
    // The watch skips the refresh while the window is hidden, so the log is caught up here.
    RefreshLogList();
  } catch (...) {
  }
}

bool TFMesavantInterface::eventFilter(QObject* objeto, QEvent* evento) {
  // Only the release of a button counts and which button is not asked, so a right click works too.
  // Returning true keeps the event from the label itself.
  if (evento->type() == QEvent::MouseButtonRelease) {
    if (objeto == StatusBarTexto) {
      StatusBarClick();
      return true;
    }
    if (objeto == lbSVCVersion || objeto->objectName() == "imgLogoLan") {
      acAcercaExecute();
      return true;
    }
  }
  return QMainWindow::eventFilter(objeto, evento);
}
