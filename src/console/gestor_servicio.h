// The service manager as the console sees it: the state of the service MesavantServerSvc, a
// start, a stop by one of several methods of growing force, and the installed program's
// version. One implementation drives systemd through `systemctl` (argument lists, never a
// shell); tests hand in a fake, so that no test touches a real service.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class CommandRunner;

class GestorServicio {
 public:
  // What the service manager answered to a start or stop.
  enum class Resultado { Hecho, AccesoDenegado, Fallo };
  // The methods of a stop, from the mildest: the manager's stop, the same stop left running in
  // the background, a termination request to the service's main process, killing every process
  // of the service, nothing.
  static constexpr int kMetodosParada = 5;

  virtual ~GestorServicio() = default;
  // The state as the codes 0..7 (0: not installed or the manager cannot be asked). Never throws.
  virtual int Estado() = 0;
  // Asks for a start without waiting for the service to run. Never throws.
  virtual Resultado Iniciar() = 0;
  // Stops by method `metodo` (0..4) without waiting for the service to be down. Never throws.
  virtual Resultado Parar(int metodo) = 0;
  // The installed service's version ("9.1.0.0"); "DEBUG" when it cannot be told. Never throws.
  virtual std::string Version() = 0;
};

// The service as the systemd unit MesavantServerSvc.service.
//   Estado      systemctl show --property=LoadState --property=ActiveState --property=SubState <unit>
//   Iniciar     systemctl --no-block --no-ask-password start <unit>
//   Parar 0     systemctl --no-block --no-ask-password stop <unit>
//   Parar 1     systemctl --no-ask-password stop <unit>, started and not waited for
//   Parar 2     systemctl --no-ask-password kill --kill-who=main --signal=SIGTERM <unit>
//   Parar 3     systemctl --no-ask-password kill --signal=SIGKILL <unit>
//   Version     the program of the unit's ExecStart, run with --version
class GestorServicioSystemd : public GestorServicio {
 public:
  static constexpr const char* kUnidad = "MesavantServerSvc.service";
  explicit GestorServicioSystemd(std::string unidad = kUnidad, std::shared_ptr<CommandRunner> runner = nullptr);

  int Estado() override;
  Resultado Iniciar() override;
  Resultado Parar(int metodo) override;
  std::string Version() override;

  // The state of the properties that `systemctl show` printed. Public for tests.
  static int EstadoDeSalida(const std::string& salida);
  // The program of an ExecStart property ("{ path=/opt/x/bin/Svc ; argv[]=... }"); empty if none.
  static std::string ProgramaDeExecStart(const std::string& salida);

 private:
  Resultado Resultado_(int codigo, const std::string& salida);
  std::string unidad_;
  std::shared_ptr<CommandRunner> runner_;
};
