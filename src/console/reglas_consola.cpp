/*
 * Holds the console's rules apart from its windows: service addresses, settings, and the splitting
 * of log records and device lists into rows. Settings travel from the ini file through LeerAjustes
 * as editable text, are judged by ValidarAjustes, and go back through EscribirAjustes, which
 * validates again before it writes. Both of these parse numbers with EnteroDeEdicion, so what
 * passes the check can also be written. The functions keep no state between calls.
 */
#include "console/reglas_consola.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <rapidjson/document.h>

#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/machine_address.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "service/service_health.h"

namespace consola {

namespace {

std::string RecorteConsola(std::string_view s) { return std::string(text::Trim(s, text::Blanks::Control)); }

bool MismoTextoSinCaso(const std::string& a, const std::string& b) { return text::SameText(a, b); }

// A decimal integer written in the edit, blanks around it allowed; nullopt otherwise.
std::optional<int> EnteroDeEdicion(const std::string& s) {
  return text::ParseInteger<int>(s, text::NumberRules{text::Blanks::SpaceTab, true, false, false, false});
}

// "dd/mm/yyyy hh:nn" as the service writes the last login of a device.
std::optional<double> FechaUltimoLogin(const std::string& s) {
  int d = 0, m = 0, y = 0, h = 0, n = 0;
  char tail = 0;
  // Five fields are required, so a date without a time is refused; text after the minutes is
  // tolerated.
  if (std::sscanf(s.c_str(), "%d/%d/%d %d:%d%c", &d, &m, &y, &h, &n, &tail) < 5) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31 || h < 0 || h > 23 || n < 0 || n > 59 || y < 1) return std::nullopt;
  return TDateTime::FromParts(y, m, d, h, n).value;
}

}  // namespace

int IntervaloGuardian(int guardianCadaSegundos) {
  // Widened before multiplying, because a large number of seconds would overflow an int. The
  // result stays between 1 and 30 seconds: 10 gives 10000, 0 gives 1000 and 60 gives 30000.
  const long long ms = static_cast<long long>(guardianCadaSegundos) * 1000;
  return static_cast<int>(std::clamp<long long>(ms, 1000, 30000));
}

int GuardianCada(const IniFile& ini) { return ini.ReadInteger("Debug", "GuardianCada", 10); }

int IntervaloGuardian(const IniFile& ini) { return IntervaloGuardian(GuardianCada(ini)); }

std::string DireccionServicio::Base() const { return "http://" + ip + ":" + std::to_string(puerto); }

std::string DireccionServicio::Metodo(const std::string& metodo) const {
  return Base() + "/datasnap/rest/TMesavantServerMethods/" + metodo;
}

DireccionServicio LeerDireccion(const IniFile& ini) {
  DireccionServicio d;
  d.ip = net::AddressOf(ini.ReadString(kSeccionServidor, "HttpIp", kIpPorDefecto));
  d.puerto = ini.ReadInteger(kSeccionServidor, "HttpPort", kPuertoPorDefecto);
  return d;
}

