// The console's splash picture, shown as its about box: the versions of the console and of the
// installed service, the maker's copyright, telephone and support link.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

class TAppVersionInfo;

class TFSplash : public QDialog {
  Q_OBJECT

 public:
  // `version` reads the console's own version block; `versionServicio` is the installed
  // service's version text; `argumentos` the command line (the switch "gi" saves a picture of
  // the window as "Splash.bmp" in the working folder each time it is shown); `abrirEnlace` opens
  // the support address (the desktop's browser when empty).
  TFSplash(const TAppVersionInfo& version, const std::string& versionServicio, std::vector<std::string> argumentos,
           QWidget* parent = nullptr, std::function<void(const QString&)> abrirEnlace = nullptr);

  QLabel* lbGUIVersion;
  QLabel* lbSVCVersion;
  QLabel* LabelLegalCopyright;
  QLabel* LabelTelefono;
  QLabel* LabelWWW;
  QLabel* img;
  QPushButton* btnCerrar;
  const QString& FSupportAddress() const { return supportAddress_; }

  // The link's mouse handlers: a press turns it red; a release turns it blue and, when inside
  // the label, opens the support address.
  void LabelWWWMouseDown();
  void LabelWWWMouseUp(const QPoint& posicion);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void ColorEnlace(const QColor& color);
  QString supportAddress_;
  std::vector<std::string> argumentos_;
  std::function<void(const QString&)> abrirEnlace_;
};
