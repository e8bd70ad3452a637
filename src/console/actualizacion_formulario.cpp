/*
 * Runs an update check inside a modal form that reports its steps in a list. RunUpdateForm is the
 * way in: a silent run first asks through SilentCheck with the form hidden, and showing the form
 * then queues InteractiveCheck, which queries the service, downloads and hands the path back
 * through InstallerPath. The work runs on the window's thread and pumps events as it goes, so Busy
 * has to block closing and a second check meanwhile. CurrentUpdate points into a program object
 * local to the check and must be cleared before that object is freed.
 */
#include "console/actualizacion_formulario.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <limits>

#include "console/qush_cliente.h"
#include "platform/ini_file.h"
#include "platform/notifier.h"

namespace {

constexpr double kDiasPorMesActualizar = 30.4375;

QIcon IconoEstadoActualizar(QWidget* w, int imagen) {
  switch (imagen) {
    case 0: return w->style()->standardIcon(QStyle::SP_DialogApplyButton);
    case 1: return w->style()->standardIcon(QStyle::SP_MessageBoxCritical);
    case 4: return w->style()->standardIcon(QStyle::SP_ArrowUp);
    case 5: return w->style()->standardIcon(QStyle::SP_ArrowDown);
    // Negative numbers mark rows without an icon: -1 for a continuation line, -2 for the progress
    // row. Other numbers without a case, such as 2, get the information icon.
    default: return imagen < 0 ? QIcon() : w->style()->standardIcon(QStyle::SP_MessageBoxInformation);
  }
}

// The machine's description for the service's log: distribution, kernel and word size.
std::string DescripcionSistemaActualizar() {
  const QString nombre = QSysInfo::prettyProductName();
  if (nombre.isEmpty()) return "Unknown OS";
  QString texto = nombre + " (kernel " + QSysInfo::kernelVersion() + ")";
  const QString cpu = QSysInfo::currentCpuArchitecture();
  // Other architecture names leave the text without a word size.
  if (cpu == "x86_64" || cpu == "arm64") texto += ", 64-bit";
  else if (cpu == "i386") texto += ", 32-bit";
  return texto.toStdString();
}

}  // namespace

std::string TextoVelocidadDescarga(int64_t bytesPorSegundo) {
  double valor = static_cast<double>(bytesPorSegundo);
  const char* unidad = " bytes/s";
  // The upper limit is exclusive and the lower one inclusive: 1048576 is still shown as 1024.00 in
  // KB/s, and 1024 as 1.00 in KB/s, while 1023 stays in bytes.
  if (bytesPorSegundo > 1048576) {
    valor /= 1048576.0;
    unidad = " MB/s";
  } else if (bytesPorSegundo >= 1024) {
    valor /= 1024.0;
    unidad = " KB/s";
  }
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.2f %s", valor, unidad);
  return texto;
}

bool ComprobarAlIniciar(const IniFile& ini, const std::string& code, TDateTime ahora) {
  // A missing entry counts as true, so the date matters when the choice was stored as false.
  if (ini.ReadBool("General", code, true)) return true;
  const TDateTime ultima = ini.ReadDate(code, "Lastcheck", TDateTime(0));
  // Two whole average months must have passed: 60 days give 60 / 30.4375 = 1.97, floored to 1, so
  // no check; 61 days give 2.004, floored to 2, so check. The absolute value treats a date in the
  // future like one equally far in the past.
  return std::floor(std::fabs(ahora.value - ultima.value) / kDiasPorMesActualizar) >= 2;
}

