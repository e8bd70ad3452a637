// The configuration of one till terminal, read the way the till product keeps it: the terminal's
// ini file, the CONFIG table of its working database and the CONFIG table of the system
// database, each setting from a fixed order of those sources.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/cliente_gasto_posarin.h"
#include "foundation/registros_terminal.h"
#include "platform/date_time.h"

class IniFile;
class TConfigStorage;
class ConfigSnapshot;

// Serial-port settings of a scale or a tag reader.
struct TComSettings {
  int16_t ComNumber = 0;  // n of COMn
  int32_t Baud = 9600;
  int16_t DataBits = 8;
  int16_t StopBits = 1;
  uint8_t Parity = 0;
  std::string SendChar;     // sent to request a reading
  int32_t TriggerChar = 0;  // code of the character that ends a reading
  int32_t TimeOut = 0;
  bool ASCII7 = false;
};

// A font of the till's screens. Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
struct TFuenteConfig {
  std::string Name;
  int32_t Color = 0;
  int32_t Size = 8;
  uint8_t Style = 0;
};

// The system colour value of window text, the till's default font colour.
constexpr int32_t kClWindowText = static_cast<int32_t>(0xFF000008u);

// One row of the new-order article file "nucom.dat".
struct TArticuloNuevaComanda {
  std::string Articulo;  // ARTICULO_, up to 14 characters
  double Factor = 0;
  bool FComensales = false;
};
using TNuevaComanda = std::vector<TArticuloNuevaComanda>;

class TConfigFile {
 public:
  // The computer's name, or nothing when it cannot be had. A name longer than 14 characters
  // counts as none, as it does for the till product.
  using NombreEquipoFn = std::function<std::optional<std::string>()>;

  // Opens the ini file at `iniPath` (a missing file gives the defaults) and loads. The storages
  // are borrowed and may be null. `nombreEquipo` replaces the host-name look-up (tests).
  // Throws what Load throws.
  explicit TConfigFile(const std::string& iniPath, TConfigStorage* sistema = nullptr,
                       TConfigStorage* trabajo = nullptr, NombreEquipoFn nombreEquipo = {});
  ~TConfigFile();
  TConfigFile(const TConfigFile&) = delete;
  TConfigFile& operator=(const TConfigFile&) = delete;

  // Reads every setting: the ini file, then the working storage's settings when it is attached,
  // then the system storage's when it is attached. A database failure (missing CONFIG table,
  // lost connection, failed commit, a hotel-charge customer code that is not a number) is thrown
  // to the caller; settings read before it keep their new values, the rest their old ones.
  void Load();
  void Reload() { Load(); }
  // The working storage and the till's records kept in the same database (both borrowed).
  void SetAppStorage(TConfigStorage* trabajo, const TRegistrosTerminal* registros) {
    StorageTrabajo = trabajo;
    Registros = registros;
  }

  // Reads "nucom.dat" of CarpetaDatos into *NuevaComanda, when that is set. Throws
  // std::runtime_error "Error cargando configuración nueva comanda\r\n<cause>".
  void LoadNuevaComanda();

  // The hotel expense article of a customer: its row of section Posarin_CliGasto, else
  // "B999999" ("^B999999" with Posarin.CargosHotel_V5).
  std::string GetClienteGastoPosarin(int32_t cliente) const;
  void ClearClientesGastoPosarin() { ClientesGastoPosarin.clear(); }

  // Printer look-ups on the working database by Impresoras.CodigoImpTickets (or
  // CodigoImpFacturas for the invoice ones): empty text / 0 copies when the printer is not
  // found. The first look-up after a Load reads both printers at once, in the working storage's
  // reading transaction (TConfigStorage::Leer); the later ones answer from that read until the
  // next Load (every login loads its configuration afresh).
  // REQUIRES: a working storage and the till's records (std::logic_error otherwise); db::Error
  // reaches the caller.
  std::string GetImpresoraTickets();
  std::string GetFormatoTicket();
  std::string GetFormatoTicketBorrador();
  std::string GetImpresoraFacturas();
  std::string GetFormatoFactura();
  int GetCopiasTicket();

  // Whether a direct invoice groups its due dates per payment method: the working database's
  // option "General\AgruparVencimientosFP", read afresh so that a value stored meanwhile counts.
  // True when the option is missing or no working database is attached. Throws db::Error.
  bool GetAgruparVencimientosFP() const;

