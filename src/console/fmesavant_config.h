// The dialog for the service's settings in KSRV.ini. Accept writes every key of the form in one
// save, or none: an invalid value keeps the dialog open and says which. The notification test
// asks the running service to send a test notice to every connected device.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "service/service_log.h"

class IniFile;

class TFMesavantConfig : public QDialog {
  Q_OBJECT

 public:
  // `recargar` makes the data module take the new settings (after a save); `log` receives the
  // notification test's outcome.
  TFMesavantConfig(IniFile& ini, std::function<void()> recargar, LogWriter log, QWidget* parent = nullptr);

  void ReadSettings();
  // Writes the controls; false (and nothing written) when a value is invalid or the file
  // cannot be written, with the reason shown.
  bool WriteSettings();
  bool FModified() const { return modificado_; }

  void acAcceptExecute();
  void acCancelExecute();
  // GET NotificationTest on the stored HttpIp and HttpPort; true when the service answered 200.
  bool btBroadcastTestClick();

  QLineEdit* edHttpPort;
  QLineEdit* edMaxMem;
  QLineEdit* edRebootHora;
  QLineEdit* edRebootCada;
  QLineEdit* edGuardianCada;
  QCheckBox* cbAvisosComandas;
  QCheckBox* cbControlURL;
  QCheckBox* cbRebootAlt;
  QCheckBox* cbLogDebug;
  QCheckBox* cbEnvioMonitores;
  QPushButton* btBroadcastTest;
  QPushButton* btAceptar;
  QPushButton* btCancelar;

 private:
  void Modificado();
  IniFile& ini_;
  std::function<void()> recargar_;
  LogWriter log_;
  bool modificado_ = false;
};
