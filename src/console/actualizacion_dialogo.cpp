/*
 * Asks the operator whether to download an update, and supplies the desktop opener and the header
 * colour. The constructor lays out a window of fixed size; Execute fills in the texts, runs it
 * modally and returns DialogResult, which the buttons and the Escape key set before they close it.
 * The release notes' address is checked when it is shown and again when it is clicked.
 */
#include "console/actualizacion_dialogo.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "console/actualizacion_registros.h"
#include "console/forma_base.h"

std::string HeaderProductCode;

QColor HeaderColor() {
  return QColor(forma_base::kColorAplicacionR, forma_base::kColorAplicacionG, forma_base::kColorAplicacionB);
}

TAbridorActualizacion AbridorEscritorio() {
  return [](const QString& programa, const QStringList& argumentos) {
    // Does not wait for the program: the result tells whether it started, not whether it managed
    // to open its argument.
    return QProcess::startDetached(programa, argumentos);
  };
}

namespace {

// A panel painted in one colour.
QFrame* PanelDialogoActualizacion(QWidget* padre, const QColor& color) {
  auto* panel = new QFrame(padre);
  // Without this the child frame would not paint the palette colour set below.
  panel->setAutoFillBackground(true);
  QPalette paleta = panel->palette();
  paleta.setColor(QPalette::Window, color);
  panel->setPalette(paleta);
  return panel;
}

}  // namespace

TFYesNoDialog::TFYesNoDialog(QWidget* owner, TAbridorActualizacion abrir) : QDialog(owner), abrir_(std::move(abrir)) {
  setWindowTitle("Dialog");
  setFixedSize(780, 169);
  setObjectName("FYesNoDialog");

  QFrame* pnMain = PanelDialogoActualizacion(this, Qt::white);
  pnMain->setGeometry(0, 0, 780, 128);
  lbMensaje = new QLabel(pnMain);
  QFont negrita("Arial");
  negrita.setBold(true);
  lbMensaje->setFont(negrita);
  // Keeps markup characters in the message from being rendered as rich text.
  lbMensaje->setTextFormat(Qt::PlainText);
  lbMensaje->setWordWrap(true);
  lbMensaje->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbMensaje->setGeometry(16, 8, 680, 76);
  lbNovedades = new QLabel("Novedades de la versión:", pnMain);
  lbNovedades->setGeometry(16, 84, 300, 18);
  lbURLDocumento = new QLabel(pnMain);
  lbURLDocumento->setTextFormat(Qt::PlainText);
  lbURLDocumento->setGeometry(16, 104, 725, 18);
  QFont subrayada = lbURLDocumento->font();
  subrayada.setUnderline(true);
  lbURLDocumento->setFont(subrayada);
  QPalette azul = lbURLDocumento->palette();
  azul.setColor(QPalette::WindowText, Qt::blue);
  lbURLDocumento->setPalette(azul);
  lbURLDocumento->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so eventFilter catches the mouse release.
  lbURLDocumento->installEventFilter(this);
  auto* icono = new QLabel(pnMain);
  icono->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
  icono->setGeometry(780 - 64, 12, 48, 48);

  QFrame* pnBottom = PanelDialogoActualizacion(this, HeaderColor());
  pnBottom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnBottom->setGeometry(0, 128, 780, 41);
  CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancelar", pnBottom);
  // Buttons in a QDialog are auto-default; left so, this one would take over as default button
  // from OKBtn whenever it had the focus.
  CancelBtn->setAutoDefault(false);
  CancelBtn->setGeometry(8, 7, 110, 27);
  OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), "&Actualizar", pnBottom);
  OKBtn->setDefault(true);
  OKBtn->setGeometry(780 - 118, 7, 110, 27);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Set before close, because closing ends the exec in Execute, which then returns this value.
    DialogResult = 6;
    close();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    DialogResult = 7;
    close();
  });
}

int TFYesNoDialog::Execute(const TActualizacion& update, const std::string& message, const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
  lbMensaje->setText(QString::fromStdString(message));
  // Release notes are offered only at an https address; they open in the desktop's browser.
  const QUrl notas(QString::fromStdString(update.urlInstruccionesInstalacion), QUrl::StrictMode);
  // QUrl gives the scheme in lower case, so one comparison is enough. An http address, or an https
  // one without a host, hides both the link and its heading.
  const bool conNotas = !update.urlInstruccionesInstalacion.empty() && notas.isValid() && notas.scheme() == "https" &&
                        !notas.host().isEmpty();
  lbURLDocumento->setText(conNotas ? QString::fromStdString(update.urlInstruccionesInstalacion) : QString());
  lbURLDocumento->setVisible(conNotas);
  lbNovedades->setVisible(conNotas);
  // Otherwise a second run ended with the close box would return the answer of the first.
  DialogResult = 0;
  exec();
  return DialogResult;
}

void TFYesNoDialog::lbURLDocumentoClick() {
  const QUrl url(lbURLDocumento->text(), QUrl::StrictMode);
  // The label is empty when no notes are offered, and an empty QUrl is not valid, so that case
  // stops here.
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty() || !abrir_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Swallowing the exception lets the cursor be restored below; otherwise the whole application
  // would keep the wait cursor.
  try {
    abrir_("xdg-open", {url.toString(QUrl::FullyEncoded)});
  } catch (...) {
  }
  QApplication::restoreOverrideCursor();
}

void TFYesNoDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog's own Escape handling would leave DialogResult at 0, which means closed in another
    // way rather than declined.
    DialogResult = 7;
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFYesNoDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbURLDocumento && event->type() == QEvent::MouseButtonRelease) {
    lbURLDocumentoClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