  // The low byte of a stored style integer as a style set.
  static uint8_t IntToFontStyles(int32_t value);

  // Section + "\" + key: the path of a setting in either storage; empty while no system storage
  // is attached.
  std::string ConcatStoragePath(const std::string& section, const std::string& key) const;
  // The path with the terminal profile's code after its first element when the visual
  // configuration per terminal profile is on ("Botonera\NumColBotonesArticulo" becomes
  // "Botonera\<code>\NumColBotonesArticulo"); a path without a backslash gives the code alone.
  std::string GetPerfilStoragePath(const std::string& path) const;

  // ---- sources ----
  std::unique_ptr<IniFile> Ini;                  // owned; callers may ask it directly
  TConfigStorage* StorageSistema = nullptr;     // borrowed
  TConfigStorage* StorageTrabajo = nullptr;     // borrowed
  // Borrowed: the terminal profile's row and the printers in the working database. Without them
  // the profile's row is not made.
  const TRegistrosTerminal* Registros = nullptr;
  TNuevaComanda* NuevaComanda = nullptr;         // borrowed
  std::string CarpetaDatos;                      // folder of nucom.dat (the data folder)

  // ---- terminal ----
  std::string IdTerminal;
  std::string PerfilTerminal;  // the code of the terminal's profile

  struct SeccionSistema {
    std::string IPServidor = "127.0.0.1";
    int32_t PortServidor = 3050;
    std::string RutaBD;
    int32_t ConexionDefecto = 0;
  } Sistema;

  struct SeccionGeneral {
    // ini
    bool ImpresorasImportadas = false, MantenSearchFirstPage = false, MantenFirstRegBlank = false;
    std::string ReportsPath, CustomReportsPath;
    bool ActivarTodosDesglosesTPV = false;
    std::string FechaInfoAdicional;
    // working database
    bool ConfVisualTerminal = false, AmpliarPanelTicketClick = false;
    bool ImpTicketCobroExpressEfectivo = false, ImpTicketCobroExpressTarjeta = false;
    bool AbrirCajonSoloContado = true;
    int32_t MaxMinTicketAparcado = 0;
    bool MostrarSelecLocalizadorDefecto = false;
    bool EliminarComandaCerrarVenta = false, AparcarAlComandar = false, AparcarAlImprimirCuenta = false,
         AparcarAlCambiarLocalizador = false, ComandarAlCambiarLocalizador = false, ComandarAlCobrar = false,
         ConsolidarTicketAlImprimirCuenta = false, ImprimirBonosCierreTicket = true,
         PedirReferenciaNuevaComanda = false, NuevaComandaArtAutoPedirCom = true, PedirPosComensalAuto = false,
         UpdateTarifaCambioLoc = false;
    bool IvaIncPrecios = true, RecIncPrecios = false, IvaIncPreciosCompras = false, RecIncPreciosCompras = false;
    int16_t NDecimales = 2;
    int32_t LVTicketFontSize = 10;
    bool VentanaVentasAlt = false;
    std::vector<std::string> ColumnasVisiblesLVTicket;
    bool CerrarMenuAlCompletar = false, ForzarOrden = false;
    int16_t MaximoOrden = 3;
    bool PedirPasswordEmpleado = false, PermitirCobroSoloMismoEmpleado = false;
    // system database
    std::string IPServidorBD, RutaBD;
    bool MostrarEtiquetas = false, TodosTicketsAparcados = false;
    std::string AlmacenArtDef;
  } General;

  struct SeccionCaja {
    int32_t Codigo = 1;
    bool CajaPrincipal = false;
    int32_t ClienteContado = 1, ClienteFacturacion = 1;
  } Caja;

  struct SeccionVarios {
    // ini
    bool FacturaDefecto = false, OcultarGruposVacios = false;
    // working database
    int32_t ButtonArtFontSize = 7, NumArtGAMV = 10;
    // system database
    bool PunteroRaton = true;
    int32_t FormaPagoDefecto = 0;
    bool ActivarOfertas = false, CamareroPorDefecto = false, TarifaCliente = false;
    float MaxCantidad = 0.0f;
    int32_t ModoBusquedaArt = 1;
    bool PedirTarifaLibre = false, AvisoStockMin = false, PedirCamareroCierreTicket = true;
    int32_t DiasVales = 90;
    TDateTime HoraInicialTS, HoraFinalTS;  // time of day only
    bool TarifasEspeciales = false, MostrarUltimaVenta = true, AvisarCambioLocalizador = false,
         ModoCombinadoRapido = false, AcumulaCantidadesLineaTicket = false;
    std::string SubFamiliaServicios;
  } Varios;