bool HostValido(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  // A colon cannot occur in a host name, so it selects the IPv6 rule. Only the characters are
  // checked there, not the grouping.
  if (host.find(':') != std::string::npos) {
    // IPv6: hexadecimal groups, colons and an optional dotted tail.
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
  }
  // A final dot is allowed, as in a fully qualified name; a leading dot, or a hyphen at either
  // end, is not.
  if (host.front() == '-' || host.front() == '.' || host.back() == '-') return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

bool PuertoValido(int puerto) { return puerto >= 1 && puerto <= 65535; }

std::string TextoEstado(int estado, const DireccionServicio& direccion) {
  // States 2 and 5 share one text, and so do 3 and 6. Any number outside 1 to 7 reads as not
  // installed.
  switch (estado) {
    case 1: return "Estado del servicio: Detenido";
    case 2:
    case 5: return "Estado del servicio: Iniciando...";
    case 3:
    case 6: return "Estado del servicio: Deteniendo...";
    case 4: return "Estado del servicio: Activo en " + direccion.Base();
    case 7: return "Estado del servicio: En pausa";
    default: return "El servicio Mesavant no está instalado.";
  }
}

std::optional<std::string> IpAEscribir(const std::string& httpIpActual, const std::string& ipDetectadaAnterior,
                                       const std::string& ipMaquina) {
  const std::string actual = RecorteConsola(httpIpActual);
  // The stored address may be replaced when it is empty, automatic, or equal to the one detected
  // last time. If A was stored and detected and the machine now has B, the result is B; if someone
  // had entered C, the result is nullopt and C stays.
  const bool propia = actual.empty() || net::IsAutoAddress(actual) ||
                      (!ipDetectadaAnterior.empty() && actual == RecorteConsola(ipDetectadaAnterior));
  if (!propia) return std::nullopt;
  return ipMaquina;
}

// For example, "10:15:02-7,2,(null),ana,Inicio, ok" gives hora "10:15:02", nivel 2, baseDatos
// "Sistema", usuario "ana" and mensaje "Inicio".
std::optional<FilaLog> LeerRegistroLog(const std::string& registro) {
  // Every comma splits, empty pieces kept: a message's own commas split it too, and the list
  // shows it up to its first comma.
  std::vector<std::string> piezas;
  size_t desde = 0;
  for (;;) {
    const size_t coma = registro.find(',', desde);
    piezas.push_back(registro.substr(desde, coma == std::string::npos ? std::string::npos : coma - desde));
    if (coma == std::string::npos) break;
    desde = coma + 1;
  }
  // A record without enough commas, such as a blank one, is no row at all, rather than a row with
  // empty fields.
  if (piezas.size() < 5) return std::nullopt;
  FilaLog fila;
  auto sistema = [](std::string s) { return s == "(null)" ? std::string("Sistema") : s; };
  fila.baseDatos = sistema(RecorteConsola(piezas[2]));
  fila.usuario = sistema(RecorteConsola(piezas[3]));
  fila.hora = RecorteConsola(piezas[0]);
  const size_t guion = fila.hora.find('-');
  if (guion != std::string::npos) fila.hora = RecorteConsola(fila.hora.substr(0, guion));
  fila.mensaje = RecorteConsola(piezas[4]);
  const std::optional<int> nivel =
      text::ParseInteger<int>(piezas[1], text::NumberRules{text::Blanks::SpaceTab, false, false, false, false});
  // An unreadable level becomes -1, for which ImagenNivel returns an empty pixmap.
  fila.nivel = nivel ? *nivel : -1;
  return fila;
}

std::vector<FilaDispositivo> LeerRegistroDispositivos(const std::string& texto, double ahora) {
  std::vector<FilaDispositivo> filas;
  rapidjson::Document doc;
  doc.Parse(texto.c_str(), texto.size());
  if (doc.HasParseError() || !doc.IsArray()) return filas;
  for (const rapidjson::Value& e : doc.GetArray()) {
    // An element that is not an object ends the reading and keeps the rows collected so far, while
    // an object without a usable id is merely skipped.
    if (!e.IsObject()) break;
    auto miembro = [&e](const char* nombre) -> std::optional<std::string> {
      const auto it = e.FindMember(nombre);
      // An absent member is told apart from a present one: nullopt later becomes "-", while null,
      // a boolean or a nested value becomes an empty text.
      if (it == e.MemberEnd()) return std::nullopt;
      if (it->value.IsString()) return std::string(it->value.GetString(), it->value.GetStringLength());
      // A number as it reads: whole ones of any size in full, others in the general format.
      if (it->value.IsInt64()) return std::to_string(it->value.GetInt64());
      // Reached only by whole numbers above the int64 maximum.
      if (it->value.IsUint64()) return std::to_string(it->value.GetUint64());
      if (it->value.IsNumber()) return FormatNumber(it->value.GetDouble());
      return std::string();
    };
    const std::optional<std::string> id = miembro("id");
    if (!id || id->empty()) continue;
    FilaDispositivo f;
    f.id = *id;
    f.alias = miembro("alias").value_or("-");
    f.marca = miembro("marca").value_or("-");
    f.modelo = miembro("mod").value_or("-");
    const std::optional<std::string> ip = miembro("ip");
    f.ip = ip.value_or("-");
    // The same member fills two fields: `ip` is for display and shows "-" when absent, whereas
    // `direccion` stays empty, so the dash is not taken for an address.
    f.direccion = ip.value_or("");
    const std::optional<std::string> ult = miembro("ult");
    f.ultimoLogin = ult.value_or("-");
    if (ult) {
      const std::optional<double> cuando = FechaUltimoLogin(*ult);
      // A login time that cannot be read ends the list too, and this device's row is not added.
      if (!cuando) break;
      const double horas = (ahora - *cuando) * 24.0;
      // The difference is in days: 100.5 against 100.25 is exactly 6 hours and still gives 3,
      // while 100.5 against 100.0 is 12 hours and gives -1. Without "ult" the image keeps the
      // default of FilaDispositivo.
      f.imagen = horas > 6.0 ? -1 : 3;
    }
    filas.push_back(std::move(f));
  }
  return filas;
}

std::string TextoAutoConfig(const DireccionServicio& direccion) {
  return std::string(kDireccionPaquete) + "BM_AUTOCONFIG" + "|" + direccion.ip + "|" + std::to_string(direccion.puerto);
}

AjustesServicio LeerAjustes(const IniFile& ini) {
  AjustesServicio a;
  a.httpPort = std::to_string(ini.ReadInteger(kSeccionServidor, "HttpPort", kPuertoPorDefecto));
  a.memoria = std::to_string(ini.ReadInteger(kSeccionServidor, "Memoria", 500));
  a.avisosComandas = ini.ReadBool("Avisos", "EnvioAvisosComandas", false);
  const int rebootHora = ini.ReadInteger("Debug", "RebootHora", 0);
  // RebootHora counts only when RebootHoraStr is absent: RebootHora=3 alone gives "3".
  // EscribirAjustes writes just RebootHoraStr, so after a save that key decides.
  a.rebootHoraStr = ini.ReadString("Debug", "RebootHoraStr", std::to_string(rebootHora));
  a.rebootCada = std::to_string(ini.ReadInteger("Debug", "RebootCada", 0));
  // Here and for TipoGuardian only the value 1 switches the option on, while for LogDebug any
  // number other than 0 does.
  a.rebootAlt = ini.ReadInteger("Debug", "MetodoReinicio", 0) == 1;
  a.controlUrl = ini.ReadInteger("Debug", "TipoGuardian", 0) == 1;
  a.logDebug = ini.ReadInteger("Debug", "LogDebug", 0) != 0;
  a.envioMonitores = ini.ReadBool("Debug", "EnvioMonitores", false);
  a.guardianCada = std::to_string(GuardianCada(ini));
  return a;
}

// Returns the first problem found, as text for the operator; an empty string means that all
// settings are valid. Zero is accepted for memory and both intervals, but not for the port.
std::string ValidarAjustes(const AjustesServicio& a) {
  const std::optional<int> puerto = EnteroDeEdicion(a.httpPort);
  if (!puerto || !PuertoValido(*puerto)) return "El puerto debe ser un número entre 1 y 65535.";
  const std::optional<int> memoria = EnteroDeEdicion(a.memoria);
  if (!memoria || *memoria < 0) return "La máxima memoria debe ser un número entero positivo.";
  // The service's own reading of the list: what is accepted here is what it matches.
  if (std::string problema = ServiceHealth::HourListProblem(a.rebootHoraStr); !problema.empty()) return problema;
  const std::optional<int> cada = EnteroDeEdicion(a.rebootCada);
  if (!cada || *cada < 0) return "El reinicio cada (horas) debe ser un número entero positivo.";
  const std::optional<int> guardian = EnteroDeEdicion(a.guardianCada);
  if (!guardian || *guardian < 0) return "Controlar servicio cada (segundos) debe ser un número entero positivo.";
  return {};
}

void EscribirAjustes(IniFile& ini, const AjustesServicio& a) {
  // Done before the file is touched, so invalid settings change nothing. It also guarantees that
  // the optionals dereferenced in the update below hold values.
  const std::string error = ValidarAjustes(a);
  if (!error.empty()) throw std::invalid_argument(error);
  // Written into the file as it is now: keys the service or a person changed since the console
  // loaded it stay as they are.
  ini.Update([&a](IniFile& f) {
    f.WriteInteger(kSeccionServidor, "HttpPort", *EnteroDeEdicion(a.httpPort));
    f.WriteInteger(kSeccionServidor, "Memoria", *EnteroDeEdicion(a.memoria));
    f.WriteBool("Avisos", "EnvioAvisosComandas", a.avisosComandas);
    f.WriteString("Debug", "RebootHoraStr", a.rebootHoraStr);
    f.WriteInteger("Debug", "RebootCada", *EnteroDeEdicion(a.rebootCada));
    f.WriteInteger("Debug", "MetodoReinicio", a.rebootAlt ? 1 : 0);
    f.WriteInteger("Debug", "TipoGuardian", a.controlUrl ? 1 : 0);
    f.WriteBool("Debug", "LogDebug", a.logDebug);
    f.WriteBool("Debug", "EnvioMonitores", a.envioMonitores);
    f.WriteInteger("Debug", "GuardianCada", *EnteroDeEdicion(a.guardianCada));
    return true;
  });
}

// For the name "x", both "-x" and "/X" match, but "--x" does not, because the length must be
// exactly one more. That length test comes first, so an empty argument is never indexed.
bool TieneInterruptor(const std::vector<std::string>& argumentos, const std::string& nombre) {
  for (const std::string& a : argumentos)
    if (a.size() == nombre.size() + 1 && (a[0] == '-' || a[0] == '/') && MismoTextoSinCaso(a.substr(1), nombre))
      return true;
  return false;
}

// Finds the first dotted number in the first line that starts the line or follows a space. "Build
// 7 de 1.4." gives "1.4": 7 has no dot and is passed over, and the final dot is cut off. "v3.2"
// gives "DEBUG", since its 3 follows a letter and its 2 follows a dot.
std::string VersionDeSalida(const std::string& salida) {
  const std::string linea = salida.substr(0, salida.find('\n'));
  size_t i = 0;
  while (i < linea.size()) {
    if (std::isdigit(static_cast<unsigned char>(linea[i])) && (i == 0 || linea[i - 1] == ' ')) {
      size_t j = i;
      while (j < linea.size() && (std::isdigit(static_cast<unsigned char>(linea[j])) || linea[j] == '.')) ++j;
      std::string v = linea.substr(i, j - i);
      while (!v.empty() && v.back() == '.') v.pop_back();
      if (v.find('.') != std::string::npos) return v;
      i = j;
    } else {
      ++i;
    }
  }
  return "DEBUG";
}

}  // namespace consola
