// The console's rules that need no window: the watchdog interval, the status texts of the
// service's states, the addresses built from the service ini, the log records and device registry
// as the lists show them, the connection QR text, the settings of the configuration form, and
// the command-line switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IniFile;

namespace consola {

inline constexpr const char* kSeccionServidor = "DataSnap Server";
inline constexpr const char* kIpPorDefecto = "127.0.0.1";
inline constexpr int kPuertoPorDefecto = 8083;
// The key where the console keeps the address it wrote into HttpIp itself, so that it can tell
// its own value (followed to the machine's current address at every start) from one the
// operator pinned (kept).
inline constexpr const char* kClaveIpDetectada = "HttpIpDetectada";

// The watchdog's interval: GuardianCada seconds × 1000, held to 1000..30000 ms.
int IntervaloGuardian(int guardianCadaSegundos);
// "Debug"/"GuardianCada" of the ini in seconds, as it stands (default 10; a value that is no
// integer reads as the default).
int GuardianCada(const IniFile& ini);
// The watchdog's interval from the ini.
int IntervaloGuardian(const IniFile& ini);

// HttpIp and HttpPort of the service ini as every reader takes them (defaults "127.0.0.1",
// 8083; "auto" is the machine's address, as the service takes it).
struct DireccionServicio {
  std::string ip = kIpPorDefecto;
  int puerto = kPuertoPorDefecto;
  // "http://<ip>:<port>"
  std::string Base() const;
  // "http://<ip>:<port>/datasnap/rest/TMesavantServerMethods/<method>"
  std::string Metodo(const std::string& metodo) const;
};
DireccionServicio LeerDireccion(const IniFile& ini);

// Whether `host` is an address or host name the console may send a request to: an IPv4 address
// in dotted form, an IPv6 address, or a host name of letters, digits, hyphens and dots; and a
// port 1..65535. Nothing else (no blanks, slashes, quotes or shell characters) passes.
bool HostValido(const std::string& host);
bool PuertoValido(int puerto);

// The status line of a state of the service manager (0..7) in service-manager mode.
std::string TextoEstado(int estado, const DireccionServicio& direccion);

// What the console writes into HttpIp at start: the machine's address when HttpIp is missing,
// empty, "auto" (any case) or the address the console itself wrote last time; the operator's
// own value otherwise (nullopt: leave the key alone).
std::optional<std::string> IpAEscribir(const std::string& httpIpActual, const std::string& ipDetectadaAnterior,
                                       const std::string& ipMaquina);

// One record of the service log as the log list shows it.
struct FilaLog {
  std::string hora;      // date and time, without the session name
  std::string baseDatos; // "(null)" shows as "Sistema"
  std::string usuario;   // the category; "(null)" shows as "Sistema"
  std::string mensaje;   // the message up to its first comma
  int nivel = -1;        // the state image; -1 when the level is no integer
};
// Splits a 500-byte record at every comma, empty pieces kept, and takes the fifth piece as the
// message (so only its text up to its first comma). nullopt when there are fewer than five.
std::optional<FilaLog> LeerRegistroLog(const std::string& registro);

// One device of the registry as the device list shows it.
struct FilaDispositivo {
  std::string id, alias, marca, modelo, ip, ultimoLogin;  // "-" for a missing member
  std::string direccion;  // the "ip" member's text; empty when the device has none
  int imagen = -1;        // 3 when the last login was 6 hours ago or less, else -1
};
// The devices of a registry text (a JSON array of objects): elements without "id" (or with an
// empty one) are left out; the load stops at the first element that is no object or whose "ult"
// is no "dd/mm/yyyy hh:nn" (the rows so far stay). `ahora` is the local time as a day count.
std::vector<FilaDispositivo> LeerRegistroDispositivos(const std::string& texto, double ahora);

// The text of the connection QR code.
inline constexpr const char* kDireccionPaquete = "https://www.pelkor.com/actualizaciones/Mesavant/APK/Mesavant.apk?";
std::string TextoAutoConfig(const DireccionServicio& direccion);

// The settings of the configuration form, as the form shows them.
struct AjustesServicio {
  std::string httpPort, memoria, rebootHoraStr, rebootCada, guardianCada;  // edit texts
  bool avisosComandas = false, controlUrl = false, rebootAlt = false, logDebug = false,
       envioMonitores = false;
};
AjustesServicio LeerAjustes(const IniFile& ini);
// Checks every field; the message names the first invalid one ("" when all are valid).
std::string ValidarAjustes(const AjustesServicio& ajustes);
// Writes every key of the form into the file as it is now (IniFile::Update: what others wrote
// since it was loaded stays) and saves it in one write, or nothing at all: an invalid field
// throws std::invalid_argument before anything is changed, and a failed save throws after the
// ini has been read back from the file. Never writes RebootHora, HttpIp, StartTime, BroadcastIP
// or the update client's keys.
void EscribirAjustes(IniFile& ini, const AjustesServicio& ajustes);

// Whether the command line holds the switch `nombre` after a "-" or a "/", letters in any case.
bool TieneInterruptor(const std::vector<std::string>& argumentos, const std::string& nombre);

// The version of the installed service from the first line of "MesavantServerSvc --version"
// ("MesavantServerSvc 9.1.0.0"): the dotted numbers; "DEBUG" when there are none.
std::string VersionDeSalida(const std::string& salida);

}  // namespace consola