  TFuenteConfig FuenteLocalizadores{"FrnkGothITC HvIt BT", 0, 8, 1};
  TFuenteConfig FuenteTPV{"MS Sans Serif", kClWindowText, 8, 0};

  struct SeccionBotonera {
    int32_t NumColBotonesArticulo = 8, NumRowBotonesArticulo = 4, NumColBotonesGrupo = 3, NumRowBotonesGrupo = 4;
  } Botonera;

  struct SeccionFInicial {
    int32_t ButtonCtrlTicketWidth = 55, ButtonCtrlTicketHeight = 55, ButtonCtrlTicketFontSize = 7,
            ButtonCtrlSideWidth = 55, ButtonCtrlSideHeight = 55, ButtonCtrlSideFontSize = 7;
  } FInicial;

  struct SeccionLocalizadores {
    int32_t Salon = 1;
    bool RecordarUltimoSalon = false;
    std::string LocalizadorPorDefecto;
    bool PedirComensalesSiCero = false, MostrarTiempoTicketAparcado = true;
  } Localizadores;

  struct SeccionImpresoras {
    std::string AperturaCajon = "27,112,48,25,255", PuertoCajon;
    bool AbrirCajonCierreTicket = true;
    std::string CodigoImpTickets;
    bool PreserveCRRptSettings = false;
    std::string FormatoTicket, FormatoTicketBorrador, FormatoTicketRegalo, FormatoResumenTicket,
        FormatoResumenCierre, FormatoResumenCierreTurno, FormatoVale, FormatoMvtoCaja, FormatoResumenIVA;
    std::string CodigoImpFacturas;
    std::string FormatoFactura, FormatoCecabank, FormatoCita, FormatoResumenCierreCaja;
    int32_t CopiasTicket = 1;
    std::string SecuenciaCortePapel = "29,86,48";
    bool CortarPapelFinTicket = false;
    std::string ParaTickets, ParaFacturas, FormatoComanda, FormatoComandaEnvioOrden, FormatoComandaCambioLoc,
        ParaEtiqClientes, Informes;
  } Impresoras;
  // Every "key=value" line of ini section ImpresorasTickets.
  std::vector<std::string> ImpresorasTickets;

  struct SeccionComanda {
    bool ImprimirCambioLocalizador = true;
    bool GenerarNumComanda = false, ReiniciarApTurno = false;
  } Comanda;

  struct SeccionOperativa {
    std::string UltimoUsuario;
    TDateTime UltimaFecha;
    int16_t UltimoTurno = 1, UltimaCaja = 1;
    uint8_t ModoLVSelecTicketAparcado = 0;
  } Operativa;

  struct SeccionBalanza {
    bool Activada = false;
    std::vector<std::string> Prefijos;
    int16_t PosIniArtEANBal = 0, PosFinArtEANBal = 0, PosIniImporteEANBal = 0, PosFinImporteEANBal = 0;
    bool RecalcularCantidadEANBal = false;
    std::vector<std::string> Magnitudes;
  } Balanza;

  TComSettings BalanzaComSettings;
  TComSettings OrderCardComSettings;

  struct SeccionCajonesPortamonedas {
    int16_t ConceptoEntrada = 0, ConceptoSalida = 0;
    int32_t CajonWarningTime = 10;
  } CajonesPortamonedas;

  struct { bool Activado = false; std::string IP = "127.0.0.1"; int32_t HostPort = 8001, BackOfficePort = 8002; std::string Semilla; } CashKeeper;
  struct { bool Activado = false; } CashKeeper1000;
  struct { bool Activado = false; std::string PathRequest, PathResponse; bool CambioAuto = false; } CashDro;
  struct { bool Activado = false; std::string Path; bool Debug = false, SegundoPlano = true; } SmartTill;
  struct { bool Activado = false; std::string IP = "127.0.0.1", User, Password, Terminal; } CashDroWS;
  struct { bool Activado = false; std::string Path; int32_t Port = 8092; } Cashlogy;
  struct { bool Activado = false; std::string Port = "Type:RS232;Name:COM1;"; int32_t Terminal = 1; } CashGuard;
  struct { bool Activado = false; std::string IP = "127.0.0.1", User, Password; int32_t Port = 44333; } ATCashOne;
  struct {
    bool Activado = false;
    std::string IP = "127.0.0.1", Port = "80", EndPoint = "/axis2/services/BrueBoxService";
    bool Log = false;
    std::string IPEventos = "127.0.0.1", PortEventos = "55569", Fianza = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
  } CashInfinity;

