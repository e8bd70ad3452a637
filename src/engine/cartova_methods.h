// The ticket engine: what a waiter's device does to a table's ticket in one server call (add
// article, combination, breakdown and set-menu lines, print kitchen orders, courses, bills,
// tickets and invoices, park, consolidate and collect, charge a hotel room). Made for one call on
// that call's session container and gone before the reply; it keeps nothing of its own, reads the
// call's options from the HTTP session when it needs them, and works on a ticket the caller owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "foundation/excepciones.h"
#include "platform/date_time.h"

class TImpresora;
class TLineaVenta;
class TLocalizador;
class TMenuTPV;
class TMesavantSessionData;
class TTicket;
class TUsuario;
class TValorPropiedad;
namespace db {
class DataSet;
class Query;
class Statement;
}  // namespace db
namespace report {
struct PrintJob;
}

class TCartovaMethods {
 public:
  // Borrows the container's user and database objects and sets the process-wide number format
  // ("." for decimals, " " between thousands).
  explicit TCartovaMethods(TMesavantSessionData& sessionData);
  TCartovaMethods(const TCartovaMethods&) = delete;
  TCartovaMethods& operator=(const TCartovaMethods&) = delete;

  // ---- Options and totals -------------------------------------------------------------------
  // The option's text in the calling HTTP session; empty when the key is absent (or there is
  // no HTTP session).
  std::string GetOpcion(const std::string& clave) const;
  // A switch is on only when its text is exactly "S".
  bool OpcionActiva(const std::string& clave) const;
  // A numeric option read as a decimal or an integer number ("." for decimals, blanks around
  // allowed); throws std::invalid_argument when its text is not one (the empty text included).
  double OpcionDecimal(const std::string& clave) const;
  int OpcionEntera(const std::string& clave) const;
  // Recomputes VAT, surcharge and base of every line and the ticket's totals with the engine's
  // own rules (prices with or without VAT and surcharge, exempt customer, customer discount).
  void CalcularTotales(TTicket& ticket);

  // ---- Adding lines -------------------------------------------------------------------------
  // What every add-line operation checks first, in this order: the shift is not closed
  // (ETurnoAbierto `textoTurno`); the calling user may change a ticket whose bill was printed
  // (EPermisos); the ticket has a table (ELocalizadorException `textoLocalizador`); the quantity,
  // taken as its absolute value, is within "MAX_CANTIDAD" (EMaxCantidadException `textoMaximo`
  // and the limit); a negative quantity needs the calling user's right to cancel lines
  // (EPermisos). When the limit or the quantity does not read as a number, no limit applies and
  // a quantity text beginning with "-" becomes "-1".
  void ComprobarTurnoPermisos(TTicket& ticket, std::string& cantidad, const std::string& textoMaximo,
                              const std::string& textoTurno, const std::string& textoLocalizador);
  // The line quantity of a quantity text: "" 1, "-" -1, a decimal number, else 1.
  static double CantidadDeTexto(const std::string& cantidad);
  // Each returns the index of the line added or changed; a business refusal comes back in
  // `error` (index 0 when no line was made). Any other failure removes the line it appended,
  // copies the message into `error` and throws std::runtime_error with it. `pedirPrecio` is set
  // when the device must ask for the line's price.
  int AddLineaTicket(TTicket& ticket, const std::string& articulo, const std::string& cantidad,
                     const rapidjson::Value* extras, std::string& error, bool& pedirPrecio,
                     const std::string& idTerminal);
  int AddLineaTicketCombinado(TTicket& ticket, const std::string& articuloBase,
                              const std::string& articuloSegundo, const std::string& cantidad,
                              std::string& error, bool& pedirPrecio, const std::string& idTerminal,
                              const TValorPropiedad& valor);
  int AddLineaTicketDesglose(TTicket& ticket, const std::string& articulo,
                             const std::string& descripcionValor, const std::string& valor,
                             const std::string& cantidad, const rapidjson::Value* extras,
                             std::string& error, bool& pedirPrecio, const std::string& idTerminal);
  int AddLineaMenu(TTicket& ticket, TMenuTPV& menu, const std::string& cantidad, std::string& error,
                   bool& pedirPrecio, bool impreso, const std::string& idTerminal);

