/*
 * Turns each request on the service into a systemctl command, passed as an argument list to a
 * CommandRunner, and translates exit code and printed text into the console's own codes. Queries
 * go through Run and parse "Name=value" lines; starts and stops are judged by Resultado_, except
 * the two stops that are launched without waiting. The object caches nothing, so each call asks
 * systemd afresh. Each public operation catches every exception and returns its failure value
 * instead.
 */
#include "console/gestor_servicio.h"

#include <algorithm>
#include <cctype>

#include "console/reglas_consola.h"
#include "platform/service_control.h"

namespace {

constexpr std::chrono::milliseconds kEsperaSystemctl{15000};
constexpr std::chrono::milliseconds kEsperaVersion{5000};

std::string MinusculasGestor(std::string s) {
  // Taking unsigned char matters: tolower is undefined for negative values, which bytes above 127
  // can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The value of "Name=value" among the lines of `salida`.
std::string PropiedadGestor(const std::string& salida, const std::string& nombre) {
  size_t desde = 0;
  while (desde < salida.size()) {
    size_t fin = salida.find('\n', desde);
    if (fin == std::string::npos) fin = salida.size();
    const std::string linea = salida.substr(desde, fin - desde);
    // Comparing the name together with "=" keeps a longer property name with the same beginning
    // from matching.
    if (linea.compare(0, nombre.size() + 1, nombre + "=") == 0) {
      std::string v = linea.substr(nombre.size() + 1);
      while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
      return v;
    }
    desde = fin + 1;
  }
  // A missing property and one with an empty value look the same to the caller.
  return {};
}

}  // namespace

// A null runner is replaced by a real one here, so the methods use runner_ without checking it.
GestorServicioSystemd::GestorServicioSystemd(std::string unidad, std::shared_ptr<CommandRunner> runner)
    : unidad_(std::move(unidad)), runner_(runner ? std::move(runner) : std::make_shared<ProcessCommandRunner>()) {}

int GestorServicioSystemd::EstadoDeSalida(const std::string& salida) {
  const std::string carga = PropiedadGestor(salida, "LoadState");
  const std::string activo = PropiedadGestor(salida, "ActiveState");
  const std::string sub = PropiedadGestor(salida, "SubState");
  // Checked first because systemctl show also answers for a unit that does not exist, with
  // LoadState=not-found and ActiveState=inactive; without this it would count as stopped (1), not
  // as absent (0).
  if (carga != "loaded") return 0;
  if (activo == "active" || activo == "reloading") return 4;
  if (activo == "activating") return 2;
  if (activo == "deactivating") return 3;
  // A failed unit counts as stopped, just like an inactive one.
  if (activo == "inactive" || activo == "failed") return 1;
  (void)sub;
  return 0;
}

std::string GestorServicioSystemd::ProgramaDeExecStart(const std::string& salida) {
  const size_t p = salida.find("path=");
  if (p == std::string::npos) return {};
  // Skips the five characters of "path=" and reads up to whitespace or a semicolon: "{
  // path=/opt/x/bin/Svc ; argv[]=..." gives "/opt/x/bin/Svc".
  size_t fin = p + 5;
  while (fin < salida.size() && !std::isspace(static_cast<unsigned char>(salida[fin])) && salida[fin] != ';') ++fin;
  std::string programa = salida.substr(p + 5, fin - p - 5);
  programa.erase(std::remove(programa.begin(), programa.end(), '"'), programa.end());
  return programa;
}

int GestorServicioSystemd::Estado() {
  try {
    std::string salida;
    if (runner_->Run("systemctl",
                     {"show", "--property=LoadState", "--property=ActiveState", "--property=SubState", unidad_},
                     &salida, kEsperaSystemctl) != 0)
      return 0;
    return EstadoDeSalida(salida);
  } catch (...) {
    return 0;
  }
}

GestorServicio::Resultado GestorServicioSystemd::Resultado_(int codigo, const std::string& salida) {
  // Exit code 0 is success whatever was printed; the text only serves to tell a refusal from other
  // failures, so "Interactive authentication required" becomes AccesoDenegado.
  if (codigo == 0) return Resultado::Hecho;
  const std::string t = MinusculasGestor(salida);
  if (t.find("access denied") != std::string::npos || t.find("authentication required") != std::string::npos ||
      t.find("not permitted") != std::string::npos || t.find("interactive authentication") != std::string::npos)
    return Resultado::AccesoDenegado;
  return Resultado::Fallo;
}

GestorServicio::Resultado GestorServicioSystemd::Iniciar() {
  try {
    std::string salida;
    // With --no-block, success means that the job was queued, not that the service runs; Estado
    // tells when it does. With --no-ask-password, systemctl fails instead of waiting for a
    // password.
    const int codigo =
        runner_->Run("systemctl", {"--no-block", "--no-ask-password", "start", unidad_}, &salida, kEsperaSystemctl);
    return Resultado_(codigo, salida);
  } catch (...) {
    return Resultado::Fallo;
  }
}

GestorServicio::Resultado GestorServicioSystemd::Parar(int metodo) {
  try {
    std::string salida;
    switch (metodo) {
      case 0:
        return Resultado_(runner_->Run("systemctl", {"--no-block", "--no-ask-password", "stop", unidad_}, &salida,
                                       kEsperaSystemctl),
                          salida);
      // No --no-block here: the launched systemctl does the waiting. Only a failed launch is
      // reported, so a refusal by systemd still gives Hecho.
      case 1:
        return runner_->Launch("systemctl", {"--no-ask-password", "stop", unidad_}) ? Resultado::Hecho
                                                                                     : Resultado::Fallo;
      case 2:
        return Resultado_(runner_->Run("systemctl",
                                       {"--no-ask-password", "kill", "--kill-who=main", "--signal=SIGTERM", unidad_},
                                       &salida, kEsperaSystemctl),
                          salida);
      // Without --kill-who the signal reaches all processes of the unit, not just the main one as
      // in method 2.
      case 3:
        return runner_->Launch("systemctl", {"--no-ask-password", "kill", "--signal=SIGKILL", unidad_})
                   ? Resultado::Hecho
                   : Resultado::Fallo;
      // Method 4, and any number outside the range, does nothing and reports success.
      default:
        return Resultado::Hecho;
    }
  } catch (...) {
    return Resultado::Fallo;
  }
}

std::string GestorServicioSystemd::Version() {
  try {
    std::string salida;
    // Two steps: ask systemd which program the unit starts, then run that program for its version.
    // A failure in either gives "DEBUG".
    if (runner_->Run("systemctl", {"show", "--property=ExecStart", unidad_}, &salida, kEsperaSystemctl) != 0)
      return "DEBUG";
    const std::string programa = ProgramaDeExecStart(salida);
    if (programa.empty()) return "DEBUG";
    std::string version;
    // The shorter limit of 5 seconds keeps a program that does not exit on --version from holding
    // up the console for long.
    if (runner_->Run(programa, {"--version"}, &version, kEsperaVersion) != 0) return "DEBUG";
    return consola::VersionDeSalida(version);
  } catch (...) {
    return "DEBUG";
  }
}
