/*
 * Builds the settings form in code and carries its values between the widgets and the service's
 * ini file. The constructor wires the controls to Modificado and ends with ReadSettings, which
 * fills them and leaves Accept disabled. Accepting runs acAcceptExecute and WriteSettings, which
 * hands the values to EscribirAjustes in one struct, has the data module reload through recargar_
 * and lets the dialog close. modificado_ and the enabling of btAceptar change together. The
 * notification test stands beside this path: it uses the port stored in the file, not the one
 * being typed.
 */
#include "console/fmesavant_config.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <stdexcept>

#include "console/forma_base.h"
#include "console/reglas_consola.h"
#include "console/sonda_servicio.h"
#include "platform/ini_file.h"
#include "platform/notifier.h"

namespace {

constexpr const char* kTituloConfig = "Mesavant - Configuración";

QLineEdit* EdicionNumerica(QWidget* padre) {
  // The pattern admits an empty field and sets no upper limit, so 99999 can be typed as a port;
  // the checks in EscribirAjustes come at saving. setText does not go through the validator, so a
  // stored value is shown even when it has other characters. The validator is a child of its edit
  // and goes with it.
  auto* e = new QLineEdit(padre);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
  e->setAlignment(Qt::AlignRight);
  return e;
}

}  // namespace

TFMesavantConfig::TFMesavantConfig(IniFile& ini, std::function<void()> recargar, LogWriter log, QWidget* parent)
    : QDialog(parent), ini_(ini), recargar_(std::move(recargar)), log_(std::move(log)) {
  setObjectName("FMesavantConfig");
  setWindowTitle(kTituloConfig);
  setMinimumSize(570, 230);
  setMaximumHeight(700);
  resize(600, 420);

  auto* capa = new QVBoxLayout(this);
  auto* cabecera = new QWidget(this);
  cabecera->setObjectName("cabecera");
  // The #cabecera selector matches the object name set above and keeps the border off the child
  // labels.
  cabecera->setStyleSheet(QString::fromStdString("#cabecera { background: white; border-bottom: 5px solid " +
                                                 forma_base::ColorAplicacionCss() + "; }"));
  auto* capaCabecera = new QVBoxLayout(cabecera);
  auto* titulo = new QLabel("Mesavant Server", cabecera);
  titulo->setStyleSheet("font-size: 18px; font-weight: bold; color: rgb(98,98,98);");
  capaCabecera->addWidget(titulo);
  capaCabecera->addWidget(new QLabel("Configuración del Servicio", cabecera));
  capa->addWidget(cabecera);

  auto* general = new QGroupBox("Configuración general", this);
  auto* capaGeneral = new QFormLayout(general);
  edHttpPort = EdicionNumerica(general);
  edHttpPort->setAlignment(Qt::AlignLeft);
  edMaxMem = EdicionNumerica(general);
  btBroadcastTest = new QPushButton("Test Notificación", general);
  btBroadcastTest->setToolTip(
      "Haciendo el Test de notificaciones se debería recibir un aviso en todos los dispositivos Mesavant conectados a "
      "la red");
  auto* filaPuerto = new QHBoxLayout;
  filaPuerto->addWidget(edHttpPort);
  filaPuerto->addWidget(btBroadcastTest);
  capaGeneral->addRow("Puerto:", filaPuerto);
  capaGeneral->addRow("Máxima memoria a utilizar (Mb):", edMaxMem);
  capa->addWidget(general);

  auto* avisos = new QGroupBox("Avisos de comandas", this);
  auto* capaAvisos = new QVBoxLayout(avisos);
  cbAvisosComandas = new QCheckBox("Enviar avisos de cambios en comandas a dispositivos moviles", avisos);
  capaAvisos->addWidget(cbAvisosComandas);
  // Hidden but still in use: the box is filled from the file and written back, so saving keeps the
  // stored value. cbRebootAlt below is treated the same.
  avisos->setVisible(false);
  capa->addWidget(avisos);

  auto* avanzadas = new QGroupBox("Opciones avanzadas", this);
  auto* capaAvanzadas = new QHBoxLayout(avanzadas);
  auto* izquierda = new QVBoxLayout;
  cbControlURL = new QCheckBox("Control de servicio por URL", avanzadas);
  cbLogDebug = new QCheckBox("Habilitar log detallado", avanzadas);
  cbEnvioMonitores = new QCheckBox("Habilitar envío a monitores de cocina", avanzadas);
  cbRebootAlt = new QCheckBox("Metodo reinicio alternativo", avanzadas);
  cbRebootAlt->setVisible(false);
  izquierda->addWidget(cbControlURL);
  izquierda->addWidget(cbLogDebug);
  izquierda->addWidget(cbEnvioMonitores);
  izquierda->addStretch();
  auto* derecha = new QFormLayout;
  // Made without the digit validator: the hours are kept as text (rebootHoraStr).
  edRebootHora = new QLineEdit(avanzadas);
  edRebootHora->setAlignment(Qt::AlignRight);
  edRebootCada = EdicionNumerica(avanzadas);
  edGuardianCada = EdicionNumerica(avanzadas);
  derecha->addRow("Horas de reinicio diario:", edRebootHora);
  derecha->addRow("Reinicio cada (horas):", edRebootCada);
  derecha->addRow("Controlar servicio cada (segundos):", edGuardianCada);
  capaAvanzadas->addLayout(izquierda);
  capaAvanzadas->addLayout(derecha);
  capa->addWidget(avanzadas);
  capa->addStretch();

  auto* botones = new QHBoxLayout;
  botones->addStretch();
  btCancelar = new QPushButton("&Cancelar", this);
  btAceptar = new QPushButton("&Aceptar", this);
  botones->addWidget(btCancelar);
  botones->addWidget(btAceptar);
  capa->addLayout(botones);

  // textChanged also fires for setText, so filling the form calls Modificado too; ReadSettings
  // clears the flag afterwards.
  for (QLineEdit* e : {edHttpPort, edMaxMem, edRebootHora, edRebootCada, edGuardianCada})
    connect(e, &QLineEdit::textChanged, this, [this] { Modificado(); });
  // clicked, unlike toggled, does not fire for setChecked, so only the operator's changes arrive
  // here.
  for (QCheckBox* c : {cbAvisosComandas, cbControlURL, cbRebootAlt, cbLogDebug, cbEnvioMonitores})
    connect(c, &QCheckBox::clicked, this, [this] { Modificado(); });
  connect(btAceptar, &QPushButton::clicked, this, [this] { acAcceptExecute(); });
  connect(btCancelar, &QPushButton::clicked, this, [this] { acCancelExecute(); });
  connect(btBroadcastTest, &QPushButton::clicked, this, [this] { btBroadcastTestClick(); });

  // Comes last, since it fills the controls and, through textChanged, reaches btAceptar.
  ReadSettings();
}

