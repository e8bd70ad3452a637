// The console's main window: the service's controls and status line, the devices that have
// connected and the service's log, behind a tray icon where the desktop has one. Closing the
// window hides it; only "Salir" ends the console, and ending it leaves the service running.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/fqrcode_config.h"
#include "service/service_log.h"

class ControlServicio;
class GestorServicio;
class ModeloLog;
class RelojConsola;
class TFSplash;
class TMesavantServerData;

// What the window works with; tests hand in fakes for the service manager, the clock, the
// machine's address, the file dialog and the desktop's opener.
struct ContextoConsola {
  TMesavantServerData* datos = nullptr;   // REQUIRES: set, with its service ini; outlives the window
  GestorServicio* gestor = nullptr;       // REQUIRES: set; outlives the window
  RelojConsola* reloj = nullptr;          // null: Qt's timers
  std::function<double()> ahora;          // local time as a day count; the machine's when empty
  std::function<std::string()> ipMaquina;  // the machine's address; net::MachineAddress when empty
  uint16_t puertoDispositivos = 18083;    // where devices take their commands
  std::function<std::string()> elegirConfiguracion;  // the file dialog of "Enviar config."
  std::function<void(const QString&)> abrir;         // opens an address or folder on the desktop
  std::vector<std::string> argumentos;    // the command line
  std::chrono::milliseconds esperaSonda{5000};
  bool bandeja = true;                    // use the tray icon where the desktop has one
};

class TFMesavantInterface : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and runs the start-up steps (folders watched, log opened, HttpIp written,
  // first watchdog check, watchdog interval, device list). Throws on a failed step.
  explicit TFMesavantInterface(ContextoConsola contexto, QWidget* parent = nullptr);
  ~TFMesavantInterface() override;

  // The update search; set by the program at start-up. Empty: the search is not available.
  void SetBusquedaActualizaciones(std::function<void(bool)> busqueda) { busqueda_ = std::move(busqueda); }
  void SearchUpdates(bool silent);

  // Handlers of the window's actions.
  void acAcercaExecute();
  void acConfigurarServicioExecute();
  void acQRConexionExecute();
  void acSalirExecute();
  void acRestaurarDispositivos32Execute();
  void acDescargarConfiguracion32Execute();
  void acEnviarConfiguracion32Execute();
  void acIdentificar32Execute();
  void acAbrirCarpetaLogExecute();
  void acAbrirCarpetaConfigsExecute();
  void StatusBarClick();
  void TimerActualizacionTimer();
  // Enables the actions by the service's last known state and the device selection.
  void ActualizarAcciones();

  void RefreshLogList();
  void LoadDeviceList();
  // Shows the window in front (the tray's click, "Restaurar", a second start of the console).
  void Restaurar();

  ControlServicio& Control() { return *control_; }
  ModeloLog& Log() { return *modeloLog_; }
  QString TextoEstado() const;
  TFQRCodeConfig* FQRCodeConfig() const { return qr_; }
  TFSplash& Splash() { return *splash_; }
  bool TieneBandeja() const { return tray_ != nullptr; }

  QAction *acIniciarServer, *acPararServer, *acReIniciarServer, *acForzarParada, *acConfigurarServicio,
      *acQRConexion, *acSalir, *acRestaurarDispositivos, *acDescargarConfiguracion, *acEnviarConfiguracion,
      *acIdentificar, *acActualizacion, *acAbrirLog, *acAbrirCarpetaConfigs, *acAcerca;
  QAction *acIniciar32, *acParar32, *acForzarReinicio, *acConfigurar32, *acDescargarConfiguracion32,
      *acEnviarConfiguracion32, *acIdentificar32;
  QTreeWidget* lvDispositivos;
  QTableView* lvLog;
  QLabel* lbSVCVersion;
  QLabel* StatusBarTexto;
  QTimer TimerActualizacion;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void ConstruirVentana();
  void EscribirHttpIp();
  void Escribir(int nivel, const char* categoria, const std::string& mensaje);
  std::string DireccionSeleccionada() const;
  void Abrir(const QString& direccion);
  void VigilarCarpetas();
  double Ahora() const;

  ContextoConsola c_;
  LogWriter log_;
  std::unique_ptr<ControlServicio> control_;
  ModeloLog* modeloLog_ = nullptr;
  TFSplash* splash_ = nullptr;
  QPointer<TFQRCodeConfig> qr_;
  QSystemTrayIcon* tray_ = nullptr;
  std::function<void(bool)> busqueda_;
  QTimer vigilancia_;
  QTimer acciones_;
  qint64 tamLog_ = -1;
  qint64 firmaOrdConfig_ = -1;
  bool saliendo_ = false;
};