  struct {
    bool Active = false;
    int16_t IntervalLock = 10, Trigger = 13, TagIDLength = 14;
    std::string TagIDPrefix = "00";
    int32_t ReaderSpeed = 100;
  } SecureMode;

  struct {
    bool Enabled = false;
    std::string ReadTagPrefix = "EVT_OC_READ_";
    int16_t TagPosStart = 13, TagPosEnd = 23;
    bool TagHex = true;
  } OrderCard;

  struct { bool Enabled = true; int32_t Segundos = 10; } OcultarUltimaVenta;

  struct {
    bool Activado = false, ImprimirVenta = true;
    std::string NumComercio, NumTerminal = "01", Puerto = "1", IdAutVenta = "AUT", TimeoutConex = "30",
        TimeoutUser = "60";
    std::string IPTransFinanPal, PortTransFinanPal, NRITransFinanPal, IPTransFinanAlt, PortTransFinanAlt,
        NRITransFinanAlt, IPGesPinOnlinePal, PortGesPinOnlinePal, NRIGesPinOnlinePal, IPGesPinOnlineAlt,
        PortGesPinOnlineAlt, NRIGesPinOnlineAlt, IPGesParamPal, PortGesParamPal, IPGesParamAlt, PortGesParamAlt,
        IPGesSoftPal, PortGesSoftPal, IPGesSoftAlt, PortGesSoftAlt;
  } CecaBank;

  struct {
    bool Activado = false, ImprimirCopiaVenta = true;
    std::string Comercio, Terminal = "1", ClaveFirma, Puerto, Version;
  } TPVPCRedsys;

  struct {
    bool EnvioAutFelicitaciones = false, EnvioAutRecCitas = false;
    int32_t AntelacionEnvioRecCitas = 0;
    bool EnvioSms = false;
    std::string ApiKeySms, NombreSms;
    int32_t MaxLenSms = 160;
  } Mailing;

  struct {
    int32_t ModoAgenda = 0;
    int32_t RangoAgendaMM = 15;
    TDateTime HoraInicioAgenda{9.0 / 24}, HoraFinAgenda{20.0 / 24};  // time of day only
    int32_t AntelacionCumple = 0;
    bool AvisoCumple = false;
    int32_t CitasAgendaFontSize = 8;
    bool SolaparCitas = false, GoogleCalendarEnabled = false;
    std::string GoogleAuthCode, GoogleTokenRefresh;
  } Agenda;

  struct {
    bool Activado = false;
    std::string Authorization, Authentication, SellingPointId, ChannelToken, VendedorDefecto, ArticuloDefecto,
        ArticuloEnvio;
    bool CrearClienteAuto = false;
    int32_t CantidadActualizar = 1;
    std::string TarifaDefecto = "0";
    bool ActualizarArticulosCarta = false, UsarExtras = true, ActualizarExtras = false;
  } Sinqro;

  struct {
    bool UsarVisor = false;
    int16_t VisorColCount = 20, VisorRowCount = 2;
    std::string VisorPuerto = "COM1";
    std::string VisorLinea1Bienvenida, VisorLinea2Bienvenida, VisorLinea1Venta = "<CONCEPTO>",
        VisorLinea2Venta = "<CANTIDAD,\"#####0.##\"> x <PRECIO,\"#####0.00\"> = <SUBTOTAL,\"#####0.00\">",
        VisorLinea1Total = "TOTAL:", VisorLinea2Total = "<TOTAL,\"#####0.00 Eu\">",
        VisorLinea1Devolucion = "TOTAL: <TOTAL,\"#####0.00 Eu\">",
        VisorLinea2Devolucion = "CAMBIO: <CAMBIO,\"#####0.00 Eu\">";
  } Visor;