TFActualizar::TFActualizar(QWidget* owner, int32_t customerNumber, TProgramaInstalado* installedProgram,
                           std::string* installerPath, IniFile* ini, TEntornoActualizar entorno)
    : QDialog(owner),
      CustomerNumber(customerNumber),
      InstalledProgram(installedProgram),
      iniFile(ini),
      InstallerPath(installerPath),
      entorno_(std::move(entorno)) {
  setObjectName("FActualizar");
  setFixedSize(644, 358);
  setWindowTitle("Actualizaciones Pelkor Software");

  pnTitulo = new QFrame(this);
  pnTitulo->setGeometry(0, 0, 644, 59);
  pnTitulo->setAutoFillBackground(true);
  auto* icono = new QLabel(pnTitulo);
  icono->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
  icono->setGeometry(6, 5, 48, 48);
  Titulo = new QLabel("Actualizaciones en línea", pnTitulo);
  QFont negra("Arial Black");
  negra.setPixelSize(23);
  Titulo->setFont(negra);
  QPalette blanco = Titulo->palette();
  blanco.setColor(QPalette::WindowText, Qt::white);
  Titulo->setPalette(blanco);
  Titulo->setGeometry(64, 10, 440, 38);
  auto* logo = new QLabel("Pelkor", pnTitulo);
  logo->setPalette(blanco);
  QFont logoFuente("Arial");
  logoFuente.setBold(true);
  logoFuente.setPixelSize(18);
  logo->setFont(logoFuente);
  logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  logo->setGeometry(644 - 130, 10, 118, 38);

  auto* pnMain = new QFrame(this);
  pnMain->setGeometry(0, 59, 644, 299);
  pnMain->setAutoFillBackground(true);
  QPalette fondo = pnMain->palette();
  fondo.setColor(QPalette::Window, Qt::white);
  pnMain->setPalette(fondo);
  lvStatus = new QTreeWidget(pnMain);
  lvStatus->setGeometry(1, 0, 642, 270);
  lvStatus->setFrameShape(QFrame::NoFrame);
  lvStatus->setRootIsDecorated(false);
  lvStatus->setColumnCount(3);
  lvStatus->setHeaderLabels({"", "Hora", "Estado"});
  lvStatus->header()->setSectionsClickable(false);
  lvStatus->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lvStatus->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  lvStatus->setColumnWidth(0, 36);
  lvStatus->setColumnWidth(1, 80);
  lvStatus->setColumnWidth(2, 524);
  lvStatus->setIconSize(QSize(16, 16));
  lvStatus->setSelectionMode(QAbstractItemView::NoSelection);
  // Only read: no focus frame on its current row.
  lvStatus->setFocusPolicy(Qt::NoFocus);
  cbCheckOnStart = new QCheckBox("Comprobar la próxima vez que se inicie la aplicación", pnMain);
  cbCheckOnStart->setGeometry(10, 274, 600, 20);

  acCancelar = new QAction("Cancelar", this);
  acCancelar->setToolTip("Cancela la descarga en curso ...");
  // Enabled by the transfer callbacks while the download client is connected, and disabled again
  // by TerminarProgreso.
  acCancelar->setEnabled(false);
  connect(acCancelar, &QAction::triggered, this, [this] {
    if (CurrentUpdate != nullptr) CurrentUpdate->CancelDownload();
  });

  TdmQUSHClient& servicio = Servicio();
  descarga_ = std::make_unique<TClienteDescarga>(servicio.Autoridades());
  // The callbacks capture the form, which owns the download client, so they are destroyed along
  // with it.
  descarga_->OnWorkBegin = [this](int64_t esperado) { IdHTTPDownloadWorkBegin(esperado); };
  descarga_->OnWork = [this](int64_t recibido) { IdHTTPDownloadWork(recibido); };
  descarga_->OnWorkEnd = [this] { IdHTTPDownloadWorkEnd(); };

  cbCheckOnStart->setVisible(iniFile != nullptr);
  // Connected before the preset below, so presetting true fires toggled and writes the preference
  // to the ini at once; presetting false changes nothing in a new check box and writes nothing.
  // The status list must already exist, since a failed write reports there.
  connect(cbCheckOnStart, &QCheckBox::toggled, this, &TFActualizar::cbCheckOnStartClick);
  if (iniFile != nullptr && InstalledProgram != nullptr) {
    cbCheckOnStart->setChecked(CheckOnStart(InstalledProgram->ProductCode));
  }
  ReadMachineInfo();
}

TFActualizar::~TFActualizar() { CurrentUpdate = nullptr; }

TdmQUSHClient& TFActualizar::Servicio() {
  return entorno_.servicio != nullptr ? *entorno_.servicio : TdmQUSHClient::Global();
}

TDateTime TFActualizar::Ahora() const { return entorno_.reloj ? entorno_.reloj() : TDateTime::Now(); }

bool TFActualizar::CheckOnStart(const std::string& code) const {
  // An ini that cannot be read leaves the box unchecked instead of keeping the form from opening.
  try {
    return iniFile != nullptr && ComprobarAlIniciar(*iniFile, code, Ahora());
  } catch (const std::exception&) {
    return false;
  }
}

