// The ticket engine: what a waiter's device does to a table's ticket in one server call (add
// article, combination, breakdown and set-menu lines, print kitchen orders, courses, bills,
// tickets and invoices, park, consolidate and collect, charge a hotel room). Made for one call on
// that call's session container and gone before the reply; it keeps nothing of its own, reads the
// call's options from the HTTP session when it needs them, and works on a ticket the caller owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/excepciones.h"
#include "platform/date_time.h"
#include "service/nota_de_cambio.h"

class TImpresora;
struct DocumentoImpreso;
class TLineaVenta;
class TLocalizador;
class TMenuTPV;
class TMesavantSessionData;
class TTicket;
class TUsuario;
class TValorPropiedad;
// The lines of a sales document in order (as sales/documento_venta.h declares it).
using TListaLineas = std::vector<std::unique_ptr<TLineaVenta>>;
namespace db {
class DataSet;
class Query;
class SqlCommand;
class Statement;
class Transaction;
}  // namespace db
namespace hotel {
struct Gasto;
}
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
  // (EPermisos); the ticket has a table (ELocalizadorException `textoLocalizador`); the quantity
  // is not above "MAX_CANTIDAD" (EMaxCantidadException `textoMaximo` and the limit; a negative
  // quantity never is); a negative quantity needs the calling user's right to cancel lines
  // (EPermisos). When the limit or the quantity does not read as a number, no limit applies and
  // a quantity text beginning with "-" becomes "-1".
  void ComprobarTurnoPermisos(TTicket& ticket, std::string& cantidad, const std::string& textoMaximo,
                              const std::string& textoTurno, const std::string& textoLocalizador);
  // The line quantity of a quantity text: "" 1, "-" -1, a decimal number, else 1.
  static double CantidadDeTexto(const std::string& cantidad);
  // Each returns the index of the line added or changed; a business refusal comes back in
  // `error` (index 0 when no line was made). A line no stock could be allocated to is dropped
  // with `error` empty and the number of lines as index. Any other failure removes the line it appended,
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
  // Reads every line's article again and prices each line that has no price and is not given
  // away as a new line would be (stock taken for articles with dynamic property values, menu
  // supplements, extras, commission); then the line amounts and totals. `flag` is accepted and
  // not used. A line whose breakdowns have no stock left is removed and ECancelado says so;
  // any other failure reaches the caller; either way the lines after it stay as they came.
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
  // While a call holds a ticket's turn, every other call of this service that sends, parks,
  // collects, moves, cancels or merges the same ticket (the same GUID; the same parked ticket when
  // it has none) waits for it, so that what one call checks, stores, prints and marks is never
  // interleaved with another's. Its takers: the sends (EnviarACocina, SincronizarTicketJSON's),
  // AparcarTicket, the collection, and the move, cancel and merge of a parked table
  // (api/metodos_aparcados.cpp, which takes both tables' turns of a merge in one order).
  // The thread that holds a turn may take it again. A call that can run again
  // (behind::CanRunAgain) gives up its place, attachment and all it read, waits for the turn
  // holding nothing, and runs again with the turn kept for it. One that cannot waits for the turn
  // without its database place when it can give it back (TMesavantSessionData::EsperarSinPlaza):
  // its transactions, queries and statements are made again, so references to them taken before
  // the turn are not used after it. Taking it throws std::runtime_error when the turn does not
  // come within the wait for a busy row; a ticket without GUID or parked number has no turn.
  class TurnoTicket {
   public:
    TurnoTicket(TCartovaMethods& motor, const TTicket& ticket);
    // How many calls of this service wait for a ticket's turn now.
    static int Esperando();
    ~TurnoTicket();
    TurnoTicket(const TurnoTicket&) = delete;
    TurnoTicket& operator=(const TurnoTicket&) = delete;

   private:
    std::string clave_;
  };
  void AparcarTicket(TTicket& ticket, std::string& error);
  // False: go on (no other parked ticket holds the GUID, or option 1 or 2 settled it). True:
  // stop, with `error` "GUID Duplicado".
  bool ComprobarDuplicadoTicketGUID(TTicket& ticket, int opcion, std::string& error);
  void enviarMonitoresCocina(TTicket& ticket, bool modo, std::string& error);
  // A kitchen send of the ticket's lines, in its three steps, for a caller that holds the
  // ticket's turn and has settled its GUID (ComprobarDuplicadoTicketGUID):
  // GuardarParaEnviar stores the ticket as the send leaves it before anything is printed: in
  // one transaction the ticket is parked (inserted or updated) when `modo` asks for it, when the
  // kitchen monitors are fed or when it is parked already, its lines taking what the parked copy
  // says went to the kitchen already (TTicket::Aparcar), and then held for the device unless
  // `modo`. A ticket that was never parked, sent without `modo` while the monitors
  // are not fed, stores nothing; a ticket without lines stores nothing (printing refuses it).
  // Then EnviarComanda prints what is still to send, and MarcarEnviado, in one transaction,
  // writes the kitchen-monitor rows, marks the parked lines as sent and holds the parked ticket
  // for the device unless `modo`, as enviarMonitoresCocina does without parking again. A crash
  // or failure between the steps leaves the stored lines unsent, so the next send prints them.
  // Failures come back in `error` (the steps' transactions rolled back, the ticket's parked
  // identity as it was); nothing is raised.
  void GuardarParaEnviar(TTicket& ticket, bool modo, std::string& error);
  // Whether GuardarParaEnviar with `modo` stores `ticket`.
  bool GuardaAlEnviar(const TTicket& ticket, bool modo) const;
  // A send asked for again of a ticket that an earlier send stored and then could not print or
  // answer (the service died between the steps, or the reply was lost): the device's ticket
  // holds no parked number yet, and the one parked ticket with its GUID has the same lines, in the
  // order the device sent them (the same article in the same quantity, added at the same moment
  // where the device's line carries it). The ticket takes that parked
  // ticket's number, so that the send goes on with it: it prints what the stored lines say was
  // not sent yet, and answers as the first send would have. True when it did. For a caller that
  // holds the ticket's turn, before ComprobarDuplicadoTicketGUID. Throws database errors.
  bool RetomarEnvioGuardado(TTicket& ticket);
  // What became of the table of a kitchen send that holds no parked number yet and whose GUID no
  // parked ticket carries: the send again of one whose table another device collected, merged or
  // cancelled since (its reply was lost). Empty when none is known; else the text that says where
  // the table went, for the send to be answered with instead of printing and parking the table
  // again. For a caller that holds the ticket's turn, after RetomarEnvioGuardado answered false.
  // Throws database errors.
  std::string MesaYaCerrada(const TTicket& ticket);
  // The text for a device whose `ticket` names a parked ticket that is no longer parked
  // (ParaderoMesa): merged or cancelled as this service saw it leave, else what the sale's final
  // documents say, read on `sql`. Throws database errors.
  std::string ParaderoAparcado(const TTicket& ticket, db::SqlCommand& sql);
  void MarcarEnviado(TTicket& ticket, bool modo, std::string& error);
  // The kitchen send of `ticket` did not reach the kitchen (`fallido`), or did: remembered by
  // the ticket's GUID for AvisarSinEnviar (TRecuerdoMesas), as long as its parked ticket lives.
  void AnotarEnvio(const TTicket& ticket, bool fallido);
  // The kitchen send of `ticket` is about to store the table (GuardarParaEnviar with `modo`) and
  // print: from then until AnotarEnvio, the send counts as failed
  // (TRecuerdoMesas::EnvioEnCursoPrevio). Noted before the table is stored, and taken back when the
  // table's row by its GUID says the store never committed (service/nota_de_cambio.h); a send that
  // stores nothing leaves the note as written.
  void AnotarEnvioEnCurso(const TTicket& ticket, bool modo);
  // A collection of the sale of GUID `guid` whose table's last kitchen send failed: appends to
  // `aviso` the lines of its stored document (final ticket, or till invoice when `factura`,
  // `numero` of series `serie`) that the kitchen never got (units its sent marks leave unsent, of
  // articles with a kitchen printer), so that the collecting device is told; the same when the
  // collection is asked again, whatever is left on the table by then. Nothing for a table whose
  // sends went through. Throws database errors.
  void AvisarSinEnviar(const std::string& guid, bool factura, int serie, int numero, std::string& aviso);

  // ---- Collection and consolidation ---------------------------------------------------------
  // `peticion` is the request's ticket object (its "hot_*" keys). Returns and sets `resultado`:
  // "0" until the document is stored, then "series/number".
  // A collection is one sale however often it is asked for: when the ticket's GUID names a
  // document of the same lines (by the device's line numbers too) and total already stored by a
  // collection (a retry after a lost reply), that document's "series/number" is the result,
  // nothing is written and `repetido` (when given) is set. Otherwise no line of the sale (its GUID
  // and the line's number) is collected twice, and a copy of a parked ticket is collected only
  // with every line stored on it, none lowered. `otrasPartes`: the ticket is one part of a split
  // bill and these are the lines of the device's copy it leaves at 0 for the other parts; such a
  // part names every stored line, and is collected also when an earlier part of the same sale took
  // its parked ticket off the table. A final ticket consolidated earlier for the table is brought
  // up to date by the first collection, and every later part is a ticket of its own. A failure to
  // print a stored document comes back in `error` with the result kept. `dispositivo`: "id" of the
  // caller's login object; a part of a parked table is answered with an earlier document only
  // when this device collected it as a part (kept in TRecuerdoMesas), and is refused otherwise.
  std::string CobrarTicket(TTicket& ticket, const rapidjson::Value& peticion,
                           std::string& resultado, std::string& error, bool imprimir,
                           bool factura, bool* repetido = nullptr,
                           const TListaLineas* otrasPartes = nullptr, const std::string& dispositivo = {});
  // The device's line numbers of a copy of a ticket: a copy that numbers none of its lines is
  // numbered by their places; in one that numbers some, every line keeps the number the device gave
  // it, and a line without one is new (tickets/lineas_por_numero.h) and stays without until the
  // collection numbers it (NumerarComoLaMesa, NumerarNuevas).
  static void NumerarComoLaCopia(TTicket& ticket);
  // The lines of a copy that names no parked table that carry no number, or one an earlier line of
  // it carries, take numbers after the highest among its lines and `otras` (the lines a part of a
  // split bill leaves to the others), in their order.
  static void NumerarNuevas(TTicket& ticket, const TListaLineas* otras);
  // Lines whose article came without its VAT code take the article's own rate (on `query`).
  static void CompletarIva(TTicket& ticket, db::Query& query);
  // A ticket about to become a final document: it has lines; quantities, prices and amounts are
  // finite and within what a till handles; discounts are 0 to 100. Throws ETicketNoValido.
  static void ComprobarTicketFinal(TTicket& ticket);
  // The codes a final document stores are on file: its warehouse, its seller and each line's,
  // each line's VAT rate (a line without one, code 0, takes none); and its diners are 0 to 9999.
  // Throws ETicketNoValido naming what is missing (on `query`).
  static void ComprobarCodigos(TTicket& ticket, db::Query& query);
  // The payment of a collection (cash, card, account, voucher, less the change) adds up to the
  // total less the bonus, to the cent, with amounts of the sale's sign and change out of cash.
  // Throws ETicketNoValido with the reason.
  static void ComprobarPago(const TTicket& ticket);
  // Takes the ticket's sold units out of its till's warehouse, in the statement's transaction.
  // In two halves for a collection: LeerStock reads everything the moves need (in `transaction`)
  // before the document is numbered, AplicarStock only writes, while the series row is held.
  void ActualizarStock(TTicket& ticket, db::Statement& statement);
  struct MovimientosStock;
  MovimientosStock LeerStock(TTicket& ticket, db::Transaction& transaction);
  void AplicarStock(TTicket& ticket, const MovimientosStock& plan, db::Statement& statement);
  void ConsolidarTicket(TTicket& ticket, std::string& error);
  void ImprimirCuentaOConsolidar(TTicket& ticket, std::string& error);

  // ---- Hotel room charges -------------------------------------------------------------------
  // Exactly one of `linea` and `ticket` is given. True when the expense was written and the
  // reservation's totals updated; the expense as written is added to `asentados` when given.
  bool FCargaGastoCartova(const std::string& habitacion, const std::string& gasto,
                          int detalleHabitacion, int reserva, int serie,
                          const std::string& articuloGasto, TLineaVenta* linea, TTicket* ticket,
                          TDateTime fecha, std::vector<hotel::Gasto>* asentados = nullptr);

 private:
  // One report job (report file, printer, copies, rows and parameters); throws report::ReportError.
  void ImprimirInforme(const report::PrintJob& trabajo);
  // Writes the ticket's print copy for a kitchen-family print in the statement's transaction and
  // commits it: closing time now, a temporary number, the seller reloaded (the shift's opening
  // seller when the ticket has none). Throws when there is no seller or it is not on file.
  void PrepararCopia(TTicket& ticket, db::Query& query, db::Statement& statement);
  // Deletes the print copy's rows in the statement's own transaction and commits; a row another
  // transaction holds is waited for a bounded while when `esperar`, else fails at once. Throws.
  static void BorrarCopia(db::Statement& statement, int numero, int caja, int serie, bool esperar = true);
  // A print's own copy removed as BorrarCopia does; one that cannot be is noted as left behind
  // (TCopiasDejadas) before the failure goes on. Once it is removed, the copies left behind on the
  // call's database are removed too, those still held staying noted.
  void QuitarCopia(db::Statement& statement, int numero, int caja, int serie);
  void QuitarCopiasDejadas(db::Statement& statement) noexcept;
  // Prints a bill, ticket or invoice (`numero`: its temporary, ticket or invoice number) on the
  // till's printer for that kind of document, or its table's room printer; failures come back
  // in `error`.
  void ImprimirDocumento(const DocumentoImpreso& clase, TTicket& ticket, int numero, std::string& error);

  // ---- steps shared by the add-line operations ----
  // The line an add-line operation appended to its ticket, while it is there.
  struct LineaEnCurso;
  // Runs `pasos`, which return the index of the line added or changed. A business refusal comes
  // back in `error` with index 0, the line the steps appended taken out again (ECancelado: no
  // text, and the number of lines as index); any other failure
  // takes it out too, copies the message into `error` and throws std::runtime_error with it.
  int AnadirLinea(TTicket& ticket, std::string& error,
                  const std::function<int(LineaEnCurso&)>& pasos);
  // Sums `incremento` into the first other line `igual` accepts (only the line just before the
  // new one with `soloAnterior`), drops the new line and recomputes the ticket's amounts with
  // `recalculo`. The index of the line that took the quantity; -1 when none did.
  int Acumular(TTicket& ticket, LineaEnCurso& nueva, double incremento,
               const std::string& idTerminal, db::Query& recalculo, bool soloAnterior,
               const std::function<bool(TLineaVenta&)>& igual);
  // The last steps of a line that stays new: its price in the tariff that applies (plus the
  // extras' increments with `conExtras`), the request for a price (and a price of 0) when the
  // tariff gives none and "PEDIR_TARIFA" is on, the seller's commission, the kitchen-order number when it is the
  // ticket's first line, and the ticket's amounts (before the number with `numeroTrasImportes`,
  // as a breakdown line does). The line's index.
  int TerminarLinea(TTicket& ticket, LineaEnCurso& nueva, bool conExtras, bool& pedirPrecio,
                    bool numeroTrasImportes = false);
  // With "GENERAR_NUM_COMANDA" on, the kitchen-order number of a ticket that has none yet, drawn
  // from its series and committed at once; a failure leaves the ticket's number as it was.
  void TomarNumComanda(TTicket& ticket);
  // The ticket's line amounts and totals with the options of the call, offers included.
  void RecalcularImportes(TTicket& ticket, db::Query& query);

  // The seller a kitchen-family print names: the ticket's own, else the one who opened its
  // shift, read again from the database. Throws std::runtime_error "Debe seleccionar un
  // camarero!" when there is none, impresion::EVendedorDesconocido when it is not on file.
  void ComprobarVendedor(TTicket& ticket);
  // The steps of enviarMonitoresCocina, parking first only when `aparcar`.
  void EnviarMonitores(TTicket& ticket, bool modo, bool aparcar, std::string& error);

  // ---- Parking: another parked ticket with the ticket's GUID ---------------------------------
  struct OtroAparcado {
    int numero, serie, caja;
    std::string localizador;
  };
  // The parked tickets that carry the ticket's GUID under another parked key, oldest first;
  // none for an empty GUID. Runs on QueryTPV.
  std::vector<OtroAparcado> OtrosAparcadosConGUID(const TTicket& ticket);
  // Lets the caller act on `otro` (`accion` names what it does, for the log and the refusal)
  // when it is of the ticket's till, series or table or the user holds derechos::kBorrarTickets;
  // logs it under the user. Throws EPermisos otherwise.
  void ComprobarDerechoGUID(const TTicket& ticket, const OtroAparcado& otro, const std::string& accion);

  // ---- Consolidation ------------------------------------------------------------------------
  // With "CAJA_PRINCIPAL" on, the ticket is numbered at the main till: the main till replaces
  // the ticket's when their series differ (and is read again with `recargar`).
  void TomarCajaPrincipal(TTicket& ticket, bool recargar);
  // Draws the ticket's final number from its till's series (SQLTPV, QueryTPV), once. False, with
  // the duplicate-number message in `error` and number 0, when a stored ticket holds it.
  bool NumerarTicket(TTicket& ticket, std::string& error);
  // Stores the final ticket of a consolidation and its number in one transaction (TPV): inserts
  // it under a new number, keeping the parked ticket, or updates the one it was stored as; the
  // parked row records it. `cuentaImpresa` marks the bill printed. Leaves the final number and
  // series on the ticket (0 when the number was refused). A final ticket a collection has paid is
  // never rewritten: `error` says so and nothing is stored. Throws on database errors (the caller
  // rolls back).
  void GuardarConsolidado(TTicket& ticket, std::string& error, bool cuentaImpresa);

  TMesavantSessionData& SessionData;
  TUsuario& Usuario;
};
