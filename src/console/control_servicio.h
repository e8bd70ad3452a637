// The console's control of the service: the start, stop, restart and forced restart requests,
// the state-change follow-up that repeats a request until the service manager reports the wanted
// state, and the watchdog that shows the service's state and starts it again when it stopped
// (asking the service manager, or probing the service's `online` method over HTTP).
//
// A stop asked for by the operator sets the watchdog to a one-minute interval: the service stays
// stopped until that tick, which starts it again. A request is repeated every fifth second until
// the service manager reports its state, without a time-out. A tick's URL probe runs on a worker
// and the tick ends when its outcome comes back to the main loop (any loop, a modal window's
// included); a probe still running when the next tick comes is not joined by a second one.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "console/reglas_consola.h"
#include "console/temporizador.h"
#include "service/service_log.h"

class GestorServicio;
class QThread;
namespace sonda {
struct ResultadoSonda;
}

class ControlServicio : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIntervaloParada = 60000;
  static constexpr int kIntervaloReinicio = 1000;

  struct Dependencias {
    GestorServicio* gestor = nullptr;                               // REQUIRES: set, outlives this
    std::function<consola::DireccionServicio()> direccion;          // the service ini's address
    std::function<int()> tipoGuardian;                              // 1: URL mode
    LogWriter log;                                                  // the log writer
    RelojConsola* reloj = nullptr;                                  // null: Qt's timers
    std::chrono::milliseconds esperaSonda = std::chrono::milliseconds(5000);
  };

  explicit ControlServicio(Dependencias dependencias, QObject* parent = nullptr);
  ~ControlServicio() override;

  // The window's construction steps: the first check (not from a timer), the probe counter, the
  // version label, the watchdog interval from GuardianCada (seconds), the state -1.
  void Arrancar(int guardianCadaSegundos);

  // Requests (the actions of the window).
  void acIniciarServerExecute();
  void acPararServerExecute();     // the watchdog starts the service again a minute later
  void acReIniciarServerExecute();
  void acForzarParadaExecute();

  // Timer handlers, public so that the chains can be driven step by step.
  void TControlCambioEstadoTimer();
  // In URL mode a tick returns while its probe runs (SondaEnCurso); the check at construction
  // (desdeTemporizador false) waits for its probe.
  void TGuardianServicioTimer(bool desdeTemporizador);

  // The installed service's version text, "DEBUG" when unknown.
  std::string GetMesavantSVCVersion();

  int ServiceState() const { return serviceState_; }
  int ProbeFailures() const { return probeFailures_; }
  int TargetState() const { return targetState_; }
  int NextTargetState() const { return nextTargetState_; }
  int StateTicks() const { return stateTicks_; }
  int GuardianInterval() const { return guardianInterval_; }
  bool SondaEnCurso() const { return probeThread_ != nullptr; }
  Temporizador& Guardian() { return *guardian_; }
  Temporizador& CambioEstado() { return *cambioEstado_; }
  QString LineaEstado() const { return lineaEstado_; }
  QString EtiquetaVersion() const { return etiquetaVersion_; }
  // The version the label shows, as last read from the service manager ("DEBUG" when unknown).
  const std::string& VersionServicio() const { return versionServicio_; }

 signals:
  void LineaEstadoCambiada(const QString& texto);
  void EtiquetaVersionCambiada(const QString& texto);

 private:
  void StopService();
  // The watchdog tick after its probe, and its common end by the state found.
  void TrasSonda(const sonda::ResultadoSonda& r, const consola::DireccionServicio& direccion, bool desdeTemporizador);
  void ConcluirGuardian(std::string texto, const consola::DireccionServicio& direccion, bool desdeTemporizador);
  // The forced restart's steps, for a service known to be running.
  void ForzarReinicio();
  void PonerLineaEstado(const std::string& texto);
  void Log(int nivel, const char* categoria, const std::string& mensaje);

  Dependencias d_;
  std::unique_ptr<RelojConsola> relojPropio_;
  std::unique_ptr<Temporizador> guardian_;
  std::unique_ptr<Temporizador> cambioEstado_;
  int serviceState_ = -1;
  int probeFailures_ = 0;
  QThread* probeThread_ = nullptr;
  int targetState_ = 0;
  int nextTargetState_ = 0;
  int stateTicks_ = 0;
  int guardianInterval_ = 0;
  int metodoParada_ = 0;
  QString lineaEstado_;
  std::string versionServicio_;
  QString etiquetaVersion_ = "v 9.0.0";
};
