// What the console's tests share: a Qt application on the test display, an installation with
// the console's data module, a service manager that only pretends, a clock advanced by hand, a
// log recorder and an HTTP server on 127.0.0.1 that plays the service.
#pragma once

#include <gtest/gtest.h>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <QApplication>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/gestor_servicio.h"
#include "console/temporizador.h"
#include "foundation/vista_paths.h"
#include "service/app_version_info.h"
#include "service/mesavant_server_data.h"
#include "support/qt_pruebas.h"
#include "support/test_database.h"

namespace consola_pruebas {

namespace fs = std::filesystem;

// The Qt application of the whole test program (made on first use, on the test display), the
// console's own version block in place before it.
inline QApplication& Aplicacion() {
  static const bool version = (TAppVersionInfo::SetOwnVersionBlock(ConsoleVersionBlock()), true);
  (void)version;
  return testing_support::AplicacionPruebas("console_tests");
}

// A service manager that keeps the state it is told and records the calls.
class GestorFalso : public GestorServicio {
 public:
  std::atomic<int> estado{4};
  // Whether a start or stop reaches the state at once.
  bool iniciaAlPedir = true;
  bool paraAlPedir = true;
  Resultado respuesta = Resultado::Hecho;
  std::string version = "9.1.0.0";

  int Estado() override {
    Anotar("Estado");
    return estado;
  }
  Resultado Iniciar() override {
    Anotar("Iniciar");
    if (iniciaAlPedir && respuesta == Resultado::Hecho) estado = 4;
    return respuesta;
  }
  Resultado Parar(int metodo) override {
    Anotar("Parar" + std::to_string(metodo));
    if (paraAlPedir && respuesta == Resultado::Hecho) estado = 1;
    return respuesta;
  }
  std::string Version() override {
    ++lecturasVersion;
    return version;
  }
  std::atomic<int> lecturasVersion{0};

  // The calls other than state queries, in order.
  std::vector<std::string> Acciones() {
    std::lock_guard l(m_);
    std::vector<std::string> out;
    for (const auto& c : llamadas_)
      if (c != "Estado") out.push_back(c);
    return out;
  }
  // The state queries since the last Limpiar.
  int LecturasEstado() {
    std::lock_guard l(m_);
    int n = 0;
    for (const auto& c : llamadas_) n += c == "Estado";
    return n;
  }
  void Limpiar() {
    std::lock_guard l(m_);
    llamadas_.clear();
  }

 private:
  void Anotar(std::string c) {
    std::lock_guard l(m_);
    llamadas_.push_back(std::move(c));
  }
  std::mutex m_;
  std::vector<std::string> llamadas_;
};

// A clock moved by the test: Avanzar fires every enabled timer whose time has come, in order.
class RelojManual : public RelojConsola {
 public:
  class TemporizadorManual : public Temporizador {
   public:
    TemporizadorManual(RelojManual& r, int intervalo, bool activo) : reloj_(r), intervalo_(intervalo), activo_(activo) {
      Rearmar();
    }
    void SetInterval(int ms) override {
      if (ms == intervalo_) return;
      intervalo_ = ms;
      Rearmar();
    }
    int Interval() const override { return intervalo_; }
    void SetEnabled(bool on) override {
      if (on == activo_) return;
      activo_ = on;
      Rearmar();
    }
    bool Enabled() const override { return activo_; }
    void Rearmar() { vence_ = reloj_.ahora_ + intervalo_; }
    bool Vence(long long t) const { return activo_ && intervalo_ > 0 && vence_ <= t; }
    long long vence_ = 0;

   private:
    RelojManual& reloj_;
    int intervalo_;
    bool activo_;
  };

  std::unique_ptr<Temporizador> Crear(int intervalo, bool activo) override {
    auto t = std::make_unique<TemporizadorManual>(*this, intervalo, activo);
    temporizadores_.push_back(t.get());
    return t;
  }

  // Moves the clock by `ms`, one millisecond-ordered firing at a time.
  void Avanzar(long long ms) {
    const long long fin = ahora_ + ms;
    for (;;) {
      TemporizadorManual* siguiente = nullptr;
      for (TemporizadorManual* t : temporizadores_)
        if (t->Vence(fin) && (!siguiente || t->vence_ < siguiente->vence_)) siguiente = t;
      if (!siguiente) break;
      ahora_ = siguiente->vence_;
      siguiente->vence_ = ahora_ + siguiente->Interval();
      if (siguiente->OnTimer) siguiente->OnTimer();
      if (trasDisparo) trasDisparo();
    }
    ahora_ = fin;
  }
  // Run after every firing: what a test waits for before the clock moves on (a tick's probe).
  std::function<void()> trasDisparo;
  long long Ahora() const { return ahora_; }

