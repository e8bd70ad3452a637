// The question put to the operator before an update is downloaded: the message of the check,
// the release notes' address as a link that opens in the desktop's own browser (never inside
// the console), and the answers "&Actualizar" (6) and "Cancelar" (7).
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TActualizacion;

// Starts a program with an argument list (never through a shell); false when it cannot start.
using TAbridorActualizacion = std::function<bool(const QString& programa, const QStringList& argumentos)>;
// The desktop's opener: xdg-open, detached.
TAbridorActualizacion AbridorEscritorio();

// The product code whose header colour the update windows take; the console leaves it empty.
extern std::string HeaderProductCode;
// The header colour of HeaderProductCode: the family's green (red 8, green 158, blue 95) for
// every code this console knows, which is none.
QColor HeaderColor();

class TFYesNoDialog : public QDialog {
  Q_OBJECT

 public:
  TFYesNoDialog(QWidget* owner, TAbridorActualizacion abrir);

  // 6 accepted, 7 declined, 0 closed in another way (the window's close box).
  int Execute(const TActualizacion& update, const std::string& message, const std::string& caption);

  // Opens the release notes' link: only an https address, through the desktop's opener.
  void lbURLDocumentoClick();

  int DialogResult = 0;
  QLabel* lbMensaje;
  QLabel* lbNovedades;
  QLabel* lbURLDocumento;
  QPushButton* CancelBtn;
  QPushButton* OKBtn;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TAbridorActualizacion abrir_;
};
