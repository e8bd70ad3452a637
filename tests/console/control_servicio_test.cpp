// The service control chains and the watchdog, against a service manager that only pretends, an
// HTTP server on 127.0.0.1 that plays the service, and a clock moved by hand.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

#include "console/control_servicio.h"
#include "consola_fixture.h"

using consola_pruebas::GestorFalso;
using consola_pruebas::LogGrabado;
using consola_pruebas::RelojManual;
using consola_pruebas::ServicioHttpFalso;

namespace {

constexpr const char* kDetenidoIntentando = "El servicio Mesavant Server está detenido. Intentando iniciarlo...";

class ControlServicioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    consola_pruebas::Aplicacion();
    // A tick's probe ends on the main loop: the clock moves on once it has.
    reloj.trasDisparo = [this] { EsperarSondas(); };
  }

  void EsperarSondas() {
    ASSERT_TRUE(testing_support::EsperarEventos([this] {
      for (ControlServicio* c : controles_)
        if (c->SondaEnCurso()) return false;
      return true;
    }));
  }
  // One watchdog tick, to its end.
  void Tick(ControlServicio& c) {
    c.TGuardianServicioTimer(true);
    EsperarSondas();
  }

  // The control as the window builds it: first check, then the interval of GuardianCada.
  std::unique_ptr<ControlServicio> Control(int tipoGuardian = 0, int guardianCada = 10) {
    ControlServicio::Dependencias d;
    d.gestor = &gestor;
    d.direccion = [this] { return direccion; };
    d.tipoGuardian = [this, tipoGuardian] { return tipo >= 0 ? tipo : tipoGuardian; };
    d.log = log.Writer();
    d.reloj = &reloj;
    d.esperaSonda = std::chrono::milliseconds(800);
    auto c = std::make_unique<ControlServicio>(std::move(d));
    controles_.push_back(c.get());
    c->Arrancar(guardianCada);
    return c;
  }

  GestorFalso gestor;
  RelojManual reloj;
  LogGrabado log;
  consola::DireccionServicio direccion{"127.0.0.1", 8083};
  int tipo = -1;
  std::vector<ControlServicio*> controles_;
};

}  // namespace

TEST_F(ControlServicioTest, AtStartTheActionsWaitForTheFirstTick) {
  auto c = Control();
  EXPECT_EQ(c->ServiceState(), -1);
  EXPECT_EQ(c->ProbeFailures(), 2);
  EXPECT_EQ(c->GuardianInterval(), 10000);
  EXPECT_EQ(c->Guardian().Interval(), 10000);
  EXPECT_EQ(c->EtiquetaVersion(), "Mesav@nt v.9.1.0.0");
  reloj.Avanzar(10000);
  EXPECT_EQ(c->ServiceState(), 4);
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio: Activo en http://127.0.0.1:8083");
  EXPECT_TRUE(log.Tiene(kLogDebug, "Debug", "Estado del servicio: Activo en http://127.0.0.1:8083"));
}

TEST_F(ControlServicioTest, AConsoleStartedWithTheServiceStoppedStartsItAtOnce) {
  gestor.estado = 1;
  auto c = Control(0, 3);
  EXPECT_EQ(gestor.Acciones(), std::vector<std::string>{"Iniciar"});
  EXPECT_EQ(log.Cuenta(kDetenidoIntentando), 1);
  EXPECT_EQ(c->Guardian().Interval(), 3000);
  reloj.Avanzar(1000);  // the state-change timer sees it running
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (st): Activo en http://127.0.0.1:8083");
  EXPECT_FALSE(c->CambioEstado().Enabled());
}

TEST_F(ControlServicioTest, AStopFromTheMenuIsUndoneByTheWatchdogAMinuteLater) {
  auto c = Control();
  reloj.Avanzar(10000);
  gestor.Limpiar();
  c->acPararServerExecute();
  EXPECT_EQ(c->LineaEstado(), "Deteniendo servicio...");
  EXPECT_EQ(c->Guardian().Interval(), ControlServicio::kIntervaloParada);
  reloj.Avanzar(1000);
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (st): Detenido");
  EXPECT_FALSE(c->CambioEstado().Enabled());
  // Until the minute is over the service stays stopped.
  reloj.Avanzar(58000);
  EXPECT_EQ(gestor.Acciones(), std::vector<std::string>{"Parar0"});
  EXPECT_EQ(log.Cuenta(kDetenidoIntentando), 0);
  // The watchdog's tick a minute after the stop starts it again, and goes back to its interval.
  reloj.Avanzar(1000);
  EXPECT_EQ(gestor.Acciones(), (std::vector<std::string>{"Parar0", "Iniciar"}));
  EXPECT_EQ(log.Cuenta(kDetenidoIntentando), 1);
  EXPECT_EQ(c->Guardian().Interval(), 10000);
  reloj.Avanzar(1000);
  EXPECT_EQ(gestor.estado, 4);
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (st): Activo en http://127.0.0.1:8083");
}

