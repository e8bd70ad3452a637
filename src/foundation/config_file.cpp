/*
 * Gathers the settings of one terminal from its ini file, the working database and the system
 * database into plain members grouped by area. Load is the single way in: it reads the ini first,
 * then one snapshot of each storage, and each reader takes the other sources as fallback before a
 * fixed default. Later steps rely on earlier ones, since the ini gives the terminal and its
 * profile, and the profile decides where some working settings are looked up. Printer records are
 * fetched at the first getter call and kept until the next Load. The new-order list comes from a
 * separate CSV file by its own call.
 */
#include "foundation/config_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "foundation/config_file_storage.h"
#include "foundation/string_utils.h"
#include "foundation/vista_paths.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/folder_files.h"
#include "platform/text.h"
#include "platform/ini_file.h"

namespace {

// Removes blanks and tabs only, and returns a copy that does not depend on the text it was cut
// from.
std::string Trim(std::string_view s) { return std::string(text::Trim(s, text::Blanks::SpaceTab)); }

// Client codes of the hotel charges, as ini key names: trimmed, then a signed integer.
constexpr text::NumberRules kCodigoPosarin{text::Blanks::None, true};

// Counts the bytes that are not UTF-8 continuation bytes (those of the form 10xxxxxx), so "Caña"
// gives 4 although it takes 5 bytes. The limit on the computer name is in characters, which is why
// size() would not do.
size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The till product asks for the computer name with room for 14 characters and the terminator; a
// longer name is not available to it, and the terminal identifier must match what it computes.
constexpr size_t kMaxNombreEquipo = 14;

// Gives the host name up to its first dot, so "caja1.local" becomes "caja1". An empty optional
// means the system call failed, and LeerIni then leaves the terminal identifier as it was.
std::optional<std::string> NombreEquipoDelSistema() {
  char buf[256] = {};
  // One byte less than the buffer is offered, and the buffer starts zeroed, so the text ends in a
  // terminator even if the call cuts a long name without writing one.
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  std::string name(buf);
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

// Uuencoded text as the till product stores its passwords: lines whose first character gives
// the number of bytes, then groups of four characters for three bytes. Empty optional when the
// text is not of that form.
std::optional<std::string> UuDecode(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  // Turns one character into its six bits, or -1 outside the range from space to backquote. The
  // mask makes the backquote (0x60) count as zero, like the space, because encoders use either one
  // for it.
  auto value = [](char c) -> int {
    if (c < 0x20 || c > 0x60) return -1;
    return (c - 0x20) & 0x3F;
  };
  while (std::getline(in, line)) {
    // getline splits at the line feed alone, so text with Windows line ends still carries a
    // carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The wrapper lines are optional, so bare data lines decode as well. They cannot be taken for
    // data: "b" and "e" lie above the accepted range and would otherwise make the whole text fail.
    if (line.empty() || line.rfind("begin ", 0) == 0 || line == "end") continue;
    const int count = value(line[0]);
    if (count < 0) return std::nullopt;
    // The length the line must have: its count character plus four characters for each group of
    // three bytes, rounded up. A count of 4 needs two groups, so 1 + 2 * 4 = 9 characters. A
    // shorter line rejects the whole text; characters beyond that length are ignored.
    const size_t needed = 1 + static_cast<size_t>((count + 2) / 3) * 4;
    if (line.size() < needed) return std::nullopt;
    std::string bytes;
    // The bound stays within the line because its size was checked against the same length just
    // above.
    for (size_t i = 1; i + 4 <= needed; i += 4) {
      int v[4];
      for (int k = 0; k < 4; ++k)
        if ((v[k] = value(line[i + k])) < 0) return std::nullopt;
      // Four six-bit values are packed into three bytes. For "#0V%T" the count is 3 and the values
      // are 16, 54, 5 and 52, which give 67, 97 and 116, the text "Cat".
      bytes += static_cast<char>((v[0] << 2) | (v[1] >> 4));
      bytes += static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2));
      bytes += static_cast<char>(((v[2] & 0x03) << 6) | v[3]);
    }
    // The last group decodes to three bytes even when fewer were meant, so the count cuts off the
    // padding. A line with count 0 adds nothing.
    out += bytes.substr(0, static_cast<size_t>(count));
  }
  return out;
}

// The whole part of the value is the day and the fraction the time, so 45000.75 becomes 0.75, six
// in the evening. Readers use it where a stored date must not play a part.
TDateTime SoloHora(TDateTime t) { return TDateTime(t.value - std::trunc(t.value)); }

std::string Unir(const std::string& section, const std::string& key) {
  return section + TConfigStorage::PathDelimiter + key;
}

// Typed reads of one storage, nested so that a missing or unreadable row falls through to the
// next source: W(path, S(path2, def)).
struct Fuente {
  // May be null when that storage is not there; every read then gives its default, so callers nest
  // two sources without testing them. W.Int(p, S.Int(q, 7)) gives the value in W, else the one in
  // S, else 7. The inner read runs first, even when the outer one finds a value. The snapshot is
  // borrowed and must outlive this object.
  const ConfigSnapshot* s;
  std::string Str(const std::string& p, const std::string& d) const { return s ? s->ReadString(p, d) : d; }
  int Int(const std::string& p, int d) const { return s ? s->ReadInteger(p, d) : d; }
  // Keeps the low 16 bits without a range check: a stored 70000 would read as 4464.
  int16_t Int16(const std::string& p, int d) const { return static_cast<int16_t>(Int(p, d)); }
  bool Bool(const std::string& p, bool d) const { return s ? s->ReadBoolean(p, d) : d; }
  double Float(const std::string& p, double d) const { return s ? s->ReadFloat(p, d) : d; }
  TDateTime Fecha(const std::string& p, TDateTime d) const { return s ? s->ReadDateTime(p, d) : d; }
};

}  // namespace