void TFActualizar::cbCheckOnStartClick(bool marcada) {
  if (iniFile == nullptr || InstalledProgram == nullptr) return;
  try {
    const std::string& code = InstalledProgram->ProductCode;
    iniFile->Update([&code, marcada](IniFile& ini) {
      ini.WriteBool("General", code, marcada);
      return true;
    });
  } catch (const std::exception& e) {
    WriteStatus(std::string("No se puede guardar la preferencia: ") + e.what(), 1);
  }
}

void TFActualizar::ReadMachineInfo() {
  HostName = QSysInfo::machineHostName().toStdString();
  OsDescription = DescripcionSistemaActualizar();
}

void TFActualizar::WriteStatus(const std::string& texto, int imagen) {
  auto* item = new QTreeWidgetItem(lvStatus);
  item->setIcon(0, IconoEstadoActualizar(this, imagen));
  // Lineas reads the number back from here, since it cannot be recovered from the icon.
  item->setData(0, Qt::UserRole, imagen);
  // A row with -1 continues the one above it, so it carries no time.
  item->setText(1, imagen == -1 ? QString() : QString::fromStdString(Ahora().FormatTime()));
  item->setTextAlignment(1, Qt::AlignCenter);
  item->setText(2, QString::fromStdString(texto));
  lvStatus->scrollToItem(item);
  // Image 5 announces a download: a second row is added below the message to hold the speed, the
  // bar and the cancel button.
  if (imagen == 5) {
    auto* fila = new QTreeWidgetItem(lvStatus);
    fila->setData(0, Qt::UserRole, -2);
    // The index stays right while the row exists, because later rows are appended after it and
    // clearing the list resets it.
    filaProgreso_ = lvStatus->indexOfTopLevelItem(fila);
    auto* celda = new QWidget;
    auto* disposicion = new QHBoxLayout(celda);
    disposicion->setContentsMargins(0, 0, 0, 0);
    SpeedLabel = new QLabel(celda);
    SpeedLabel->setMinimumWidth(110);
    // Hidden until a full second has passed and a speed can be worked out.
    SpeedLabel->setVisible(false);
    ProgressBar = new QProgressBar(celda);
    ProgressBar->setTextVisible(false);
    ProgressBar->setMaximumHeight(16);
    CancelButton = new QToolButton(celda);
    CancelButton->setDefaultAction(acCancelar);
    CancelButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    disposicion->addWidget(SpeedLabel);
    disposicion->addWidget(ProgressBar, 1);
    disposicion->addWidget(CancelButton);
    // The tree takes ownership of the cell, and with it of the three widgets inside.
    lvStatus->setItemWidget(fila, 2, celda);
    lvStatus->scrollToItem(fila);
  }
  // Shows the row at once, since the check blocks the normal event loop. Handlers can run during
  // this call, so code after a WriteStatus must allow for clicks and window events.
  QCoreApplication::processEvents();
}

std::vector<std::string> TFActualizar::Lineas() const {
  std::vector<std::string> lineas;
  for (int i = 0; i < lvStatus->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lvStatus->topLevelItem(i);
    // Gives time, image number and text: a continuation row reads "|-1|text" and the progress row
    // "|-2|".
    lineas.push_back(item->text(1).toStdString() + "|" + std::to_string(item->data(0, Qt::UserRole).toInt()) + "|" +
                     item->text(2).toStdString());
  }
  return lineas;
}

void TFActualizar::IdHTTPDownloadWorkBegin(int64_t esperado) {
  if (ProgressBar != nullptr) {
    ProgressBar->setValue(0);
    // The bar counts in int, so an expected size of 3000000000 is capped at 2147483647. A size of
    // 0 makes both ends of the range 0, which Qt shows as a busy indicator.
    ProgressBar->setMaximum(static_cast<int>(std::min<int64_t>(esperado, std::numeric_limits<int>::max())));
  }
  acCancelar->setEnabled(descarga_->Connected());
  // Start of the period over which IdHTTPDownloadWork averages the speed.
  DownloadStart = Ahora();
  QCoreApplication::processEvents();
}

