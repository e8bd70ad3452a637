/*
 * Builds a frameless, fixed-size window in which text labels lie over a picture, with a white
 * strip below for the close button. The constructor reads its texts from the version block once
 * and places everything by fixed coordinates, without a layout. The support link is a plain label:
 * an event filter passes its presses and releases to the two mouse handlers, which recolour it and
 * open the address. Showing the window also pumps the event loop, and saves a picture of it when
 * the command line asks for one.
 */
#include "console/fsplash.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "console/recursos_consola.h"
#include "console/reglas_consola.h"
#include "service/app_version_info.h"

TFSplash::TFSplash(const TAppVersionInfo& version, const std::string& versionServicio,
                   std::vector<std::string> argumentos, QWidget* parent,
                   std::function<void(const QString&)> abrirEnlace)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog),
      argumentos_(std::move(argumentos)),
      abrirEnlace_(std::move(abrirEnlace)) {
  setObjectName("FSplash");
  setFixedSize(502, 417);
  setWindowTitle(QString::fromStdString(version.GetCompanyName() + " - " + version.GetProductName() + " -> Acerca"));
  setStyleSheet("TFSplash { background: palette(button); }");

  img = new QLabel(this);
  // The picture's 352 pixels and the 65 of the bottom strip make up the window's height of 417.
  img->setGeometry(0, 0, 502, 352);
  img->setPixmap(recursos_consola::Splash());
  img->setScaledContents(true);
  img->setVisible(false);

  auto etiqueta = [this](int x, int y, const QString& texto, const QString& estilo) {
    auto* l = new QLabel(texto, this);
    l->move(x, y);
    l->setStyleSheet(estilo);
    // Sized only after the style is set, because font, padding and border change the size the text
    // needs.
    l->adjustSize();
    return l;
  };
  const QString titulo = "color: rgb(0,154,73); font-weight: bold; font-style: italic; font-size: 12px;"
                         "background: rgba(255,255,255,220); padding: 2px 4px; border-radius: 3px;";
  const QString pequena = "color: black; font-family: Arial; font-size: 9px; background: rgba(255,255,255,220);"
                          "padding: 1px 3px; border-radius: 3px;";
  lbGUIVersion = etiqueta(33, 296, QString::fromStdString("Interface ver.: " + version.GetProductVersion()), titulo);
  lbSVCVersion = etiqueta(351, 296, QString::fromStdString("Servicio ver.: " + versionServicio), titulo);
  LabelLegalCopyright = etiqueta(10, 320, QString::fromStdString(version.GetLegalCopyright()), pequena);
  LabelTelefono = etiqueta(226, 320, QString::fromStdString(version.QueryStringValue("Telefono")), pequena);
  // A string missing from the version block leaves its label empty: no empty box is drawn.
  LabelLegalCopyright->setVisible(!LabelLegalCopyright->text().isEmpty());
  LabelTelefono->setVisible(!LabelTelefono->text().isEmpty());
  // May be empty; the link is still shown, but a release on it then opens nothing.
  supportAddress_ = QString::fromStdString(version.QueryStringValue("WWW"));
  LabelWWW = etiqueta(432, 320, "Página Soporte", pequena);
  LabelWWW->setCursor(Qt::PointingHandCursor);
  LabelWWW->setToolTip("Visitar la página web...");
  // The later colour overrides the black in the shared style. It must stay the last declaration,
  // since ColorEnlace cuts the sheet at its last "color:".
  LabelWWW->setStyleSheet(pequena + "color: rgb(0,105,191);");
  LabelWWW->adjustSize();
  // Uses the width just adjusted: a label 80 pixels wide starts at 492 - 80 = 412, ending 10
  // pixels short of the window's edge.
  LabelWWW->move(492 - LabelWWW->width(), 320);  // right-aligned on the picture
  // QLabel has no pressed or released signal, so the dialog watches the label's events itself.
  LabelWWW->installEventFilter(this);
  auto* producto = new QLabel(this);
  producto->setObjectName("lbProducto");
  producto->setText("<span style='font-size:38pt; font-weight:bold; color:white'>Mesav@nt</span>"
                    "<span style='font-size:20pt; color:white'> Server</span><br>"
                    "<span style='font-size:11pt; color:white'>Telecomandas para restauración</span>");
  producto->setAlignment(Qt::AlignCenter);
  producto->setGeometry(0, 90, 502, 150);

  auto* pnBottom = new QWidget(this);
  pnBottom->setObjectName("pnBottom");
  pnBottom->setGeometry(0, 352, 502, 65);
  pnBottom->setStyleSheet("#pnBottom { background: white; }");
  btnCerrar = new QPushButton("Cerrar", pnBottom);
  btnCerrar->setGeometry(400, 20, 90, 25);
  btnCerrar->setToolTip("Cerrar esta ventana...");
  // Stays hidden until some holder of the public pointer shows it.
  btnCerrar->setVisible(false);
  connect(btnCerrar, &QPushButton::clicked, this, &QDialog::reject);
  img->setVisible(true);
  // The texts are raised after the picture is shown, so that they stay above it in the stacking
  // order.
  producto->raise();
  lbGUIVersion->raise();
  lbSVCVersion->raise();
  LabelLegalCopyright->raise();
  LabelTelefono->raise();
  LabelWWW->raise();
}

void TFSplash::ColorEnlace(const QColor& color) {
  QString estilo = LabelWWW->styleSheet();
  // Drops the previous link colour before adding the new one, so repeated clicks do not lengthen
  // the sheet; the earlier "color: black" is kept and overridden.
  estilo = estilo.left(estilo.lastIndexOf("color:"));
  LabelWWW->setStyleSheet(estilo + QString("color: rgb(%1,%2,%3);").arg(color.red()).arg(color.green()).arg(color.blue()));
}

void TFSplash::LabelWWWMouseDown() { ColorEnlace(QColor(255, 0, 0)); }

void TFSplash::LabelWWWMouseUp(const QPoint& posicion) {
  // Qt sends the release to the label that took the press even when the pointer has left it, so
  // dragging off the link cancels the click.
  if (LabelWWW->rect().contains(posicion) && !supportAddress_.isEmpty()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (abrirEnlace_)
      abrirEnlace_(supportAddress_);
    else
      QDesktopServices::openUrl(QUrl::fromUserInput(supportAddress_));
    // Override cursors form a stack, so each set needs exactly one restore.
    QApplication::restoreOverrideCursor();
  }
  // Runs for a cancelled click too, otherwise the link would stay red.
  ColorEnlace(QColor(0, 0, 255));
}

bool TFSplash::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == LabelWWW) {
    if (evento->type() == QEvent::MouseButtonPress) {
      LabelWWWMouseDown();
      // Consumes the event, so the label's own mouse handling does not run.
      return true;
    }
    if (evento->type() == QEvent::MouseButtonRelease) {
      LabelWWWMouseUp(static_cast<QMouseEvent*>(evento)->position().toPoint());
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void TFSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (consola::TieneInterruptor(argumentos_, "gi")) {
    // Lets pending events finish before the window is captured.
    QApplication::processEvents();
    grab().save("Splash.bmp", "BMP");
  }
  // Gives the window a chance to paint before the caller goes on. Other handlers may run inside
  // this call, so code here must tolerate re-entry.
  QApplication::processEvents();
}