// Keeps the low byte, the size of the Style members, so 257 reads as 1.
uint8_t TConfigFile::IntToFontStyles(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// The object is fully loaded when the constructor returns, so whatever Load throws, such as the
// error for a bad client code in the working database, comes out of the construction itself.
TConfigFile::TConfigFile(const std::string& iniPath, TConfigStorage* sistema, TConfigStorage* trabajo,
                         NombreEquipoFn nombreEquipo)
    : StorageSistema(sistema),
      StorageTrabajo(trabajo),
      nombreEquipo_(std::move(nombreEquipo)) {
  const TVistaPaths& paths = TVistaPaths::GetInstance();
  CarpetaDatos = paths.CommonAppDataPath + paths.RelativePath;
  // The same folder is the default in LeerTrabajo, but that step is skipped when there is no
  // working storage, so the member gets its value here as well.
  TicketBai.AlmacenXML = paths.CommonAppDataPath + "/AlmacenTBai";
  iniPath_ = iniPath;
  // Must come last: Load opens the ini from iniPath_ and calls nombreEquipo_ to name the terminal.
  Load();
}

TConfigFile::~TConfigFile() = default;

std::string TConfigFile::ConcatStoragePath(const std::string& section, const std::string& key) const {
  // The path is the system storage's: without one there is no path to give.
  if (!StorageSistema) return std::string();
  return Unir(section, key);
}

// Puts the terminal profile in as a second level when visual settings are kept per terminal. With
// profile "P1", and a backslash as the delimiter, "Botonera\NumColBotonesGrupo" becomes
// "Botonera\P1\NumColBotonesGrupo". With the option off the path comes back unchanged, and a path
// without a delimiter gives the profile alone.
std::string TConfigFile::GetPerfilStoragePath(const std::string& path) const {
  if (!General.ConfVisualTerminal) return path;
  const size_t p = path.find(TConfigStorage::PathDelimiter);
  if (p == std::string::npos) return PerfilTerminal;
  // The first part keeps the delimiter and the last part starts with it again, which is what puts
  // one on both sides of the profile.
  return path.substr(0, p + 1) + PerfilTerminal + path.substr(p);
}

// Can be called again at any time to refresh the members. An exception from one of the readers
// leaves the settings read before it in place and the rest with their former values, since they
// are written straight into the members.
void TConfigFile::Load() {
  // The printer codes may change with this load, so the records looked up with the old ones have
  // to be fetched again at the next getter call.
  impresorasLeidas_ = false;
  // The ini file is read afresh by every load, like the settings of the two tables.
  if (Ini)
    Ini->Reload();
  else
    Ini = std::make_unique<IniFile>(iniPath_);
  // Comes before both storages: LeerTrabajo needs PerfilTerminal for its profile paths, and both
  // readers take some values or fallbacks from the ini.
  LeerIni();

  // Each storage is read as one snapshot: one query per load, and concurrent loads that share
  // the system storage read it without holding its lock.
  std::shared_ptr<const ConfigSnapshot> w, s;
  if (StorageTrabajo) w = StorageTrabajo->Open();
  if (StorageSistema) s = StorageSistema->Open();
  // Both snapshots are open before either is read because each reader gets the other as its
  // fallback. The plain pointers handed over stay valid, as w and s live until the end of this
  // method.
  if (w) LeerTrabajo(*w, s.get());
  if (s) LeerSistema(*s, w.get());

  // Quantities are not accumulated on ticket lines while offers are active.
  if (Varios.AcumulaCantidadesLineaTicket && Varios.ActivarOfertas) Varios.AcumulaCantidadesLineaTicket = false;

  // The option itself comes from the working database, so this can be tested only after
  // LeerTrabajo.
  if (General.ConfVisualTerminal) {
    PerfilTerminal = CodigoPerfilTerminal(PerfilTerminal, IdTerminal);
    if (StorageTrabajo && Registros) {
      // Unlike the snapshot reads above, this call works directly on the storage's own database,
      // so the storage is locked while it runs.
      std::lock_guard lock(StorageTrabajo->Mutex());
      Registros->CrearPerfilSiNoExiste(StorageTrabajo->database(), PerfilTerminal);
    }
  }
}

void TConfigFile::LeerIni() {
  const IniFile& ini = *Ini;
  // Short forms for the long list below; the last argument is the value for a key the file does
  // not have. I16 cuts to 16 bits, as Fuente::Int16 does.
  auto S = [&](const char* sec, const char* key, const std::string& def) { return ini.ReadString(sec, key, def); };
  auto I = [&](const char* sec, const char* key, int def) { return ini.ReadInteger(sec, key, def); };
  auto I16 = [&](const char* sec, const char* key, int def) { return static_cast<int16_t>(ini.ReadInteger(sec, key, def)); };
  auto B = [&](const char* sec, const char* key, bool def) { return ini.ReadBool(sec, key, def); };
  const std::string common = TVistaPaths::GetInstance().CommonAppDataPath;

  Sistema.IPServidor = S("Sistema", "IPServidor", "127.0.0.1");
  Sistema.PortServidor = I("Sistema", "PortServidor", 3050);
  Sistema.RutaBD = S("Sistema", "RutaBD", "");
  Sistema.ConexionDefecto = I("Sistema", "ConexionDefecto", 0);

  // A function given to the constructor takes the place of the system's host name.
  const auto nombre = nombreEquipo_ ? nombreEquipo_() : NombreEquipoDelSistema();
  // When the name is missing or too long, the ini key is not looked at either and IdTerminal keeps
  // the value it had. "CAJA-PRINCIPAL-1" has 16 characters and takes that way, which on a reload
  // means the identifier of the previous load.
  if (nombre && Utf8Chars(*nombre) <= kMaxNombreEquipo) IdTerminal = S("General", "IDTerminal", *nombre);
  // A blank identifier, or one that starts with a question mark, is replaced by a fixed one.
  // Reading the first character needs no check of its own, because text that is not blank after
  // trimming has at least one.
  if (Trim(IdTerminal).empty() || IdTerminal[0] == '?') IdTerminal = "X";
  // Must follow the correction of IdTerminal, which is the profile used when the ini names none.
  PerfilTerminal = S("General", "IDPerfilTerminal", IdTerminal);
  General.ImpresorasImportadas = B("General", "ImpresorasImportadas", false);
  General.MantenSearchFirstPage = B("General", "MantenSearchFirstPage", false);
  General.MantenFirstRegBlank = B("General", "MantenFirstRegBlank", false);
  General.ReportsPath = S("General", "ReportsPath", common + "/Informes");
  General.CustomReportsPath = S("General", "CustomReportsPath", common + "/Informes/Personalizados");
  General.ActivarTodosDesglosesTPV = B("General", "ActivarTodosDesglosesTPV", false);
  General.FechaInfoAdicional = S("General", "FechaInfoAdicional", "");

  Caja.Codigo = I("Caja", "Codigo", 1);
  Caja.CajaPrincipal = B("Caja", "CajaPrincipal", false);
  Caja.ClienteContado = I("Caja", "ClienteContado", 1);
  Caja.ClienteFacturacion = I("Caja", "ClienteFacturacion", 1);

  Varios.FacturaDefecto = B("Varios", "FacturaDefecto", false);
  FuenteLocalizadores.Name = S("Varios", "LocalizadoresFont_Name", "FrnkGothITC HvIt BT");
  FuenteLocalizadores.Color = I("Varios", "LocalizadoresFont_Color", 0);
  FuenteLocalizadores.Size = I("Varios", "LocalizadoresFont_Size", 8);
  // The style is stored as a number and goes through IntToFontStyles, like the one of the till
  // font below.
  FuenteLocalizadores.Style = IntToFontStyles(I("Varios", "LocalizadoresFont_Style", 1));
  Varios.OcultarGruposVacios = B("Varios", "OcultarGruposVacios", false);
  // Varios\NumColBotonesArticulo and the other three grid sizes are the fallbacks of the
  // working database's Botonera settings; they are read with those.

  FuenteTPV.Name = S("TPVFont", "Name", "MS Sans Serif");
  FuenteTPV.Color = I("TPVFont", "Color", kClWindowText);
  FuenteTPV.Size = I("TPVFont", "Size", 8);
  FuenteTPV.Style = IntToFontStyles(I("TPVFont", "Style", 0));

  Localizadores.Salon = I("Localizadores", "Salon", 1);
  Localizadores.RecordarUltimoSalon = B("Localizadores", "RecordarUltimoSalon", false);

  // These are the ini's own printer settings. GetImpresoraTickets, GetFormatoTicket and the other
  // printer getters use just CodigoImpTickets and CodigoImpFacturas from here, as look-up codes,
  // and answer from the records found, so FormatoTicket here and GetFormatoTicket() can differ.
  auto& imp = Impresoras;
  imp.AperturaCajon = S("Impresoras", "AperturaCajon", "27,112,48,25,255");
  imp.PuertoCajon = S("Impresoras", "PuertoCajon", "");
  imp.AbrirCajonCierreTicket = B("Impresoras", "AbrirCajonCierreTicket", true);
  imp.CodigoImpTickets = S("Impresoras", "CodigoImpTickets", "");
  imp.PreserveCRRptSettings = B("Impresoras", "PreserveCRRptSettings", false);
  imp.FormatoTicket = S("Impresoras", "FormatoTicket", "");
  imp.FormatoTicketBorrador = S("Impresoras", "FormatoTicketBorrador", "");
  imp.FormatoTicketRegalo = S("Impresoras", "FormatoTicketRegalo", "");
  imp.FormatoResumenTicket = S("Impresoras", "FormatoResumenTicket", "");
  imp.FormatoResumenCierre = S("Impresoras", "FormatoResumenCierre", "");
  imp.FormatoResumenCierreTurno = S("Impresoras", "FormatoResumenCierreTurno", "");
  imp.FormatoVale = S("Impresoras", "FormatoVale", "");
  imp.FormatoMvtoCaja = S("Impresoras", "FormatoMvtoCaja", "");
  imp.FormatoResumenIVA = S("Impresoras", "FormatoResumenIVA", "");
  imp.CodigoImpFacturas = S("Impresoras", "CodigoImpFacturas", "");
  imp.FormatoFactura = S("Impresoras", "FormatoFactura", "");
  imp.FormatoCecabank = S("Impresoras", "FormatoCecabank", "");
  imp.FormatoCita = S("Impresoras", "FormatoCita", "");
  imp.FormatoResumenCierreCaja = S("Impresoras", "FormatoResumenCierreCaja", "");
  imp.CopiasTicket = I("Impresoras", "CopiasTicket", 1);
  imp.SecuenciaCortePapel = S("Impresoras", "SecuenciaCortePapel", "29,86,48");
  imp.CortarPapelFinTicket = B("Impresoras", "CortarPapelFinTicket", false);
  imp.ParaTickets = S("Impresoras", "ParaTickets", "");
  imp.ParaFacturas = S("Impresoras", "ParaFacturas", "");
  imp.FormatoComanda = S("Impresoras", "FormatoComanda", "");
  imp.FormatoComandaEnvioOrden = S("Impresoras", "FormatoComandaEnvioOrden", "");
  imp.FormatoComandaCambioLoc = S("Impresoras", "FormatoComandaCambioLoc", "");
  imp.ParaEtiqClientes = S("Impresoras", "ParaEtiqClientes", "");
  imp.Informes = S("Impresoras", "Informes", "");

  Comanda.ImprimirCambioLocalizador = B("Comanda", "ImprimirCambioLocalizador", true);

  Operativa.UltimoUsuario = S("Operativa", "UltimoUsuario", "");
  // Without a stored date the current day is taken, so the default changes from one load to
  // another.
  Operativa.UltimaFecha = ini.ReadDate("Operativa", "UltimaFecha", TDateTime::Today());
  Operativa.UltimoTurno = I16("Operativa", "UltimoTurno", 1);
  // Falls back to the till number read above, so the Caja section has to be read before this one.
  Operativa.UltimaCaja = I16("Operativa", "UltimaCaja", Caja.Codigo);
  Operativa.ModoLVSelecTicketAparcado = static_cast<uint8_t>(I("Operativa", "ModoLVSelecTicketAparcado", 0));

  Balanza.Activada = B("Balanza", "Activada", false);

  auto& bc = BalanzaComSettings;
  bc.ComNumber = I16("BalanzaComSettings", "ComNumber", 1);
  bc.Baud = I("BalanzaComSettings", "Baud", 9600);
  bc.DataBits = I16("BalanzaComSettings", "DataBits", 8);
  bc.StopBits = I16("BalanzaComSettings", "StopBits", 1);
  bc.Parity = static_cast<uint8_t>(I("BalanzaComSettings", "Parity", 0));
  bc.SendChar = S("BalanzaComSettings", "SendChar", "$");
  bc.TriggerChar = I("BalanzaComSettings", "TriggerChar", 13);
  bc.TimeOut = I("BalanzaComSettings", "TimeOut", 2);
  bc.ASCII7 = B("BalanzaComSettings", "ASCII7", false);

  // Emptied first because the loop appends, and a reload would otherwise list the printers twice.
  // Each entry keeps the form "key=value", in the order the ini file gives them.
  ImpresorasTickets.clear();
  for (const auto& [key, value] : ini.ReadSectionValues("ImpresorasTickets")) ImpresorasTickets.push_back(key + "=" + value);

  // The coin-drawer concepts moved from the section of one drawer model to a common section.
  CajonesPortamonedas.ConceptoEntrada =
      I16("CajonesPortamonedas", "ConceptoEntrada", I("CashDroWS", "ConceptoEntrada", 0));
  CajonesPortamonedas.ConceptoSalida = I16("CajonesPortamonedas", "ConceptoSalida", I("CashDroWS", "ConceptoSalida", 0));
  CajonesPortamonedas.CajonWarningTime = I("CajonesPortamonedas", "CajonWarningTime", 10);

  CashKeeper.Activado = B("CashKeeper", "Activado", false);
  CashKeeper.IP = S("CashKeeper", "IP", "127.0.0.1");
  CashKeeper.HostPort = I("CashKeeper", "HostPort", 8001);
  CashKeeper.BackOfficePort = I("CashKeeper", "BackOfficePort", 8002);
  CashKeeper.Semilla = S("CashKeeper", "Semilla", "");
  CashKeeper1000.Activado = B("CashKeeper1000", "Activado", false);
  CashDro.Activado = B("CashDro", "Activado", false);
  CashDro.PathRequest = S("CashDro", "PathRequest", "");
  CashDro.PathResponse = S("CashDro", "PathResponse", "");
  CashDro.CambioAuto = B("CashDro", "CambioAuto", false);
  SmartTill.Activado = B("SmartTill", "Activado", false);
  SmartTill.Path = S("SmartTill", "Path", "");
  SmartTill.Debug = B("SmartTill", "Debug", false);
  SmartTill.SegundoPlano = B("SmartTill", "SegundoPlano", true);
  CashDroWS.Activado = B("CashDroWS", "Activado", false);
  CashDroWS.IP = S("CashDroWS", "IP", "127.0.0.1");
  CashDroWS.User = S("CashDroWS", "User", "");
  CashDroWS.Password = S("CashDroWS", "Password", "");
  CashDroWS.Terminal = S("CashDroWS", "Terminal", "");
  Cashlogy.Activado = B("Cashlogy", "Activado", false);
  Cashlogy.Path = S("Cashlogy", "Path", "");
  Cashlogy.Port = I("Cashlogy", "Port", 8092);
  CashGuard.Activado = B("CashGuard", "Activado", false);
  // Text that describes the connection type and the device, whereas the Port of Cashlogy and
  // ATCashOne is a number.
  CashGuard.Port = S("CashGuard", "Port", "Type:RS232;Name:COM1;");
  CashGuard.Terminal = I("CashGuard", "Terminal", 1);
  ATCashOne.Activado = B("ATCashOne", "Activado", false);
  ATCashOne.IP = S("ATCashOne", "IP", "127.0.0.1");
  ATCashOne.User = S("ATCashOne", "User", "");
  ATCashOne.Password = S("ATCashOne", "Password", "");
  ATCashOne.Port = I("ATCashOne", "Port", 44333);
  CashInfinity.Activado = B("CashInfinity", "Activado", false);
  CashInfinity.IP = S("CashInfinity", "IP", "127.0.0.1");
  CashInfinity.Port = S("CashInfinity", "Port", "80");
  CashInfinity.EndPoint = S("CashInfinity", "EndPoint", "/axis2/services/BrueBoxService");
  CashInfinity.Log = B("CashInfinity", "Log", false);
  CashInfinity.IPEventos = S("CashInfinity", "IPEventos", "127.0.0.1");
  CashInfinity.PortEventos = S("CashInfinity", "PortEventos", "55569");
  CashInfinity.Fianza = S("CashInfinity", "Fianza", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

  SecureMode.Active = B("SecureMode", "Active", false);
  SecureMode.IntervalLock = I16("SecureMode", "IntervalLock", 10);
  SecureMode.Trigger = I16("SecureMode", "Trigger", 13);
  SecureMode.TagIDLength = I16("SecureMode", "TagIDLength", 14);
  SecureMode.TagIDPrefix = S("SecureMode", "TagIDPrefix", "00");
  SecureMode.ReaderSpeed = I("SecureMode", "ReaderSpeed", 100);

  OrderCard.Enabled = B("OrderCard", "Enabled", false);
  OrderCard.ReadTagPrefix = S("OrderCard", "ReadTagPrefix", "EVT_OC_READ_");
  OrderCard.TagPosStart = I16("OrderCard", "TagPosStart", 13);
  OrderCard.TagPosEnd = I16("OrderCard", "TagPosEnd", 23);
  OrderCard.TagHex = B("OrderCard", "TagHex", true);

  auto& oc = OrderCardComSettings;
  oc.ComNumber = I16("OrderCardComSettings", "ComNumber", 7);
  oc.Baud = I("OrderCardComSettings", "Baud", 115200);
  oc.DataBits = I16("OrderCardComSettings", "DataBits", 8);
  oc.StopBits = I16("OrderCardComSettings", "StopBits", 1);
  oc.Parity = static_cast<uint8_t>(I("OrderCardComSettings", "Parity", 0));
  oc.TriggerChar = I("OrderCardComSettings", "TriggerChar", 10);

  OcultarUltimaVenta.Enabled = B("OcultarUltimaVenta", "Enabled", true);
  OcultarUltimaVenta.Segundos = I("OcultarUltimaVenta", "Segundos", 10);

  auto& cb = CecaBank;
  cb.Activado = B("CecaBank", "Activado", false);
  cb.ImprimirVenta = B("CecaBank", "ImprimirVenta", true);
  cb.NumComercio = S("CecaBank", "NumComercio", "");
  cb.NumTerminal = S("CecaBank", "NumTerminal", "01");
  cb.Puerto = S("CecaBank", "Puerto", "1");
  cb.IdAutVenta = S("CecaBank", "IdAutVenta", "AUT");
  cb.TimeoutConex = S("CecaBank", "TimeoutConex", "30");
  cb.TimeoutUser = S("CecaBank", "TimeoutUser", "60");
  // Pairs each ini key with the member it fills, so a new endpoint needs one entry here and no
  // further code. The parameter and software services have an address and a port but no NRI.
  const std::pair<const char*, std::string*> endpoints[] = {
      {"IPTransFinanPal", &cb.IPTransFinanPal},       {"PortTransFinanPal", &cb.PortTransFinanPal},
      {"NRITransFinanPal", &cb.NRITransFinanPal},     {"IPTransFinanAlt", &cb.IPTransFinanAlt},
      {"PortTransFinanAlt", &cb.PortTransFinanAlt},   {"NRITransFinanAlt", &cb.NRITransFinanAlt},
      {"IPGesPinOnlinePal", &cb.IPGesPinOnlinePal},   {"PortGesPinOnlinePal", &cb.PortGesPinOnlinePal},
      {"NRIGesPinOnlinePal", &cb.NRIGesPinOnlinePal}, {"IPGesPinOnlineAlt", &cb.IPGesPinOnlineAlt},
      {"PortGesPinOnlineAlt", &cb.PortGesPinOnlineAlt}, {"NRIGesPinOnlineAlt", &cb.NRIGesPinOnlineAlt},
      {"IPGesParamPal", &cb.IPGesParamPal},           {"PortGesParamPal", &cb.PortGesParamPal},
      {"IPGesParamAlt", &cb.IPGesParamAlt},           {"PortGesParamAlt", &cb.PortGesParamAlt},
      {"IPGesSoftPal", &cb.IPGesSoftPal},             {"PortGesSoftPal", &cb.PortGesSoftPal},
      {"IPGesSoftAlt", &cb.IPGesSoftAlt},             {"PortGesSoftAlt", &cb.PortGesSoftAlt}};
  // A key that is absent empties its member, so a reload does not keep an endpoint that was taken
  // out of the ini.
  for (const auto& [key, member] : endpoints) *member = S("CecaBank", key, "");

  TPVPCRedsys.Activado = B("TPVPCRedsys", "Activado", false);
  TPVPCRedsys.ImprimirCopiaVenta = B("TPVPCRedsys", "ImprimirCopiaVenta", true);
  TPVPCRedsys.Comercio = S("TPVPCRedsys", "Comercio", "");
  TPVPCRedsys.Terminal = S("TPVPCRedsys", "Terminal", "1");
  TPVPCRedsys.ClaveFirma = S("TPVPCRedsys", "ClaveFirma", "");
  TPVPCRedsys.Puerto = S("TPVPCRedsys", "Puerto", "");
  TPVPCRedsys.Version = S("TPVPCRedsys", "Version", "");

  Mailing.EnvioAutFelicitaciones = B("Mailing", "EnvioAutFelicitaciones", false);
  Mailing.EnvioAutRecCitas = B("Mailing", "EnvioAutRecCitas", false);
  Mailing.AntelacionEnvioRecCitas = I("Mailing", "AntelacionEnvioRecCitas", 0);
  Mailing.EnvioSms = B("Mailing", "EnvioSms", false);
  Mailing.ApiKeySms = S("Mailing", "ApiKeySms", "");
  Mailing.NombreSms = S("Mailing", "NombreSms", "");
  Mailing.MaxLenSms = I("Mailing", "MaxLenSms", 160);

  Agenda.ModoAgenda = I("Agenda", "ModoAgenda", 0);

  Sinqro.Activado = B("Sinqro", "Activado", false);
  Sinqro.Authorization = S("Sinqro", "Authorization", "");
  Sinqro.Authentication = S("Sinqro", "Authentication", "");
  Sinqro.SellingPointId = S("Sinqro", "SellingPointId", "");
  Sinqro.ChannelToken = S("Sinqro", "ChannelToken", "");
  Sinqro.VendedorDefecto = S("Sinqro", "VendedorDefecto", "");
  Sinqro.ArticuloDefecto = S("Sinqro", "ArticuloDefecto", "");
  Sinqro.ArticuloEnvio = S("Sinqro", "ArticuloEnvio", "");
  Sinqro.CrearClienteAuto = B("Sinqro", "CrearClienteAuto", false);
  Sinqro.CantidadActualizar = I("Sinqro", "CantidadActualizar", 1);
  Sinqro.TarifaDefecto = S("Sinqro", "TarifaDefecto", "0");
  Sinqro.ActualizarArticulosCarta = B("Sinqro", "ActualizarArticulosCarta", false);
  Sinqro.UsarExtras = B("Sinqro", "UsarExtras", true);
  Sinqro.ActualizarExtras = B("Sinqro", "ActualizarExtras", false);
}

// The working database comes first here, with the system storage, the ini or a fixed value behind
// it. The system snapshot may be null; S then gives its defaults. LeerIni must have run, because
// the profile and several fallbacks come from it.
void TConfigFile::LeerTrabajo(const ConfigSnapshot& wSnap, const ConfigSnapshot* sSnap) {
  const Fuente W{&wSnap}, S{sSnap};
  const IniFile& ini = *Ini;
  // Looks at General.ConfVisualTerminal at the moment of each call, not when it is defined, so the
  // option has to be read before the first path built with P.
  auto P = [&](const std::string& path) { return GetPerfilStoragePath(path); };

  Seguridad.UsarIdPIN = W.Bool("Seguridad\\UsarIdPIN", false);
  General.ConfVisualTerminal = W.Bool("General\\ConfVisualTerminal", false);
  General.AmpliarPanelTicketClick = W.Bool("General\\AmpliarPanelTicketClick", false);

  // When a profile is in use, just the profile's own row is looked up: if it is missing, the ini
  // value follows, and then the fixed one. The row without a profile is not tried.
  Botonera.NumColBotonesArticulo =
      W.Int(P("Botonera\\NumColBotonesArticulo"), ini.ReadInteger("Varios", "NumColBotonesArticulo", 8));
  Botonera.NumRowBotonesArticulo =
      W.Int(P("Botonera\\NumRowBotonesArticulo"), ini.ReadInteger("Varios", "NumRowBotonesArticulo", 4));
  Botonera.NumColBotonesGrupo = W.Int(P("Botonera\\NumColBotonesGrupo"), ini.ReadInteger("Varios", "NumColBotonesGrupo", 3));
  Botonera.NumRowBotonesGrupo = W.Int(P("Botonera\\NumRowBotonesGrupo"), ini.ReadInteger("Varios", "NumRowBotonesGrupo", 4));

  FInicial.ButtonCtrlTicketWidth = W.Int(P("FInicial\\ButtonCtrlTicketWidth"), 55);
  FInicial.ButtonCtrlTicketHeight = W.Int(P("FInicial\\ButtonCtrlTicketHeight"), 55);
  FInicial.ButtonCtrlTicketFontSize = W.Int(P("FInicial\\ButtonCtrlTicketFontSize"), 7);
  FInicial.ButtonCtrlSideWidth = W.Int(P("FInicial\\ButtonCtrlSideWidth"), 55);
  FInicial.ButtonCtrlSideHeight = W.Int(P("FInicial\\ButtonCtrlSideHeight"), 55);
  FInicial.ButtonCtrlSideFontSize = W.Int(P("FInicial\\ButtonCtrlSideFontSize"), 7);

  // One express-payment switch became two; both start from the old one.
  const bool cobroExpress = W.Bool("General\\ImprimirTicketCobroExpress", false);
  General.ImpTicketCobroExpressEfectivo = W.Bool("General\\ImpTicketCobroExpressEfectivo", cobroExpress);
  General.ImpTicketCobroExpressTarjeta = W.Bool("General\\ImpTicketCobroExpressTarjeta", cobroExpress);
  General.AbrirCajonSoloContado = W.Bool("General\\AbrirCajonSoloContado", true);
  General.MaxMinTicketAparcado = W.Int("General\\MaxMinTicketAparcado", 0);
  General.MostrarSelecLocalizadorDefecto = W.Bool("General\\MostrarSelecLocalizadorDefecto", false);

  // The order is turned round for this setting: the ini wins over the working database. An empty
  // value in the ini counts as none, which is why the test is on the text and not on the key.
  Localizadores.LocalizadorPorDefecto = ini.ReadString("Localizadores", "LocalizadorPorDefecto", "");
  if (Localizadores.LocalizadorPorDefecto.empty())
    Localizadores.LocalizadorPorDefecto = W.Str("Localizadores\\LocalizadorPorDefecto", "");
  Localizadores.PedirComensalesSiCero = W.Bool("Localizadores\\PedirComensalesSiCero", false);

  auto& g = General;
  g.EliminarComandaCerrarVenta = W.Bool("General\\EliminarComandaCerrarVenta", false);
  g.AparcarAlComandar = W.Bool("General\\AparcarAlComandar", false);
  g.AparcarAlImprimirCuenta = W.Bool("General\\AparcarAlImprimirCuenta", false);
  g.AparcarAlCambiarLocalizador = W.Bool("General\\AparcarAlCambiarLocalizador", false);
  g.ComandarAlCambiarLocalizador = W.Bool("General\\ComandarAlCambiarLocalizador", false);
  g.ComandarAlCobrar = W.Bool("General\\ComandarAlCobrar", false);
  g.ConsolidarTicketAlImprimirCuenta = W.Bool("General\\ConsolidarTicketAlImprimirCuenta", false);
  g.ImprimirBonosCierreTicket = W.Bool("General\\ImprimirBonosCierreTicket", true);
  g.PedirReferenciaNuevaComanda = W.Bool("General\\PedirReferenciaNuevaComanda", false);
  g.NuevaComandaArtAutoPedirCom = W.Bool("General\\NuevaComandaArtAutoPedirCom", true);
  g.PedirPosComensalAuto = W.Bool("General\\PedirPosComensalAuto", false);
  g.UpdateTarifaCambioLoc = W.Bool("General\\UpdateTarifaCambioLoc", false);
  // The system storage keeps the fallback under another key, IvaIncluido, and the next line does
  // the same with RecargoIncluido, so the two paths of each read must not be made equal.
  g.IvaIncPrecios = W.Bool("General\\IvaIncPrecios", S.Bool("General\\IvaIncluido", true));
  g.RecIncPrecios = W.Bool("General\\RecIncPrecios", S.Bool("General\\RecargoIncluido", false));
  g.IvaIncPreciosCompras = W.Bool("General\\IvaIncPreciosCompras", false);
  g.RecIncPreciosCompras = W.Bool("General\\RecIncPreciosCompras", false);
  g.NDecimales = W.Int16("General\\NDecimales", 2);
  g.LVTicketFontSize = W.Int(P("General\\LVTicketFontSize"), 10);
  g.VentanaVentasAlt = W.Bool(P("General\\VentanaVentasAlt"), false);
  // ReadStringList gives an empty optional when it has no list instead of taking a default, so the
  // seven default columns come in through value_or.
  g.ColumnasVisiblesLVTicket =
      wSnap.ReadStringList(P("General\\ColumnasVisiblesLVTicket"), "ColumnasVisiblesLVTicket")
          .value_or(SplitCommaText("Empleado,Referencia,Concepto,Uds,Precio,%Dto,Total"));

  Ventas.IVAAltaArticulo = W.Int("Ventas\\IVAAltaArticulo", 21);
  Compras.IVAAltaArticulo = W.Int("Compras\\IVAAltaArticulo", 21);

  IVAFree.Enabled = W.Bool("IVAFree\\Enabled", false);
  IVAFree.Serie = W.Int("IVAFree\\Serie", 0);
  IVAFree.GUIDDelegacion = W.Str("IVAFree\\GUIDDelegacion", "");
  IVAFree.Usuario = W.Str("IVAFree\\Usuario", "");
  IVAFree.Password = W.Str("IVAFree\\Password", "");

  Comanda.GenerarNumComanda = W.Bool("Comanda\\GenerarNumComanda", false);
  Comanda.ReiniciarApTurno = W.Bool("Comanda\\ReiniciarApTurno", false);

  g.CerrarMenuAlCompletar = W.Bool("General\\CerrarMenuAlCompletar", false);
  g.ForzarOrden = W.Bool("General\\ForzarOrden", false);
  g.MaximoOrden = W.Int16("General\\MaximoOrden", 3);

  Localizadores.MostrarTiempoTicketAparcado = W.Bool("Localizadores\\MostrarTiempoTicketAparcado", true);

  EMAIL.SMTPRemitente = W.Str("EMAIL\\SMTPRemitente", "");
  EMAIL.SMTPDireccion = W.Str("EMAIL\\SMTPDireccion", "");
  EMAIL.SMTPUsuario = W.Str("EMAIL\\SMTPUsuario", "");
  EMAIL.SMTPHost = W.Str("EMAIL\\SMTPHost", "");
  EMAIL.SMTPPort = W.Int("EMAIL\\SMTPPort", 587);
  VRAX.SMTPContentType = W.Str("VRAX\\SMTPContentType", "");
  // The stored text is uuencoded. Text that does not decode gives an empty password and no error,
  // and the same holds for TicketBai.CertPass below.
  EMAIL.SMTPPassword = UuDecode(W.Str("EMAIL\\SMTPPassword", "")).value_or("");
  EMAIL.SMTPAuth = W.Bool("EMAIL\\SMTPAuth", false);
  EMAIL.SMTPTLS = W.Bool("EMAIL\\SMTPTLS", false);
  EMAIL.SMTPVERSIONSSL = W.Int("EMAIL\\SMTPVERSIONSSL", 3);
  EMAIL.EmailNotificaciones = W.Str("EMAIL\\EmailNotificaciones", "");
  EMAIL.EnviarCierreTurno = W.Bool("EMAIL\\EnviarCierreTurno", false);
  EMAIL.EnviarCierreCaja = W.Bool("EMAIL\\EnviarCierreCaja", false);
  EMAIL.ImprimirCierreTurno = W.Bool("EMAIL\\ImprimirCierreTurno", false);
  EMAIL.ImprimirCierreCaja = W.Bool("EMAIL\\ImprimirCierreCaja", false);
  EMAIL.FormatoTicket = W.Str("EMAIL\\FormatoTicket", "");
  EMAIL.FormatoFactura = W.Str("EMAIL\\FormatoFactura", "");

  Varios.ButtonArtFontSize = W.Int(P("Varios\\ButtonArtFontSize"), S.Int("Varios\\ButtonArtFontSize", 7));
  Varios.NumArtGAMV = W.Int("Varios\\NumArtGAMV", 10);

  Mirrovane.Delegacion = W.Int("Mirrovane\\Delegacion", -1);
  Mirrovane.Serie = W.Int("Mirrovane\\Serie", -1);
  Mirrovane.SerieAlm = W.Int("Mirrovane\\SerieAlm", -1);
  Mirrovane.TotalDelegaciones = W.Int("Mirrovane\\TotalDelegaciones", -1);
  Mirrovane.SeriesDelegaciones = W.Str("Mirrovane\\SeriesDelegaciones", "");
  Mirrovane.SeriesDelegacionesAlm = W.Str("Mirrovane\\SeriesDelegacionesAlm", "");
  Mirrovane.NClienteInicial = W.Int("Mirrovane\\NClienteInicial", S.Int("Mirrovane\\NClienteInicial", 1));
  Mirrovane.NClienteFinal = W.Int("Mirrovane\\NClienteFinal", S.Int("Mirrovane\\NClienteFinal", 99999999));

  g.PedirPasswordEmpleado = W.Bool("General\\PedirPasswordEmpleado", false);
  g.PermitirCobroSoloMismoEmpleado = W.Bool("General\\PermitirCobroSoloMismoEmpleado", false);

  DateTime.ServerName = W.Str("DateTime\\ServerName", "pool.ntp.org");
  DateTime.ServerPort = W.Int("DateTime\\ServerPort", 123);
  DateTime.CheckOnTurno = W.Bool("DateTime\\CheckOnTurno", true);

  AvisoCodigoNoExiste.FileName = W.Str("AvisoCodigoNoExiste\\FileName", "");
  AvisoCodigoNoExiste.Enabled = W.Bool("AvisoCodigoNoExiste\\Enabled", false);

  TicketBai.Activado = W.Bool("TicketBai\\Activado", false);
  TicketBai.TipoCertificado = W.Str("TicketBai\\TipoCertificado", "PEM (Cert + Key)");
  TicketBai.CertFile = W.Str("TicketBai\\CertFile", "");
  TicketBai.KeyFile = W.Str("TicketBai\\KeyFile", "");
  TicketBai.CertPass = UuDecode(W.Str("TicketBai\\CertPass", "")).value_or("");
  TicketBai.AlmacenXML = W.Str("TicketBai\\AlmacenXML", TVistaPaths::GetInstance().CommonAppDataPath + "/AlmacenTBai");
  TicketBai.Provincia = W.Str("TicketBai\\Provincia", "");
  TicketBai.Epigrafe = W.Str("TicketBai\\Epigrafe", "");
  TicketBai.EnvioAuto = W.Bool("TicketBai\\EnvioAuto", false);
  TicketBai.Test = W.Bool("TicketBai\\Test", false);
  TicketBai.RegimenIva = W.Str("TicketBai\\RegimenIva", "01 Operación de régimen general.");

  Log.Enabled = W.Bool("Log\\Enabled", true);
  // No stored list means an empty one here, and the same goes for LogObj.
  Log.LogOper = wSnap.ReadStringList("Log\\LogOper", "Oper").value_or(std::vector<std::string>{});
  Log.LogObj = wSnap.ReadStringList("Log\\LogObj", "Obj").value_or(std::vector<std::string>{});

  A3.LongCtaCon = W.Int("A3\\LongCtaCon", S.Int("A3\\DigitosCC", 10));
  A3.CtaVentasArt = W.Str("A3\\CtaVentasArt", S.Str("A3\\CCArtVentaDefecto", "7000000000"));
  A3.CtaComprasArt = W.Str("A3\\CtaComprasArt", S.Str("A3\\CCArtCompraDefecto", "6000000000"));
  // The rounding accounts start from the sales and purchase accounts just read, so they must stay
  // below them. With CtaVentasArt stored as "7001" and no rounding account, CtaRedondeoVentas is
  // "7001" too.
  A3.CtaRedondeoVentas = W.Str("A3\\CtaRedondeoVentas", A3.CtaVentasArt);
  A3.CtaRedondeoCompras = W.Str("A3\\CtaRedondeoCompras", A3.CtaComprasArt);

  Fidelizacion.ConsolidarSaldoFideCentral =
      W.Bool("Fidelizacion\\ConsolidarSaldoFideCentral", S.Bool("Fidelizacion\\ConsolidarSaldoFideCentral", false));
  Fidelizacion.PedirFidelizacionCierreTicket = W.Bool("Fidelizacion\\PedirFidelizacionCierreTicket", false);

  auto& r = ReservasOnline;
  r.Activado = W.Bool("ReservasOnline\\Activado", false);
  r.ApiKey = W.Str("ReservasOnline\\ApiKey", "");
  r.UserId = W.Str("ReservasOnline\\UserId", "");
  r.CalendarId = W.Str("ReservasOnline\\CalendarId", "");
  // The default is a fraction of a day: 9.0 / 24 is 0.375, nine in the morning. SoloHora is not
  // applied here as it is to the agenda hours, so a date part in the stored value stays in the
  // member.
  r.HoraInicio = W.Fecha("ReservasOnline\\HoraInicio", TDateTime(9.0 / 24));
  r.HoraFinal = W.Fecha("ReservasOnline\\HoraFinal", TDateTime(9.0 / 24));
  // Rango and Duracion are ISO 8601 durations kept as text: PT30M is half an hour and PT1H30M an
  // hour and a half.
  r.Rango = W.Str("ReservasOnline\\Rango", "PT30M");
  r.PreguntaNombre = W.Str("ReservasOnline\\PreguntaNombre", "");
  r.PreguntaTlf = W.Str("ReservasOnline\\PreguntaTlf", "");
  r.Duracion = W.Str("ReservasOnline\\Duracion", "PT1H30M");
  r.MaxReservasIntervalo = W.Int("ReservasOnline\\MaxReservasIntervalo", 15);
  r.PaxIntervalo = W.Int("ReservasOnline\\PaxIntervalo", 15);
  r.MaxPax = W.Int("ReservasOnline\\MaxPax", 5);
  r.VendedorDefecto = W.Str("ReservasOnline\\VendedorDefecto", "");
  r.EstadoCitaCancelada = W.Str("ReservasOnline\\EstadoCitaCancelada", "");
  r.EstadoCitaConfirmada = W.Str("ReservasOnline\\EstadoCitaConfirmada", "");
  r.EstadoCitaFinalizada = W.Str("ReservasOnline\\EstadoCitaFinalizada", "");
  r.EstadoCitaNoShow = W.Str("ReservasOnline\\EstadoCitaNoShow", "");
  r.EstadoCitaPendiente = W.Str("ReservasOnline\\EstadoCitaPendiente", "");
  r.EstadoCitaListaEspera = W.Str("ReservasOnline\\EstadoCitaListaEspera", "");
  r.GrupoServicios = W.Str("ReservasOnline\\GrupoServicios", "");

  Posarin.IPServidorBD = W.Str("Posarin\\IPServidorBD", S.Str("Posarin\\IPServidorBD", "127.0.0.1"));
  Posarin.PortServidorBD = W.Int("Posarin\\PortServidorBD", S.Int("Posarin\\PortServidorBD", 3050));
  // Trimmed so that a path of blanks is truly empty, since CargosHotel_Activos below takes its
  // default from that.
  Posarin.RutaBD = Trim(W.Str("Posarin\\RutaBD", S.Str("Posarin\\RutaBD", "")));
  Posarin.Mascara_Cargo =
      W.Str("Posarin\\Mascara_Cargo", S.Str("Posarin\\Mascara_Cargo", "Cafetería T <CAJA>/<TICKET>"));
  // Throws when a client code is not a number. The settings after this line, and all those of
  // LeerSistema, are then not read by this load.
  LoadClientesGastoPosarin(wSnap);
  // Without a stored choice the hotel charges are on exactly when a database path is given.
  Posarin.CargosHotel_Activos = W.Bool("Posarin\\CargosHotel_Activos", !Posarin.RutaBD.empty());
  Posarin.CargosHotel_V5 = W.Bool("Posarin\\CargosHotel_V5", false);
  Posarin.CargosHotel_Desglosado = W.Bool("Posarin\\CargosHotel_Desglosado", false);
}

// The system storage comes first here and the working one stands behind it, the reverse of
// LeerTrabajo. It runs after that method, and Load corrects one of its results afterwards.
void TConfigFile::LeerSistema(const ConfigSnapshot& sSnap, const ConfigSnapshot* wSnap) {
  const Fuente S{&sSnap}, W{wSnap};
  const IniFile& ini = *Ini;

  General.IPServidorBD = S.Str("General\\IPServidorBD", "");
  General.RutaBD = S.Str("General\\RutaBD", "");
  // Stored as one comma-separated text and split into a list; the default goes through the same
  // split.
  IB.DefaultTransactionParams = SplitCommaText(S.Str("IB\\DefaultTransactionParams", "read_committed,rec_version,nowait"));
  IB.TPVTransactionParams = SplitCommaText(S.Str("IB\\TPVTransactionParams", "read_committed,wait"));
  General.MostrarEtiquetas = S.Bool("General\\MostrarEtiquetas", false);
  Varios.PunteroRaton = S.Bool("Varios\\PunteroRaton", true);
  General.TodosTicketsAparcados = S.Bool("General\\TodosTicketsAparcados", false);

  // The settings in this block are shared by both tables and are read only when both snapshots are
  // there. Without the working one they keep the values they had, even if the system table holds a
  // row for them.
  if (wSnap) {
    auto& v = Varios;
    v.FormaPagoDefecto = S.Int("Varios\\FormaPagoDefecto", W.Int("Varios\\FormaPagoDefecto", 0));
    v.ActivarOfertas = S.Bool("Varios\\ActivarOfertas", W.Bool("Varios\\ActivarOfertas", false));
    v.CamareroPorDefecto = S.Bool("Varios\\CamareroPorDefecto", W.Bool("Varios\\CamareroPorDefecto", false));
    v.TarifaCliente = S.Bool("Varios\\TarifaCliente", W.Bool("Varios\\TarifaCliente", false));
    v.MaxCantidad = static_cast<float>(S.Float("Varios\\MaxCantidad", W.Float("Varios\\MaxCantidad", 0.0)));
    v.ModoBusquedaArt = S.Int("Varios\\ModoBusquedaArt", W.Int("Varios\\ModoBusquedaArt", 1));
    v.PedirTarifaLibre = S.Bool("Varios\\PedirTarifaLibre", W.Bool("Varios\\PedirTarifaLibre", false));
    v.AvisoStockMin = S.Bool("Varios\\AvisoStockMin", W.Bool("Varios\\AvisoStockMin", false));
    v.PedirCamareroCierreTicket =
        S.Bool("Varios\\PedirCamareroCierreTicket", W.Bool("Varios\\PedirCamareroCierreTicket", true));

    // Entries match kVisorDefecto by position, so a display line added or moved here needs the
    // same change there.
    const std::pair<const char*, std::string*> visor[] = {
        {"VisorLinea1Bienvenida", &Visor.VisorLinea1Bienvenida}, {"VisorLinea2Bienvenida", &Visor.VisorLinea2Bienvenida},
        {"VisorLinea1Venta", &Visor.VisorLinea1Venta},           {"VisorLinea2Venta", &Visor.VisorLinea2Venta},
        {"VisorLinea1Total", &Visor.VisorLinea1Total},           {"VisorLinea2Total", &Visor.VisorLinea2Total},
        {"VisorLinea1Devolucion", &Visor.VisorLinea1Devolucion}, {"VisorLinea2Devolucion", &Visor.VisorLinea2Devolucion}};
    // The parts in angle brackets are placeholders that stay in the text as they are; nothing in
    // this class fills them in.
    static const char* const kVisorDefecto[] = {"",
                                                "",
                                                "<CONCEPTO>",
                                                "<CANTIDAD,\"#####0.##\"> x <PRECIO,\"#####0.00\"> = <SUBTOTAL,\"#####0.00\">",
                                                "TOTAL:",
                                                "<TOTAL,\"#####0.00 Eu\">",
                                                "TOTAL: <TOTAL,\"#####0.00 Eu\">",
                                                "CAMBIO: <CAMBIO,\"#####0.00 Eu\">"};
    // Runs over the size of the first table and uses the same index in the second, which must
    // therefore be at least as long.
    for (size_t i = 0; i < std::size(visor); ++i) {
      const std::string path = Unir("Visor", visor[i].first);
      *visor[i].second = S.Str(path, W.Str(path, kVisorDefecto[i]));
    }

    Balanza.Prefijos = SplitCommaText(S.Str("Balanza\\Prefijos", W.Str("Balanza\\Prefijos", "")));
    // The fallback is read as a full integer and the 16-bit cut is made once, on the value that
    // wins. The three positions that follow work the same way.
    Balanza.PosIniArtEANBal = S.Int16("Balanza\\PosIniArtEANBal", W.Int("Balanza\\PosIniArtEANBal", 0));
    Balanza.PosFinArtEANBal = S.Int16("Balanza\\PosFinArtEANBal", W.Int("Balanza\\PosFinArtEANBal", 0));
    Balanza.PosIniImporteEANBal = S.Int16("Balanza\\PosIniImporteEANBal", W.Int("Balanza\\PosIniImporteEANBal", 0));
    Balanza.PosFinImporteEANBal = S.Int16("Balanza\\PosFinImporteEANBal", W.Int("Balanza\\PosFinImporteEANBal", 0));
    Balanza.RecalcularCantidadEANBal =
        S.Bool("Balanza\\RecalcularCantidadEANBal", W.Bool("Balanza\\RecalcularCantidadEANBal", false));
  }

  auto& v = Varios;
  v.DiasVales = S.Int("Varios\\DiasVales", 90);
  // Only the time of day is kept, so a date stored with the hour has no effect on it.
  v.HoraInicialTS = SoloHora(S.Fecha("Varios\\HoraInicialTS", TDateTime()));
  v.HoraFinalTS = SoloHora(S.Fecha("Varios\\HoraFinalTS", TDateTime()));
  v.TarifasEspeciales = S.Bool("Varios\\TarifasEspeciales", false);
  v.MostrarUltimaVenta = S.Bool("Varios\\MostrarUltimaVenta", true);
  v.AvisarCambioLocalizador = S.Bool("Varios\\AvisarCambioLocalizador", false);
  v.ModoCombinadoRapido = S.Bool("Varios\\ModoCombinadoRapido", false);
  // Not yet the final value: Load sets it back to false when ActivarOfertas is on, which is why
  // that check waits until this method has ended.
  v.AcumulaCantidadesLineaTicket = S.Bool("Varios\\AcumulaCantidadesLineaTicket", false);
  v.SubFamiliaServicios = S.Str("Varios\\SubFamiliaServicios", "");

  auto& a = Agenda;
  a.RangoAgendaMM = S.Int("Agenda\\RangoAgendaMM", 15);
  // The defaults are fractions of a day: 9.0 / 24 is nine in the morning and, on the next line,
  // 20.0 / 24 is eight in the evening.
  a.HoraInicioAgenda = SoloHora(S.Fecha("Agenda\\HoraInicioAgenda", TDateTime(9.0 / 24)));
  a.HoraFinAgenda = SoloHora(S.Fecha("Agenda\\HoraFinAgenda", TDateTime(20.0 / 24)));
  a.AntelacionCumple = S.Int("Agenda\\AntelacionCumple", 0);
  a.AvisoCumple = S.Bool("Agenda\\AvisoCumple", false);
  a.CitasAgendaFontSize = S.Int("Agenda\\CitasAgendaFontSize", 8);
  a.SolaparCitas = S.Bool("Agenda\\SolaparCitas", false);
  a.GoogleCalendarEnabled = S.Bool("Agenda\\GoogleCalendarEnabled", false);
  a.GoogleAuthCode = S.Str("Agenda\\GoogleAuthCode", "");
  a.GoogleTokenRefresh = S.Str("Agenda\\GoogleTokenRefresh", "");

  // These display settings belong to the terminal and come from the ini, yet they are read here,
  // so without a system storage they keep the values they had.
  Visor.UsarVisor = ini.ReadBool("Visor", "UsarVisor", false);
  Visor.VisorColCount = static_cast<int16_t>(ini.ReadInteger("Visor", "VisorColCount", 20));
  Visor.VisorRowCount = static_cast<int16_t>(ini.ReadInteger("Visor", "VisorRowCount", 2));
  Visor.VisorPuerto = ini.ReadString("Visor", "VisorPuerto", "COM1");

  // The scale magnitudes used to live in sections of their own; the first load that finds them
  // there moves them to the list setting. A snapshot without them has nothing to move, and its
  // empty list stands without reading the table again.
  Balanza.Magnitudes = SplitCommaText(S.Str("Balanza\\Magnitudes", ""));
  // Both tests use the snapshot already in memory, so the storage is asked again only when there
  // is something to move. StorageSistema cannot be null when Load makes this call, because the
  // snapshot was opened from it.
  if (Balanza.Magnitudes.empty() && !sSnap.ReadSection("BalanzaEnabledMagnitudes").empty())
    Balanza.Magnitudes = StorageSistema->MigrateMagnitudes();
  General.AlmacenArtDef = S.Str("General\\AlmacenArtDef", "");
  Stock.StockPropDinTPV = S.Int16("Stock\\StockPropDinTPV", 0);
}

// Rebuilds the list from a section whose row names are client codes and whose values are the
// articles to charge. The order of the rows is kept. A bad name stops the work with the earlier
// rows already in the list.
void TConfigFile::LoadClientesGastoPosarin(const ConfigSnapshot& w) {
  // A second load would otherwise append the same clients again.
  ClearClientesGastoPosarin();
  for (const auto& [name, value] : w.ReadSection("Posarin_CliGasto")) {
    // Blanks are removed here because the number rules given to the parser accept none.
    const std::string t = Trim(name);
    // Any 64-bit value is taken and cut to its low 32 bits, as these codes were always read.
    const std::optional<int64_t> code = text::ParseInteger(t, kCodigoPosarin);
    // The message quotes the name as stored, blanks included, so that the row can be found in the
    // table.
    if (!code) throw std::invalid_argument("'" + name + "' is not a valid integer value");
    // The cast does the cut to 32 bits: a name of "4294967303" is stored as client 7.
    ClientesGastoPosarin.push_back({static_cast<int32_t>(*code), value});
  }
}

// The first entry with the code wins, which matters when two names are cut to the same client. A
// client without an entry gets the general article, written with a leading "^" when CargosHotel_V5
// is on.
std::string TConfigFile::GetClienteGastoPosarin(int32_t cliente) const {
  for (const TClienteGastoPosarin& c : ClientesGastoPosarin)
    if (c.Cliente == cliente) return c.ArticuloGasto;
  return Posarin.CargosHotel_V5 ? "^B999999" : "B999999";
}

// Fetches the ticket and invoice printer records once and keeps them for the getters below. A
// change to the codes in Impresoras has no effect on them until Load clears the flag.
void TConfigFile::CargarImpresoras() {
  if (impresorasLeidas_) return;
  // Tested after the flag, so a getter called without a working storage or its records fails with
  // a clear error instead of going through a null pointer.
  if (!StorageTrabajo || !Registros)
    throw std::logic_error("The printer look-ups need the working database and its records");
  // Both records are read in the same transaction, with one query object used for the two
  // look-ups.
  StorageTrabajo->Leer([&](db::Transaction& tr) {
    db::Query q(tr);
    impTickets_ = Registros->LeerImpresora(q, Impresoras.CodigoImpTickets);
    impFacturas_ = Registros->LeerImpresora(q, Impresoras.CodigoImpFacturas);
  });
  // Set only once both reads have succeeded, so a database error is followed by a new attempt at
  // the next call. A code without a record still counts as read and is not looked up again.
  impresorasLeidas_ = true;
}

// Like the getters that follow, it may query the database on its first call and pass on its
// errors. No printer record gives empty text, which is the same answer as a record with an empty
// name.
std::string TConfigFile::GetImpresoraTickets() {
  CargarImpresoras();
  return impTickets_ ? impTickets_->ImpSistema : std::string();
}
std::string TConfigFile::GetFormatoTicket() {
  CargarImpresoras();
  return impTickets_ ? impTickets_->FmtTicket : std::string();
}
std::string TConfigFile::GetFormatoTicketBorrador() {
  CargarImpresoras();
  return impTickets_ ? impTickets_->FmtTicketBorrador : std::string();
}
std::string TConfigFile::GetImpresoraFacturas() {
  CargarImpresoras();
  return impFacturas_ ? impFacturas_->ImpSistema : std::string();
}
// Comes from the invoice printer's record; Impresoras.FormatoFactura is not used as a fallback.
std::string TConfigFile::GetFormatoFactura() {
  CargarImpresoras();
  return impFacturas_ ? impFacturas_->FmtFactura : std::string();
}
// Gives 0 when the ticket printer has no record, not the CopiasTicket of the ini, whose default is
// 1.
int TConfigFile::GetCopiasTicket() {
  CargarImpresoras();
  return impTickets_ ? impTickets_->CopiasTicket : 0;
}

namespace {

// One line of comma-separated fields; a field in double quotes may hold commas and doubled
// quotes.
std::vector<std::string> CamposCsv(const std::string& line) {
  // Walks the line once, with `quoted` telling whether a comma is text or a separator. The line
  // A1,"x, ""y""",S gives the three fields A1, then x, "y" and then S.
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one, or its first half would end the
      // field. The extra step skips the second half.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote opens a quoted part anywhere in the field, not just at its start: ab"c,d" reads as
      // abc,d. One that is not closed runs to the end of the line.
      quoted = true;
    } else if (c == ',') {
      // Trimming applies to the finished field, so blanks at its ends go even when they stood
      // inside the quotes.
      out.push_back(Trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it and is added here. The result therefore has at least one
  // element, even for an empty line, and LoadNuevaComanda relies on that when it looks at the
  // first.
  out.push_back(Trim(field));
  return out;
}

// Changes the letters a to z alone, whatever the locale; the bytes of accented UTF-8 letters pass
// through untouched.
std::string Mayusculas(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Numbers of the CSV files: "," or "." as the point, an exponent allowed.
constexpr text::NumberRules kNumeroCsv{text::Blanks::None, true, true, true, false};

// An empty field is 0, so a row may leave its quantity out. Text that does not parse throws with
// its line number, and LoadNuevaComanda adds the general message.
double NumeroCsv(const std::string& texto, size_t linea) {
  if (texto.empty()) return 0;
  const std::optional<double> v = text::ParseDecimal(texto, kNumeroCsv);
  if (!v)
    throw std::runtime_error("'" + texto + "' is not a valid number (line " + std::to_string(linea) + ")");
  return *v;
}

// Takes Spanish and English words in upper or lower case, and an empty field is false. Any other
// text, such as "X", throws instead of being taken as false.
bool LogicoCsv(const std::string& text, size_t linea) {
  const std::string t = Mayusculas(text);
  if (t.empty() || t == "0" || t == "FALSE" || t == "F" || t == "N" || t == "NO") return false;
  if (t == "1" || t == "-1" || t == "TRUE" || t == "T" || t == "S" || t == "Y" || t == "YES") return true;
  throw std::runtime_error("'" + text + "' is not a valid boolean value (line " + std::to_string(linea) + ")");
}

}  // namespace

// Reads the articles from nucom.dat in the data folder: article, number and yes/no on each line.
// The rows are collected in a local list that replaces the current one only after the whole file
// has been read, so a bad line leaves the earlier list as it was. Without a NuevaComanda object
// there is nothing to fill and the file is not opened.
void TConfigFile::LoadNuevaComanda() {
  if (!NuevaComanda) return;
  try {
    const std::string path = CarpetaDatos + "/nucom.dat";
    // Never through a link, and no more than a list of articles can take.
    const std::optional<std::string> texto = files::ReadInFolder(path, size_t{4} << 20);
    // A missing file is an error here, not an empty list.
    if (!texto) throw std::runtime_error("Cannot open file \"" + path + "\"");
    std::istringstream in(*texto);
    TNuevaComanda filas;
    std::string line;
    size_t numero = 0;
    while (std::getline(in, line)) {
      // Counted before any line is skipped, so blank lines and the header are included and the
      // number in an error matches the line an editor shows.
      ++numero;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A UTF-8 byte order mark can stand only at the start of the file. It has to go before the
      // fields are split, because the header test below would not match with it in front of the
      // name.
      if (numero == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      if (Trim(line).empty()) continue;
      // At least one field comes back, so the header test can look at the first without checking
      // the size.
      std::vector<std::string> campos = CamposCsv(line);
      // A header row names the columns.
      if (numero == 1 && Mayusculas(campos[0]) == "ARTICULO_") continue;
      // Brings every row to three fields: a line with just "A1" gets two empty ones, which read as
      // 0 and false, and fields beyond the third are dropped.
      campos.resize(3);
      // The article code is cut to 14 rather than refused when it is longer, while a bad number or
      // yes/no value ends the load.
      filas.push_back({Utf8Left(campos[0], 14), NumeroCsv(campos[1], numero), LogicoCsv(campos[2], numero)});
    }
    // getline also stops on a read failure, so this check tells that case from the normal end of
    // the text before the list is replaced.
    if (in.bad()) throw std::runtime_error("Cannot read file \"" + path + "\"");
    *NuevaComanda = std::move(filas);
  } catch (const std::exception& e) {
    // Every standard exception from the steps above comes out as a runtime_error with this heading
    // and the original message on the next line.
    throw std::runtime_error(std::string("Error cargando configuración nueva comanda\r\n") + e.what());
  }
}

// Asks the storage for a snapshot at each call instead of keeping a value from Load. Without a
// working storage the answer is the same true that a missing row gives.
bool TConfigFile::GetAgruparVencimientosFP() const {
  if (!StorageTrabajo) return true;
  return StorageTrabajo->Open()->ReadBoolean("General\\AgruparVencimientosFP", true);
}
