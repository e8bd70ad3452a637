/*
 * Moves the service to a wanted state through GestorServicio and watches that it stays running; 4
 * is read as running and 1 as stopped. A request sets targetState_ and nextTargetState_, enables
 * cambioEstado_ and asks the manager; TControlCambioEstadoTimer then compares the reported state
 * with the target and finishes, starts the second half of a restart, or asks again. The watchdog
 * runs from TGuardianServicioTimer, in URL mode through TrasSonda, to ConcluirGuardian, which may
 * request a start. Both chains share serviceState_, and the interval of guardian_ doubles as a
 * mark: kIntervaloParada means that the operator stopped the service.
 */
#include "console/control_servicio.h"

#include <QCoreApplication>
#include <QThread>

#include "console/gestor_servicio.h"
#include "console/sonda_servicio.h"
#include "console/synched_threads.h"

ControlServicio::ControlServicio(Dependencias dependencias, QObject* parent)
    : QObject(parent), d_(std::move(dependencias)) {
  // Settled before the timers below, which are created from it. relojPropio_ owns the Qt clock;
  // the pointer in the dependencies only borrows whichever clock is used.
  if (!d_.reloj) {
    relojPropio_ = std::make_unique<RelojQt>();
    d_.reloj = relojPropio_.get();
  }
  // Calling an empty std::function throws, so these defaults let the handlers call both without a
  // check.
  if (!d_.direccion) d_.direccion = [] { return consola::DireccionServicio{}; };
  if (!d_.tipoGuardian) d_.tipoGuardian = [] { return 0; };
  guardian_ = d_.reloj->Crear(10000, true);
  cambioEstado_ = d_.reloj->Crear(1000, false);
  guardian_->OnTimer = [this] { TGuardianServicioTimer(true); };
  cambioEstado_->OnTimer = [this] { TControlCambioEstadoTimer(); };
}

ControlServicio::~ControlServicio() {
  // A probe still running ends within its time-out; its outcome has nobody to go to.
  if (probeThread_) {
    // A non-null pointer means that the finished handler has not run, so its deleteLater has not
    // been asked for and the thread is deleted here. The wait is needed because deleting a QThread
    // that still runs ends the program.
    probeThread_->disconnect(this);
    probeThread_->wait();
    delete probeThread_;
    probeThread_ = nullptr;
  }
}

void ControlServicio::Log(int nivel, const char* categoria, const std::string& mensaje) {
  if (d_.log) d_.log(nivel, categoria, mensaje);
}

void ControlServicio::PonerLineaEstado(const std::string& texto) {
  lineaEstado_ = QString::fromStdString(texto);
  emit LineaEstadoCambiada(lineaEstado_);
}

void ControlServicio::Arrancar(int guardianCadaSegundos) {
  TGuardianServicioTimer(false);
  // One failure short of the limit: the first failed tick makes it 3, and TrasSonda then forces a
  // restart if the manager still reports 4. After an answered probe the count is 0, and three
  // failures in a row are needed.
  probeFailures_ = 2;
  stateTicks_ = 0;
  versionServicio_ = GetMesavantSVCVersion();
  etiquetaVersion_ = QString::fromStdString("Mesav@nt v." + versionServicio_);
  emit EtiquetaVersionCambiada(etiquetaVersion_);
  guardianInterval_ = consola::IntervaloGuardian(guardianCadaSegundos);
  // Set after the first check, which may have put guardianInterval_ into the timer through
  // acIniciarServerExecute while it was still 0.
  guardian_->SetInterval(guardianInterval_);
  guardian_->SetEnabled(true);
  // Matches neither 4 nor 1, so the window leaves both start and stop enabled until a timer reads
  // the state.
  serviceState_ = -1;
}

std::string ControlServicio::GetMesavantSVCVersion() {
  try {
    return d_.gestor->Version();
  } catch (const std::exception& e) {
    Log(kLogError, "Sistema", std::string("Error en GetMesavantSVCVersion :") + e.what());
    return "DEBUG";
  }
}

void ControlServicio::StopService() {
  static const char* const kTextosParada[] = {"Deteniendo servicio", "Deteniendo servicio por línea de comandos",
                                              "Terminando proceso del servicio",
                                              "Terminando proceso por línea de comandos", nullptr};
  // The counter lasts between calls, so a stop that did not work is retried another way: method 0
  // first, 1 on the retry, and 0 again past the last. kTextosParada is indexed with the same
  // number and needs an entry for each method, null where nothing is logged.
  if (metodoParada_ < 0 || metodoParada_ >= GestorServicio::kMetodosParada) metodoParada_ = 0;
  const int metodo = metodoParada_++;
  if (kTextosParada[metodo]) Log(kLogInformation, "Sistema", kTextosParada[metodo]);
  if (d_.gestor->Parar(metodo) == GestorServicio::Resultado::AccesoDenegado)
    Log(kLogError, "Mesavant GUI", "Se requieren privilegios de Administrador.");
}