void TFActualizar::IdHTTPDownloadWork(int64_t recibido) {
  acCancelar->setEnabled(descarga_->Connected());
  if (ProgressBar != nullptr) {
    // QProgressBar ignores a value outside its range, so anything above the maximum is cut to it.
    ProgressBar->setValue(static_cast<int>(std::min<int64_t>(recibido, ProgressBar->maximum())));
  }
  // Dates count in days, hence the 86400. The small addition keeps 2 seconds held as 1.9999999
  // from being floored to 1. With 3145728 bytes after 2.5 seconds, the whole seconds are 2 and the
  // average is 1572864 bytes/s, shown as 1.50 in MB/s.
  const int64_t segundos = static_cast<int64_t>(std::floor((Ahora().value - DownloadStart.value) * 86400.0 + 1e-6));
  // Also keeps the division below from dividing by zero during the first second.
  if (segundos > 0 && SpeedLabel != nullptr) {
    SpeedLabel->setText(QString::fromStdString(TextoVelocidadDescarga(recibido / segundos)));
    SpeedLabel->setVisible(true);
  }
  // Lets a click on the cancel button through in the middle of the transfer.
  QCoreApplication::processEvents();
}

void TFActualizar::IdHTTPDownloadWorkEnd() { TerminarProgreso(); }

void TFActualizar::TerminarProgreso() {
  acCancelar->setEnabled(false);
  // An index of -1 means there is no progress row, so a repeated call removes nothing.
  if (filaProgreso_ >= 0 && filaProgreso_ < lvStatus->topLevelItemCount()) {
    delete lvStatus->takeTopLevelItem(filaProgreso_);  // frees the bar, the label and the button
  }
  filaProgreso_ = -1;
  // The widgets go with the row; the transfer callbacks test these pointers for null before using
  // them.
  ProgressBar = nullptr;
  SpeedLabel = nullptr;
  CancelButton = nullptr;
}

int TFActualizar::ConfirmUpdate(TActualizacion& update, const std::string& message, const std::string& caption) {
  TFYesNoDialog dialogo(this, entorno_.abrir);
  return dialogo.Execute(update, message, caption);
}

std::string TFActualizar::Mensaje(const TPrograma& programa, const TVersion& version) const {
  return "Se ha encontrado una nueva versión de la aplicación disponible para instalar.\n\nÚltima versión disponible: " +
         programa.Nombre + " " + version.ToString() + "\n\n¿Desea descargar la actualización?";
}

void TFActualizar::EscribirUltimaComprobacion() {
  if (iniFile == nullptr || InstalledProgram == nullptr) return;
  // A failed write becomes a status line, so it does not undo the result of the check.
  try {
    const std::string& code = InstalledProgram->ProductCode;
    const std::string cuando = Ahora().FormatDateTime();
    iniFile->Update([&code, &cuando](IniFile& ini) {
      ini.WriteString(code, "Lastcheck", cuando);
      return true;
    });
  } catch (const std::exception& e) {
    WriteStatus(std::string("No se puede guardar la fecha de la comprobación: ") + e.what(), 1);
  }
}

std::unique_ptr<TPrograma> TFActualizar::CargarPrograma(TdmQUSHClient& servicio) const {
  const std::string code = InstalledProgram != nullptr ? InstalledProgram->ProductCode : std::string();
  auto programa = std::make_unique<TPrograma>();
  programa->ProductCode = code;
  const auto datos = LeerTextoComa(servicio.Client()->GetDatosAPP(code));
  // After an empty reply the program carries its code alone and the check goes on.
  if (!datos.empty()) programa->LoadFromReply(datos);
  return programa;
}

TActualizacion* TFActualizar::CargarActualizacion(TPrograma& programa, const std::string& respuesta) {
  const auto items = LeerTextoComa(respuesta);
  // An empty reply means that no update is on offer; callers must handle the null.
  if (items.empty()) return nullptr;
  auto nueva = std::make_unique<TActualizacion>();
  nueva->Programa = &programa;
  // Taken before the move below: the object keeps its address when ownership passes to the
  // program's list. The returned pointer is therefore good for as long as the program lives.
  TActualizacion& update = *nueva;
  programa.Actualizaciones.push_back(std::move(nueva));
  update.LoadFromReply(items);
  // The update borrows the form's download client and status list, so it must not outlive the
  // form.
  update.Http = descarga_.get();
  update.StatusWriter = [this](const std::string& t, int i) { WriteStatus(t, i); };
  return &update;
}

bool TFActualizar::EsMasNueva(const TActualizacion& update, TVersion& disponible) const {
  // Filled in whatever the answer, and used by the callers for their texts when the update is
  // newer.
  disponible = update.Version();
  TVersion instalada;
  if (InstalledProgram != nullptr) instalada.Assign(InstalledProgram->Version);
  return TVersion::Greater(disponible, instalada);
}