 private:
  long long ahora_ = 0;
  std::vector<TemporizadorManual*> temporizadores_;
};

// Records what is written to the log.
struct LogGrabado {
  struct Registro {
    int nivel;
    std::string categoria, mensaje;
  };
  std::vector<Registro> registros;
  std::mutex m;
  LogWriter Writer() {
    return [this](int nivel, std::string_view categoria, std::string_view mensaje) {
      std::lock_guard l(m);
      registros.push_back({nivel, std::string(categoria), std::string(mensaje)});
    };
  }
  int Cuenta(const std::string& mensaje) {
    std::lock_guard l(m);
    int n = 0;
    for (const auto& r : registros) n += r.mensaje == mensaje;
    return n;
  }
  bool Tiene(int nivel, const std::string& categoria, const std::string& mensaje) {
    std::lock_guard l(m);
    for (const auto& r : registros)
      if (r.nivel == nivel && r.categoria == categoria && r.mensaje == mensaje) return true;
    return false;
  }
};

// The service's HTTP interface on 127.0.0.1 and a free port: every GET answers `estado` with
// `cuerpo` after `retraso` milliseconds; requests are counted by path.
class ServicioHttpFalso {
 public:
  std::atomic<int> estado{200};
  std::string cuerpo = R"({"result":[true]})";
  std::atomic<int> retraso{0};

  ServicioHttpFalso() : socket_(Poco::Net::SocketAddress("127.0.0.1", 0)) {
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(4);
    server_ = std::make_unique<Poco::Net::HTTPServer>(new Fabrica(*this), socket_, params);
    server_->start();
  }
  // Waits for the requests under way (a slow answer ends early).
  ~ServicioHttpFalso() {
    cerrando_ = true;
    server_->stopAll(true);
    while (activos_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int Puerto() const { return socket_.address().port(); }
  int Peticiones(const std::string& ruta) {
    std::lock_guard l(m_);
    return peticiones_[ruta];
  }

 private:
  class Manejador : public Poco::Net::HTTPRequestHandler {
   public:
    explicit Manejador(ServicioHttpFalso& s) : s_(s) {}
    void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
      ++s_.activos_;
      struct Salida {
        std::atomic<int>& n;
        ~Salida() { --n; }
      } salida{s_.activos_};
      {
        std::lock_guard l(s_.m_);
        ++s_.peticiones_[req.getURI()];
      }
      const auto hasta = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_.retraso.load());
      while (std::chrono::steady_clock::now() < hasta && !s_.cerrando_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      resp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(s_.estado.load()));
      resp.setContentType("application/json");
      std::string cuerpo;
      {
        std::lock_guard l(s_.m_);
        cuerpo = s_.cuerpo;
      }
      resp.sendBuffer(cuerpo.data(), cuerpo.size());
    }

   private:
    ServicioHttpFalso& s_;
  };
  class Fabrica : public Poco::Net::HTTPRequestHandlerFactory {
   public:
    explicit Fabrica(ServicioHttpFalso& s) : s_(s) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      return new Manejador(s_);
    }

   private:
    ServicioHttpFalso& s_;
  };
  Poco::Net::ServerSocket socket_;
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  std::mutex m_;
  std::map<std::string, int> peticiones_;
  std::atomic<int> activos_{0};
  std::atomic<bool> cerrando_{false};
};

// An installation of the console: the till program's version file beside the program, the data
// folder with KSRV.ini, and the console's data module on it.
class Instalacion {
 public:
  explicit Instalacion(const std::string& ksrvIni = "[DataSnap Server]\nHttpPort=8083\n") {
    static int contador = 0;
    producto_ = "TPVConsola" + std::to_string(++contador);
    TVistaPaths& paths = TVistaPaths::GetInstance();
    paths.CommonAppDataPath = (tmp_.path() / "common").string();
    paths.UserAppDataPath = (tmp_.path() / "user").string();
    fs::create_directories(tmp_.path() / "exe");
    std::ofstream(tmp_.path() / "exe" / "Brisomel.exe")
        << "ProductName=Cartova TPV\nFileDescription=" << producto_ << "\nProductVersion=9.1.0.0\n";
    fs::create_directories(CarpetaDatos());
    std::ofstream(CarpetaDatos() / (producto_ + ".ini")) << "[Sistema]\nIPServidor=0.0.0.0\nRutaBD=/nonexistent\n";
    std::ofstream(CarpetaDatos() / "KSRV.ini") << ksrvIni;
  }
  std::unique_ptr<TMesavantServerData> Datos() {
    TMesavantServerData::Options o;
    o.executableFolder = tmp_.path() / "exe";
    o.console = true;
    o.startTimers = false;
    return std::make_unique<TMesavantServerData>(o);
  }
  fs::path CarpetaDatos() const { return tmp_.path() / "common" / "Pelkor" / producto_; }
  fs::path Ini() const { return CarpetaDatos() / "KSRV.ini"; }
  const fs::path& Temporal() const { return tmp_.path(); }

 private:
  testing_support::TempFolder tmp_;
  std::string producto_;
};

}  // namespace consola_pruebas