void ControlServicio::acIniciarServerExecute() {
  try {
    targetState_ = 4;
    nextTargetState_ = 0;
    cambioEstado_->SetEnabled(true);
    PonerLineaEstado("Iniciando servicio...");
    // Paints the line above before the wait; user input stays queued, so no second action can
    // start in the middle.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    GestorServicio* gestor = d_.gestor;
    GestorServicio::Resultado resultado = GestorServicio::Resultado::Fallo;
    // The window waits without handling input until the service manager has taken the request.
    RunInWaitThread([gestor, &resultado] { resultado = gestor->Iniciar(); });
    if (resultado == GestorServicio::Resultado::AccesoDenegado)
      Log(kLogError, "Interface", "Se requieren privilegios de Administrador.");
    // Takes the timer out of kIntervaloParada, so failed probes count again.
    guardian_->SetInterval(guardianInterval_);
  } catch (...) {
  }
}

void ControlServicio::acPararServerExecute() {
  try {
    targetState_ = 1;
    nextTargetState_ = 0;
    cambioEstado_->SetEnabled(true);
    // Set before StopService: from here on TrasSonda neither counts failed probes nor asks the
    // manager, so a wanted stop does not end in a forced restart.
    guardian_->SetInterval(kIntervaloParada);
    PonerLineaEstado("Deteniendo servicio...");
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    StopService();
  } catch (...) {
  }
}

void ControlServicio::acReIniciarServerExecute() {
  try {
    // Two halves: once state 1 is reached, the follow-up sees the 4 in nextTargetState_ and calls
    // acIniciarServerExecute.
    targetState_ = 1;
    nextTargetState_ = 4;
    cambioEstado_->SetEnabled(true);
    guardian_->SetInterval(kIntervaloReinicio);
    PonerLineaEstado("Reiniciando servicio...");
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    StopService();
  } catch (...) {
  }
}

void ControlServicio::acForzarParadaExecute() {
  try {
    if (d_.gestor->Estado() != 4) return;
    ForzarReinicio();
  } catch (...) {
  }
}

void ControlServicio::ForzarReinicio() {
  try {
    targetState_ = 1;
    nextTargetState_ = 4;
    cambioEstado_->SetEnabled(true);
    PonerLineaEstado("Deteniendo servicio...");
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    StopService();
  } catch (...) {
  }
}

void ControlServicio::TControlCambioEstadoTimer() {
  try {
    ++stateTicks_;
    serviceState_ = d_.gestor->Estado();
    const consola::DireccionServicio direccion = d_.direccion();
    if (serviceState_ == targetState_) {
      // Disabled before the restart branch below, where acIniciarServerExecute enables it again;
      // the other way round the start would not be followed.
      cambioEstado_->SetEnabled(false);
      if (serviceState_ == 4) {
        versionServicio_ = GetMesavantSVCVersion();
        etiquetaVersion_ = QString::fromStdString("Mesav@nt v." + versionServicio_);
        emit EtiquetaVersionCambiada(etiquetaVersion_);
        PonerLineaEstado("Estado del servicio (st): Activo en " + direccion.Base());
      } else if (serviceState_ == 1) {
        PonerLineaEstado("Estado del servicio (st): Detenido");
      }
      if (nextTargetState_ == 4) {
        targetState_ = 4;
        nextTargetState_ = 0;
        acIniciarServerExecute();
      } else {
        targetState_ = 0;
        stateTicks_ = 0;
      }
      return;
    }
    // At one tick a second the request goes out again at counts 5, 10, 15; a repeated stop moves
    // on to the next method.
    if (stateTicks_ % 5 != 0) return;
    // No time-out: the request is repeated until the service manager reports its state.
    if (targetState_ == 1) {
      Log(kLogInformation, "Sistema", "No se ha podido detener el servicio. Reintentando... ");
      StopService();
    } else if (targetState_ == 4) {
      acIniciarServerExecute();
    }
  } catch (...) {
  }
}