  struct { bool UsarIdPIN = false; } Seguridad;
  struct { int32_t IVAAltaArticulo = 21; } Ventas, Compras;
  struct { bool Enabled = false; int32_t Serie = 0; std::string GUIDDelegacion, Usuario, Password; } IVAFree;

  struct {
    std::string SMTPRemitente, SMTPDireccion, SMTPUsuario, SMTPHost;
    int32_t SMTPPort = 587;
    std::string SMTPPassword;  // kept decoded
    bool SMTPAuth = false, SMTPTLS = false;
    int32_t SMTPVERSIONSSL = 3;
    std::string EmailNotificaciones;
    bool EnviarCierreTurno = false, EnviarCierreCaja = false, ImprimirCierreTurno = false, ImprimirCierreCaja = false;
    std::string FormatoTicket, FormatoFactura;
  } EMAIL;
  struct { std::string SMTPContentType; } VRAX;

  struct {
    int32_t Delegacion = -1, Serie = -1, SerieAlm = -1, TotalDelegaciones = -1;
    std::string SeriesDelegaciones, SeriesDelegacionesAlm;
    int32_t NClienteInicial = 1, NClienteFinal = 99999999;
  } Mirrovane;

  struct { std::string ServerName = "pool.ntp.org"; int32_t ServerPort = 123; bool CheckOnTurno = true; } DateTime;
  struct { std::string FileName; bool Enabled = false; } AvisoCodigoNoExiste;

  struct {
    bool Activado = false;
    std::string TipoCertificado = "PEM (Cert + Key)", CertFile, KeyFile;
    std::string CertPass;  // kept decoded
    std::string AlmacenXML, Provincia, Epigrafe;
    bool EnvioAuto = false, Test = false;
    std::string RegimenIva = "01 Operación de régimen general.";
  } TicketBai;

  struct { bool Enabled = true; std::vector<std::string> LogOper, LogObj; } Log;

  struct {
    int32_t LongCtaCon = 10;
    std::string CtaVentasArt = "7000000000", CtaComprasArt = "6000000000", CtaRedondeoVentas = "7000000000",
                CtaRedondeoCompras = "6000000000";
  } A3;

  struct { bool ConsolidarSaldoFideCentral = false, PedirFidelizacionCierreTicket = false; } Fidelizacion;

  struct {
    bool Activado = false;
    std::string ApiKey, UserId, CalendarId;
    TDateTime HoraInicio{9.0 / 24}, HoraFinal{9.0 / 24};
    std::string Rango = "PT30M", PreguntaNombre, PreguntaTlf, Duracion = "PT1H30M";
    int32_t MaxReservasIntervalo = 15, PaxIntervalo = 15, MaxPax = 5;
    std::string VendedorDefecto, EstadoCitaCancelada, EstadoCitaConfirmada, EstadoCitaFinalizada, EstadoCitaNoShow,
        EstadoCitaPendiente, EstadoCitaListaEspera, GrupoServicios;
  } ReservasOnline;

  struct {
    std::string IPServidorBD = "127.0.0.1";
    int32_t PortServidorBD = 3050;
    std::string RutaBD;
    std::string Mascara_Cargo = "Cafetería T <CAJA>/<TICKET>";
    bool CargosHotel_Activos = false, CargosHotel_V5 = false, CargosHotel_Desglosado = false;
  } Posarin;

  struct {
    std::vector<std::string> DefaultTransactionParams{"read_committed", "rec_version", "nowait"};
    std::vector<std::string> TPVTransactionParams{"read_committed", "wait"};
  } IB;

  struct { int16_t StockPropDinTPV = 0; } Stock;

  std::vector<TClienteGastoPosarin> ClientesGastoPosarin;

 private:
  void LeerIni();
  void LeerTrabajo(const ConfigSnapshot& w, const ConfigSnapshot* s);
  void LeerSistema(const ConfigSnapshot& s, const ConfigSnapshot* w);
  void LoadClientesGastoPosarin(const ConfigSnapshot& w);
  // Reads the ticket and invoice printers once per Load.
  void CargarImpresoras();

  std::string iniPath_;
  NombreEquipoFn nombreEquipo_;
  std::optional<TRegistrosTerminal::Impresora> impTickets_, impFacturas_;  // none when not found
  bool impresorasLeidas_ = false;
};