TEST_F(ControlServicioTest, UrlModeFailuresAreNotCountedWhileAStopIsAsked) {
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  http.estado = 404;
  gestor.paraAlPedir = false;  // the service manager still reports it running
  auto c = Control(1);
  c->acPararServerExecute();
  gestor.Limpiar();
  const int antes = c->ProbeFailures();
  Tick(*c);
  EXPECT_EQ(c->ProbeFailures(), antes);
  for (const auto& a : gestor.Acciones()) EXPECT_EQ(a.rfind("Parar", 0), std::string::npos) << a;  // no forced restart
  EXPECT_EQ(log.Cuenta("Servicio detenido intento 2"), 0);
}

TEST_F(ControlServicioTest, ARestartStopsThenStartsAndRefreshesTheVersion) {
  auto c = Control();
  reloj.Avanzar(10000);
  gestor.Limpiar();
  gestor.version = "9.2.0.0";
  c->acReIniciarServerExecute();
  EXPECT_EQ(c->LineaEstado(), "Reiniciando servicio...");
  EXPECT_EQ(c->Guardian().Interval(), ControlServicio::kIntervaloReinicio);
  reloj.Avanzar(1000);  // reached stopped: chains the start
  EXPECT_EQ(gestor.Acciones(), (std::vector<std::string>{"Parar0", "Iniciar"}));
  reloj.Avanzar(1000);
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (st): Activo en http://127.0.0.1:8083");
  EXPECT_EQ(c->EtiquetaVersion(), "Mesav@nt v.9.2.0.0");
  EXPECT_EQ(c->TargetState(), 0);
  EXPECT_EQ(c->StateTicks(), 0);
  EXPECT_EQ(c->Guardian().Interval(), 10000);
}

TEST_F(ControlServicioTest, AForcedRestartOfAServiceNotRunningDoesNothing) {
  auto c = Control();
  reloj.Avanzar(10000);
  for (int estado : {1, 2, 3, 0}) {
    gestor.estado = estado;
    gestor.Limpiar();
    const QString antes = c->LineaEstado();
    c->acForzarParadaExecute();
    EXPECT_TRUE(gestor.Acciones().empty()) << estado;
    EXPECT_EQ(c->LineaEstado(), antes) << estado;
    EXPECT_FALSE(c->CambioEstado().Enabled()) << estado;
  }
}

TEST_F(ControlServicioTest, AStopThatNeverArrivesIsRepeatedWithTheNextMethodWithoutEnd) {
  auto c = Control();
  reloj.Avanzar(10000);
  gestor.paraAlPedir = false;
  gestor.Limpiar();
  c->acPararServerExecute();
  reloj.Avanzar(30000);  // a repeat every fifth tick; the methods go round
  EXPECT_EQ(gestor.Acciones(),
            (std::vector<std::string>{"Parar0", "Parar1", "Parar2", "Parar3", "Parar4", "Parar0", "Parar1"}));
  EXPECT_EQ(log.Cuenta("No se ha podido detener el servicio. Reintentando... "), 6);
  reloj.Avanzar(10 * 60000);
  EXPECT_TRUE(c->CambioEstado().Enabled());
  EXPECT_EQ(c->TargetState(), 1);
  EXPECT_EQ(log.Cuenta("No se ha podido detener el servicio. Reintentando... "), 6 + 120);
  EXPECT_EQ(log.Cuenta("No se ha podido detener el servicio."), 0);
  // When the stop arrives at last the follow-up ends; the watchdog, back to its interval since
  // it saw the service running, starts it again at its next tick.
  gestor.estado = 1;
  reloj.Avanzar(1000);
  EXPECT_FALSE(c->CambioEstado().Enabled());
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (st): Detenido");
  EXPECT_EQ(c->Guardian().Interval(), 10000);
  reloj.Avanzar(10000);
  EXPECT_EQ(log.Cuenta(kDetenidoIntentando), 1);
  EXPECT_EQ(gestor.Acciones().back(), "Iniciar");
}