void ControlServicio::TGuardianServicioTimer(bool desdeTemporizador) {
  // A probe still under way is not joined by another.
  if (probeThread_) return;
  try {
    const consola::DireccionServicio direccion = d_.direccion();
    if (d_.tipoGuardian() == 1) {
      // Shared by the worker, which fills it, and the finished handler, which reads it after this
      // function has returned.
      auto r = std::make_shared<sonda::ResultadoSonda>();
      const std::chrono::milliseconds espera = d_.esperaSonda;
      auto sondear = [r, direccion, espera] { *r = sonda::ProbeServiceUrl(direccion, espera); };
      if (!desdeTemporizador) {
        // The check while the window is being built: nothing else runs yet, so it simply waits.
        RunInWaitThread(sondear);
        TrasSonda(*r, direccion, desdeTemporizador);
        return;
      }
      // A tick's probe runs on its own and its outcome comes back to the main loop, whatever
      // loop that is then: a modal window opened meanwhile does not hold the watchdog.
      try {
        QThread* hilo = QThread::create(sondear);
        probeThread_ = hilo;
        // With this as the context object the handler runs in this object's thread, not the
        // worker's. probeThread_ is cleared first, so a tick that comes while the outcome is
        // handled can start its own probe.
        connect(hilo, &QThread::finished, this, [this, hilo, r, direccion] {
          probeThread_ = nullptr;
          hilo->deleteLater();
          TrasSonda(*r, direccion, true);
        });
        hilo->start();
        return;
      } catch (const std::exception& e) {
        probeThread_ = nullptr;
        Log(kLogError, "Interface", std::string("TGuardianServicioTimer Error e: ") + e.what());
      }
      ConcluirGuardian({}, direccion, desdeTemporizador);
      return;
    }
    serviceState_ = d_.gestor->Estado();
    ConcluirGuardian({}, direccion, desdeTemporizador);
  } catch (const std::exception& e) {
    Log(kLogError, "Interface", std::string("TGuardianServicioTimer Error: ") + e.what());
  }
}

void ControlServicio::TrasSonda(const sonda::ResultadoSonda& r, const consola::DireccionServicio& direccion,
                                bool desdeTemporizador) {
  std::string texto;
  try {
    texto = r.textoEstado;
    if (!r.error.empty()) Log(kLogDebug, "Interface", r.error);
    // Without an answer, 1 is provisional: it stands when the timer is on the stop interval,
    // otherwise the manager's own answer replaces it below.
    serviceState_ = r.respondido ? 4 : 1;
    if (r.respondido) {
      probeFailures_ = 0;
    } else if (guardian_->Interval() != kIntervaloParada) {
      // The stop interval marks a service the operator stopped: failed probes are not counted.
      // Read now: a stop may have been asked for while the probe ran.
      Log(kLogDebug, "Interface", "Servicio detenido intento " + std::to_string(probeFailures_));
      ++probeFailures_;
      serviceState_ = d_.gestor->Estado();
      if (serviceState_ == 4 && probeFailures_ > 2) {
        // The state was just read: the forced restart does not ask again.
        ForzarReinicio();
        probeFailures_ = 0;
      }
    }
  } catch (const std::exception& e) {
    Log(kLogError, "Interface", std::string("TGuardianServicioTimer Error e: ") + e.what());
  }
  ConcluirGuardian(texto, direccion, desdeTemporizador);
}

void ControlServicio::ConcluirGuardian(std::string texto, const consola::DireccionServicio& direccion,
                                       bool desdeTemporizador) {
  try {
    switch (serviceState_) {
      case 4:
        guardian_->SetInterval(guardianInterval_);
        if (texto.empty()) texto = consola::TextoEstado(4, direccion);
        break;
      case 1:
        if (texto.empty()) texto = consola::TextoEstado(1, direccion);
        // A service the operator stopped is started again by the tick a minute after the stop;
        // otherwise every check that finds it stopped asks for the start, also while an earlier
        // start is still followed.
        if (guardian_->Interval() != kIntervaloParada || desdeTemporizador) {
          Log(kLogInformation, "Mesavant GUI", "El servicio Mesavant Server está detenido. Intentando iniciarlo...");
          acIniciarServerExecute();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        break;
      default:
        if (texto.empty()) texto = consola::TextoEstado(serviceState_, direccion);
        break;
    }
    PonerLineaEstado(texto);
    Log(kLogDebug, "Debug", texto);
  } catch (const std::exception& e) {
    Log(kLogError, "Interface", std::string("TGuardianServicioTimer Error: ") + e.what());
  }
}