  // ---- Tariffs, recalculation, stock warning ------------------------------------------------
  // A time option ("HORA_INICIAL_TS"): hh:nn[:ss] alone, or a date with or without its time;
  // throws std::invalid_argument naming the text when it is neither.
  TDateTime OpcionHora(const std::string& clave) const;
  // The line's price in the tariff that applies now (locator or customer tariff, special
  // columns inside the daily window); sets the line's CODTARIFA.
  double GetTarifaEspecial(TTicket& ticket, TLineaVenta& linea);
  // Prices every line again as GetTarifaEspecial says. `flag` is accepted and not used.
  void RecalcularTicket(TTicket& ticket, bool flag);
  // Appends to `aviso` a warning per article of line `indice` whose stock fell below its
  // minimum; true when one was appended.
  bool ComprobarStockMinimo(TTicket& ticket, int indice, std::string& aviso);

  // ---- Printing -----------------------------------------------------------------------------
  // Whether a report file name ends in "RPT" (ASCII case-blind).
  static bool EsFormatoRPT(const std::string& fichero);
  // Logs the text of a report-engine error number.
  void RegistrarErrorInforme(int32_t numero);
  void EnviarComanda(TTicket& ticket, std::string& error);
  void GenerarNumComanda(TTicket& ticket, std::string& error);
  bool EliminarTicketTemp(int numero, int caja, db::Statement& statement, int serie);
  void EnviarOrden(TTicket& ticket, const std::string& orden, std::string& error);
  void CambioLocalizador(TTicket& ticket, const TLocalizador& nuevo, std::string& error);
  void ImprimeCuenta(TTicket& ticket, std::string& error);
  void ImprimeTicket(TTicket& ticket, std::string& error);
  void ImprimeFactura(int numeroFactura, TTicket& ticket, std::string& error);
  // The printer of kind "T" (tickets) or "F" (invoices) tied to the locator's room; null when
  // none is.
  std::unique_ptr<TImpresora> GetImpresoraLocalizador(const std::string& localizador,
                                                      const std::string& tipo);
  void PruebaImpresion();

  // ---- Parking and kitchen monitors ---------------------------------------------------------
  void AparcarTicket(TTicket& ticket, std::string& error);
  // False: go on (no other parked ticket holds the GUID, or option 1 or 2 settled it). True:
  // stop, with `error` "GUID Duplicado".
  bool ComprobarDuplicadoTicketGUID(TTicket& ticket, int opcion, std::string& error);
  void enviarMonitoresCocina(TTicket& ticket, bool modo, std::string& error);

  // ---- Collection and consolidation ---------------------------------------------------------
  // `peticion` is the request's ticket object (its "hot_*" keys). Returns and sets `resultado`:
  // "0" until the document is stored, then "series/number".
  std::string CobrarTicket(TTicket& ticket, const rapidjson::Value& peticion,
                           std::string& resultado, std::string& error, bool imprimir,
                           bool factura);
  void ActualizarStock(TTicket& ticket, db::Statement& statement);
  void ConsolidarTicket(TTicket& ticket, std::string& error);
  void ImprimirCuentaOConsolidar(TTicket& ticket, std::string& error);

  // ---- Hotel room charges -------------------------------------------------------------------
  // Exactly one of `linea` and `ticket` is given. True when the expense was written and the
  // reservation's totals updated.
  bool FCargaGastoCartova(const std::string& habitacion, const std::string& gasto,
                          int detalleHabitacion, int reserva, int serie,
                          const std::string& articuloGasto, TLineaVenta* linea, TTicket* ticket,
                          TDateTime fecha);

 private:
  // One report job (report file, printer, copies, rows and parameters); throws report::ReportError.
  void ImprimirInforme(const report::PrintJob& trabajo);

  TMesavantSessionData& SessionData;
  TUsuario& Usuario;
};