void TFActualizar::InteractiveCheck() {
  lvStatus->clear();
  // An index left from an earlier check would make TerminarProgreso delete an unrelated row.
  filaProgreso_ = -1;
  // The whole check holds the form open: a close in the middle would free it under the call.
  Busy = true;
  // Its destructor runs on the early return, on errors and on the normal end alike, so Busy cannot
  // stay set. Dropping desactivada_ keeps a loss of focus during the check, for instance to the
  // confirmation dialog, from starting another one.
  struct FinComprobacion {
    TFActualizar* f;
    ~FinComprobacion() {
      f->Busy = false;
      f->CurrentUpdate = nullptr;
      f->desactivada_ = false;
      ++f->terminadas_;
    }
  } fin{this};

  WriteStatus("Buscando actualizaciones para el cliente " + std::to_string(CustomerNumber) + " ...", 0);
  WriteStatus("Comprobando conexión a Internet ...", 0);
  TdmQUSHClient& servicio = Servicio();
  if (!servicio.CheckAlive()) {
    WriteStatus("¡No se puede conectar con el servicio de actualizaciones Q.U.S.H.!", 1);
    // Leaves before the program data is requested, so Lastcheck is not written.
    return;
  }
  WriteStatus("Conectando con el servicio web Q.U.S.H. Cloud ...", 0);
  // Outside the try below: an error here ends in FormActivate's message box, whereas an ErrorQUSH
  // inside the try becomes a status line.
  servicio.Connect();

  const std::string code = InstalledProgram != nullptr ? InstalledProgram->ProductCode : std::string();
  bool armada = false;  // past the program data: the check counts as made
  std::unique_ptr<TPrograma> programa;
  // Shared by the normal end and both error paths. The pointer is cleared before the program that
  // owns its target is freed, and the date is stored even after an error, provided the program
  // data had arrived.
  auto terminar = [&] {
    CurrentUpdate = nullptr;
    programa.reset();
    if (armada) EscribirUltimaComprobacion();
  };
  try {
    servicio.Connect();
    programa = CargarPrograma(servicio);
    armada = true;
    WriteStatus("Buscando actualizaciones disponibles para " + programa->Nombre + " ...", 0);

    TActualizacion* cargada = CargarActualizacion(*programa, servicio.Client()->GetActualizaciones(code));
    if (cargada == nullptr) {
      WriteStatus("No hay actualizaciones disponibles", 0);
    } else {
      TActualizacion& update = *cargada;
      // Set before Download is called; SilentCheck leaves out this and the key, as it asks but
      // does not download.
      update.CarpetaDatosUsuario = entorno_.carpetaDatosUsuario;
      update.ClavePublica = servicio.Parametros().ClavePublica;
      CurrentUpdate = &update;
      TVersion disponible;
      if (EsMasNueva(update, disponible)) {
        WriteStatus("Última versión disponible:", 4);
        WriteStatus(programa->Nombre + " " + disponible.ToString(), -1);
        const std::string mensaje = Mensaje(*programa, disponible);
        // In a silent run the operator has already accepted in SilentCheck, so the question is not
        // put twice. 6 is the dialog's accept answer.
        const bool aceptada = Silent || ConfirmUpdate(update, mensaje, windowTitle().toStdString()) == 6;
        if (aceptada) {
          // Image 5 creates the progress row, which must exist before Download starts calling
          // back.
          WriteStatus("Descargando actualización: " + update.urlInstalacion, 5);
          std::string ruta;
          // When this fails the form stays open with its messages, and RunUpdateForm returns an
          // empty path.
          if (update.Download(ruta)) {
            // Stored before the service's log is written, so an error in that call does not lose
            // the path.
            if (InstallerPath != nullptr) *InstallerPath = ruta;
            servicio.Client()->InsertLOG(HostName, OsDescription, "sendUpdate::" + update.urlInstalacion, 0);
            // Busy is still set here, so the close is queued and takes effect after the check has
            // returned.
            CerrarCon(QDialog::Accepted);
          }
        } else {
          CerrarCon(QDialog::Rejected);
        }
      } else {
        WriteStatus("La aplicación está al día:", 0);
        WriteStatus("No hay actualizaciones más recientes", -1);
      }
    }
  } catch (const ErrorQUSH& e) {
    terminar();
    WriteStatus(e.what(), 1);
    return;
  } catch (...) {
    // Other errors get the same cleanup and then go on to FormActivate.
    terminar();
    throw;
  }
  terminar();
}