TEST_F(ControlServicioTest, AStartWithoutRightsIsLoggedAndRepeatedUntilItIsTaken) {
  gestor.estado = 1;
  gestor.respuesta = GestorServicio::Resultado::AccesoDenegado;
  auto c = Control();
  EXPECT_TRUE(log.Tiene(kLogError, "Interface", "Se requieren privilegios de Administrador."));
  auto inicios = [this] {
    int n = 0;
    for (const auto& a : gestor.Acciones()) n += a == "Iniciar";
    return n;
  };
  // The follow-up repeats the start every fifth tick, and each watchdog tick (every ten seconds)
  // that finds the service stopped asks for it too; every attempt is logged.
  reloj.Avanzar(60000);
  EXPECT_EQ(inicios(), 1 + 12 + 6);
  EXPECT_EQ(log.Cuenta("Se requieren privilegios de Administrador."), 1 + 12 + 6);
  EXPECT_EQ(log.Cuenta(kDetenidoIntentando), 1 + 6);
  EXPECT_EQ(log.Cuenta("No se ha podido iniciar el servicio."), 0);
  EXPECT_TRUE(c->CambioEstado().Enabled());
  // Once the rights are there, the next repeat starts it and the follow-up ends.
  gestor.respuesta = GestorServicio::Resultado::Hecho;
  reloj.Avanzar(6000);
  EXPECT_EQ(gestor.estado, 4);
  EXPECT_FALSE(c->CambioEstado().Enabled());
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (st): Activo en http://127.0.0.1:8083");
}

TEST_F(ControlServicioTest, AWatchdogTickAsksTheServiceManagerOnce) {
  // Service-manager mode, during a stop that has not arrived.
  auto c = Control();
  gestor.paraAlPedir = false;
  c->acPararServerExecute();
  gestor.Limpiar();
  c->TGuardianServicioTimer(true);
  EXPECT_EQ(gestor.LecturasEstado(), 1);

  // URL mode, a failed probe that forces a restart of a running service.
  ServicioHttpFalso http;
  http.estado = 404;
  direccion.puerto = http.Puerto();
  gestor.paraAlPedir = true;
  auto u = Control(1);
  gestor.Limpiar();
  Tick(*u);
  EXPECT_EQ(gestor.Acciones(), std::vector<std::string>{"Parar0"});
  EXPECT_EQ(gestor.LecturasEstado(), 1);
}

TEST_F(ControlServicioTest, TipoGuardianOtherThanOneAsksTheServiceManager) {
  tipo = 2;
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  auto c = Control();
  reloj.Avanzar(10000);
  EXPECT_EQ(http.Peticiones("/datasnap/rest/TMesavantServerMethods/online"), 0);
  EXPECT_EQ(c->LineaEstado().toStdString(), "Estado del servicio: Activo en " + direccion.Base());
}

TEST_F(ControlServicioTest, UrlModeAnsweredProbeShowsTheServiceActive) {
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  auto c = Control(1);
  reloj.Avanzar(10000);
  EXPECT_EQ(http.Peticiones("/datasnap/rest/TMesavantServerMethods/online"), 2);  // start-up and first tick
  EXPECT_EQ(c->ServiceState(), 4);
  EXPECT_EQ(c->ProbeFailures(), 0);
  EXPECT_EQ(c->LineaEstado().toStdString(), "Estado del servicio (url): Activo en " + direccion.Base());
}

TEST_F(ControlServicioTest, UrlModeFailuresForceARestartOfARunningService) {
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  http.estado = 404;
  auto c = Control(1);
  gestor.Limpiar();
  // Right after start-up the first failed tick forces the restart.
  reloj.Avanzar(10000);
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (url): Sin respuesta");
  EXPECT_EQ(gestor.Acciones(), std::vector<std::string>{"Parar0"});
  EXPECT_TRUE(log.Tiene(kLogDebug, "Interface", "Servicio detenido intento 2"));
  reloj.Avanzar(2000);  // stopped and started again by the follow-up
  EXPECT_EQ(gestor.estado, 4);

  // After an answered probe, three failures in a row are needed.
  http.estado = 200;
  reloj.Avanzar(10000);
  EXPECT_EQ(c->ProbeFailures(), 0);
  gestor.Limpiar();
  http.estado = 500;
  reloj.Avanzar(20000);
  EXPECT_TRUE(gestor.Acciones().empty());
  reloj.Avanzar(10000);
  ASSERT_FALSE(gestor.Acciones().empty());
  EXPECT_EQ(gestor.Acciones().front(), "Parar1");
}

TEST_F(ControlServicioTest, UrlModeReplyWithoutResultIsAWrongAnswer) {
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  http.cuerpo = R"({"error":"no"})";
  auto c = Control(1);
  reloj.Avanzar(10000);
  EXPECT_TRUE(log.Tiene(kLogDebug, "Debug", "Estado del servicio (url): Respuesta errónea"));
  http.cuerpo = "no es json";
  reloj.Avanzar(10000);
  EXPECT_EQ(c->LineaEstado(), "Estado del servicio (url): Respuesta errónea");
}