void TFMesavantConfig::Modificado() {
  // Nothing is compared with the file: typing a character and deleting it leaves Accept enabled.
  modificado_ = true;
  btAceptar->setEnabled(true);
}

void TFMesavantConfig::ReadSettings() {
  try {
    // The file as it is now: the service or a person may have changed it since it was loaded.
    // When it cannot be read now, the values loaded before are shown.
    ini_.Reload();
  } catch (...) {
  }
  try {
    // The values are read before a control is touched, so a failure here leaves the form as it
    // was.
    const consola::AjustesServicio a = consola::LeerAjustes(ini_);
    edHttpPort->setText(QString::fromStdString(a.httpPort));
    edMaxMem->setText(QString::fromStdString(a.memoria));
    cbAvisosComandas->setChecked(a.avisosComandas);
    edRebootHora->setText(QString::fromStdString(a.rebootHoraStr));
    edRebootCada->setText(QString::fromStdString(a.rebootCada));
    cbRebootAlt->setChecked(a.rebootAlt);
    cbControlURL->setChecked(a.controlUrl);
    cbLogDebug->setChecked(a.logDebug);
    cbEnvioMonitores->setChecked(a.envioMonitores);
    edGuardianCada->setText(QString::fromStdString(a.guardianCada));
  } catch (...) {
  }
  modificado_ = false;
  btAceptar->setEnabled(false);
}

bool TFMesavantConfig::WriteSettings() {
  // Each control has to be copied into the struct; one left out would go to EscribirAjustes with
  // the struct's default and not with what the form shows.
  consola::AjustesServicio a;
  a.httpPort = edHttpPort->text().toStdString();
  a.memoria = edMaxMem->text().toStdString();
  a.avisosComandas = cbAvisosComandas->isChecked();
  a.rebootHoraStr = edRebootHora->text().toStdString();
  a.rebootCada = edRebootCada->text().toStdString();
  a.rebootAlt = cbRebootAlt->isChecked();
  a.controlUrl = cbControlURL->isChecked();
  a.logDebug = cbLogDebug->isChecked();
  a.envioMonitores = cbEnvioMonitores->isChecked();
  a.guardianCada = edGuardianCada->text().toStdString();
  try {
    // Checks the fields (an invalid one throws before anything is written) and writes them.
    consola::EscribirAjustes(ini_, a);
  } catch (const std::invalid_argument& e) {
    // Caught ahead of std::exception, its base, which would take it too. A wrong value is a matter
    // for the operator alone, so it is shown as a warning and not logged.
    Notifier::Current().Message(Notifier::Kind::Warning, kTituloConfig, e.what());
    return false;
  } catch (const std::exception& e) {
    // Nothing reached the file (it stays as it was): the operator and the log say why.
    const std::string texto = std::string("No se ha podido guardar la configuración: ") + e.what();
    if (log_) log_(kLogError, "Interface", texto);
    Notifier::Current().Message(Notifier::Kind::Error, kTituloConfig, texto);
    return false;
  }
  // Reached only when the file was written, so recargar_ finds the new values there.
  modificado_ = false;
  btAceptar->setEnabled(false);
  if (recargar_) recargar_();
  return true;
}

void TFMesavantConfig::acAcceptExecute() {
  if (WriteSettings()) accept();
}

void TFMesavantConfig::acCancelExecute() { reject(); }

bool TFMesavantConfig::btBroadcastTestClick() {
  const consola::DireccionServicio direccion = consola::LeerDireccion(ini_);
  std::string error;
  // A negative result has its reason in `error`; otherwise it is the HTTP status, so a 404 is
  // logged as ": estado 404".
  const int estado = sonda::Get(direccion, "/datasnap/rest/TMesavantServerMethods/NotificationTest", nullptr, &error);
  if (estado == 200) {
    if (log_) log_(kLogInformation, "Interface", "Test de notificación enviado a " + direccion.Base());
    return true;
  }
  if (log_)
    log_(kLogWarning, "Interface",
         "Test de notificación sin respuesta de " + direccion.Base() +
             (estado < 0 ? ": " + error : ": estado " + std::to_string(estado)));
  return false;
}