bool TFActualizar::SilentCheck() {
  TdmQUSHClient& servicio = Servicio();
  // Gives up without a message or a stored date, and the form is not shown.
  if (!servicio.CheckAlive()) return false;
  WriteStatus("Conectando con el servicio web Q.U.S.H. Cloud ...", 0);
  servicio.Connect();
  const std::string code = InstalledProgram != nullptr ? InstalledProgram->ProductCode : std::string();
  // This program serves for the question alone; after acceptance InteractiveCheck loads its own.
  std::unique_ptr<TPrograma> programa = CargarPrograma(servicio);
  bool aceptada = false;
  TActualizacion* cargada =
      CargarActualizacion(*programa, servicio.Client()->GetActualizaciones2(code, CustomerNumber));
  if (cargada != nullptr) {
    TActualizacion& update = *cargada;
    CurrentUpdate = &update;
    TVersion disponible;
    if (EsMasNueva(update, disponible)) {
      // The program is freed as the exception leaves, so the pointer to its update is cleared
      // first.
      try {
        aceptada = ConfirmUpdate(update, Mensaje(*programa, disponible), windowTitle().toStdString()) == 6;
      } catch (...) {
        CurrentUpdate = nullptr;
        throw;
      }
    }
  }
  CurrentUpdate = nullptr;
  programa.reset();
  // The date is stored whether the operator accepted, declined or had nothing to decide.
  EscribirUltimaComprobacion();
  return aceptada;
}

void TFActualizar::FormActivate() {
  if (Busy) return;
  try {
    InteractiveCheck();
  } catch (const std::exception& e) {
    // The box takes the activation away and gives it back when it closes: that is no new
    // activation by the operator, or the same error would come back for ever.
    avisando_ = true;
    Notifier::Current().Message(Notifier::Kind::Error, "Error", e.what());
    avisando_ = false;
    desactivada_ = false;
  }
}

void TFActualizar::ProgramarComprobacion() {
  // Showing and activating the form can both ask for a check; the pending flag merges them into
  // one.
  if (pendiente_ || Busy) return;
  pendiente_ = true;
  // A zero timer starts the check once the current event has been handled. With the form as
  // context, it does not fire after the form is destroyed.
  QTimer::singleShot(0, this, [this] {
    pendiente_ = false;
    FormActivate();
  });
}

bool TFActualizar::event(QEvent* e) {
  if (e->type() == QEvent::WindowDeactivate) {
    if (!avisando_) desactivada_ = true;
  } else if (e->type() == QEvent::WindowActivate) {
    // A check is repeated when the operator comes back from another window. The first activation
    // has no deactivation before it, so showEvent is what starts the first check.
    if (desactivada_ && !Busy && isVisible()) ProgramarComprobacion();
    desactivada_ = false;
  }
  return QDialog::event(e);
}

void TFActualizar::showEvent(QShowEvent* e) {
  QPalette paleta = pnTitulo->palette();
  paleta.setColor(QPalette::Window, HeaderColor());
  pnTitulo->setPalette(paleta);
  QDialog::showEvent(e);
  ProgramarComprobacion();
}

void TFActualizar::closeEvent(QCloseEvent* e) {
  if (Busy) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TFActualizar::CerrarCon(int result) {
  QMetaObject::invokeMethod(
      this,
      [this, result] {
        // An event pump inside the check can deliver this call while Busy is set; done would then
        // ignore it, so it is queued again.
        if (Busy) CerrarCon(result);
        else done(result);
      },
      Qt::QueuedConnection);
}

void TFActualizar::done(int result) {
  // Escape reaches QDialog through reject and done without a close event, so the guard in
  // closeEvent is not enough.
  if (Busy) return;
  QDialog::done(result);
}

std::string RunUpdateForm(QWidget* ventana, int32_t customerNumber, TProgramaInstalado& installedProgram, bool silent,
                          IniFile* iniFile, const TEntornoActualizar& entorno) {
  // Declared before the form, which writes through its address, so it outlives the form.
  std::string ruta;
  TFActualizar form(ventana, customerNumber, &installedProgram, &ruta, iniFile, entorno);
  form.Silent = silent;
  // A silent run that finds nothing or is declined skips exec, so no form appears and the path
  // stays empty. An exception from SilentCheck passes on to the caller.
  if (!silent || form.SilentCheck()) form.exec();
  return ruta;
}