// A reply far longer than any the service gives is not read on: the probe counts as unanswered.
TEST_F(ControlServicioTest, UrlModeReplyTooLongIsNotTaken) {
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  http.cuerpo = R"({"result":[true]})" + std::string(4 * 1024 * 1024, ' ');
  auto c = Control(1);
  reloj.Avanzar(10000);
  EXPECT_EQ(c->LineaEstado(), "Control del servicio ");
  EXPECT_EQ(c->ServiceState(), 4);  // what the service manager says after the failed probe
  http.cuerpo = R"({"result":[true]})";
  reloj.Avanzar(10000);
  EXPECT_EQ(c->LineaEstado().toStdString(), "Estado del servicio (url): Activo en " + direccion.Base());
}

TEST_F(ControlServicioTest, UrlModeWithTheServiceStoppedStartsIt) {
  ServicioHttpFalso http;
  const int puerto = http.Puerto();
  direccion.puerto = puerto;
  gestor.estado = 1;
  auto c = Control(1);
  // Nothing listens on a port taken and let go.
  consola::DireccionServicio cerrada = direccion;
  {
    Poco::Net::ServerSocket libre(Poco::Net::SocketAddress("127.0.0.1", 0));
    cerrada.puerto = libre.address().port();
  }
  direccion = cerrada;
  gestor.estado = 1;
  gestor.Limpiar();
  reloj.Avanzar(10000);
  EXPECT_EQ(gestor.Acciones(), std::vector<std::string>{"Iniciar"});
  EXPECT_TRUE(log.Tiene(kLogDebug, "Debug", "Control del servicio "));
}

TEST_F(ControlServicioTest, ASlowProbeTimesOutAndTicksDoNotPileUp) {
  ServicioHttpFalso http;
  direccion.puerto = http.Puerto();
  auto c = Control(1, 1);
  http.retraso = 3000;  // longer than the probe's 800 ms
  // The tick leaves its probe running; a tick that comes meanwhile does not start a second one.
  const auto inicio = std::chrono::steady_clock::now();
  c->TGuardianServicioTimer(true);
  EXPECT_TRUE(c->SondaEnCurso());
  c->TGuardianServicioTimer(true);
  EsperarSondas();
  const auto duracion = std::chrono::steady_clock::now() - inicio;
  EXPECT_LT(duracion, std::chrono::milliseconds(2900));  // the answer would take 3000
  EXPECT_FALSE(c->SondaEnCurso());
  EXPECT_EQ(http.Peticiones("/datasnap/rest/TMesavantServerMethods/online"), 2);  // start-up's and this one
  EXPECT_NE(c->LineaEstado().toStdString().find("Control del servicio"), std::string::npos);
}

// A modal window (the configuration form, a question) opened while a probe runs does not hold
// the watchdog: the probe's outcome arrives under the modal window, and a stopped service is
// started again before the window closes.
TEST_F(ControlServicioTest, AModalWindowOpenedDuringAProbeDoesNotHoldTheWatchdog) {
  consola::DireccionServicio cerrada = direccion;
  {
    Poco::Net::ServerSocket libre(Poco::Net::SocketAddress("127.0.0.1", 0));
    cerrada.puerto = libre.address().port();
  }
  direccion = cerrada;
  auto c = Control(1);
  reloj.Avanzar(10000);
  gestor.estado = 1;
  gestor.iniciaAlPedir = false;
  gestor.Limpiar();
  auto inicios = [this] {
    int n = 0;
    for (const auto& a : gestor.Acciones()) n += a == "Iniciar";
    return n;
  };
  bool terminado = false, agotado = false;
  int iniciosBajoElModal = -1;
  QTimer::singleShot(0, [&] {
    QDialog modal;
    QElapsedTimer reloj;
    reloj.start();
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
      if (inicios() > 0) {
        modal.accept();
      } else if (reloj.elapsed() > 20000) {  // only so that a failing test ends
        agotado = true;
        modal.reject();
      }
    });
    vigia.start(10);
    modal.exec();
    iniciosBajoElModal = inicios();
    terminado = true;
  });
  c->TGuardianServicioTimer(true);
  ASSERT_TRUE(testing_support::EsperarEventos([&] { return terminado; }, 60000));
  EXPECT_FALSE(agotado);
  EXPECT_EQ(iniciosBajoElModal, 1);
  EXPECT_TRUE(log.Tiene(kLogInformation, "Mesavant GUI", kDetenidoIntentando));
  EsperarSondas();
}
