// What a device does to a table's open ticket as a whole: move it to another table, cancel it
// with its kitchen orders, or merge it into another table's ticket together with the kitchen
// orders already sent for it. Another waiter's table needs the right to delete tickets for each
// of these, and a table another device holds open is left as it is.
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/marco_llamada.h"
#include "api/trabajo_ticket.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rows.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "sales/linea_venta.h"
#include "service/bloqueos_aparcados.h"
#include "service/mesas_cerradas.h"
#include "service/mesavant_session_data.h"
#include "service/paradero_aparcado.h"
#include "service/recuerdo_mesas.h"
#include "tickets/guarda_aparcado.h"
#include "tickets/mesa_en_cocina.h"
#include "tickets/ticket.h"
#include "tickets/vendido.h"
#include "tills/caja.h"
#include "tills/localizador.h"
#include "tills/permiso.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

void Confirmar(TMesavantSessionData& sesion) { sesion.Transaction().Commit(); }

// The final ticket the parked ticket `t` (as stored) was consolidated into, while no collection
// has paid it: it holds the table's lines under a number of its series, and is the table's sale
// once the table is collected. False when there is none.
bool CuentaConsolidadaPendiente(TMesavantSessionData& sesion, const TTicket& t) {
  return t.TicketDef > 0 &&
         TTicket::EstadoTicketFinal(sesion.Query(), t.TicketDef, t.SerieDef) == TTicket::EstadoFinal::SinCobrar;
}

std::string TextoCuentaConsolidada(const TTicket& t) {
  return "la cuenta de la mesa " + t.Localizador.LOCALIZADOR_ + " está consolidada en el ticket " +
         std::to_string(t.SerieDef) + "/" + std::to_string(t.TicketDef);
}

// What became of a parked ticket named by the document's number and series that is no longer
// parked, as far as this service saw it leave.
std::optional<TMesasCerradas::Salida> SalidaDeMesa(TMesavantSessionData& sesion, const TTicket& t) {
  return TMesasCerradas(sesion.Recuerdo()).PorNumero(sesion.DatabaseName(), t.Numero, t.Caja().Serie.SERIE_);
}

// The door's answer for parked ticket `numero`/`serie` (GUID `guid`) that is no longer parked:
// where it went when anything is known of it (ParaderoConocido), else the door's own text.
std::string NoEsta(TMesavantSessionData& sesion, int numero, int serie, const std::string& guid, const char* propio) {
  const std::string donde =
      ParaderoConocido(sesion.Recuerdo(), sesion.Query(), sesion.DatabaseName(), numero, serie, guid);
  return donde.empty() ? propio : donde;
}

constexpr const char* kMoverNoEsta = "El ticket aparcado no se encuentra. No se puede realizar el cambio de localizador.";

// The turns (TCartovaMethods::TurnoTicket) of the stored tables `mesas`, held while it lives. A
// send stores a table, prints what is new and marks it sent in three steps, each its own
// transaction, with the table's turn held throughout: a move, cancel or merge written between two
// of them would have its lines rewritten or gone under the send, which then marks as sent lines it
// never printed, or fails after the kitchen had the dishes. Taken in one order of the tables, so
// that two calls taking the same two wait for each other instead of each holding one.
// REQUIRES: nothing of the call is committed; references to its transactions, queries and
// statements taken before are not used after.
class TurnosDeMesas {
 public:
  TurnosDeMesas(TCartovaMethods& motor, std::vector<const TTicket*> mesas) {
    std::sort(mesas.begin(), mesas.end(), [](const TTicket* x, const TTicket* y) {
      return std::tie(x->GUID, x->SerieAparcado, x->NumeroAparcado) <
             std::tie(y->GUID, y->SerieAparcado, y->NumeroAparcado);
    });
    for (const TTicket* t : mesas) turnos_.push_back(std::make_unique<TCartovaMethods::TurnoTicket>(motor, *t));
  }

 private:
  std::vector<std::unique_ptr<TCartovaMethods::TurnoTicket>> turnos_;
};

// The stored ticket goes to table `mesa` as it stands: its row takes the new table's code and
// kind; its lines, seller and diners stay as they are. Throws when the row is gone.
void Mover(db::Statement& sql, db::Query& query, const TTicket& guardado, const TLocalizador& mesa) {
  TGuardaAparcado::ComprobarEscritura(sql, guardado.NumeroAparcado, guardado.SerieAparcado);
  sql.Close();
  sql.SetSql(
      "UPDATE TICKET_APARCADO SET LOCALIZADOR = :LOCALIZADOR, TIPOLOCALIZADOR = :TIPOLOCALIZADOR "
      "WHERE TICKET_ = :TICKET_ AND SERIE_ = :SERIE_");
  sql.ParamByName("LOCALIZADOR").SetString(mesa.LOCALIZADOR_);
  sql.ParamByName("TIPOLOCALIZADOR").SetString(mesa.TIPO);
  sql.ParamByName("TICKET_").SetInteger(guardado.NumeroAparcado);
  sql.ParamByName("SERIE_").SetInteger(guardado.SerieAparcado);
  if (db::ExecuteAndClose(sql) == 0) throw std::runtime_error(kMoverNoEsta);
  // The device is handed the table as it now stands.
  TGuardaAparcado::AnotarVisto(guardado.NumeroAparcado, guardado.SerieAparcado, query);
}

// The waiter's own table (or one her device holds) moves as her device has it: the device's copy
// is the parked ticket from now on, at its new table, with the lines added on the device and not
// parked yet. The copy meets the rules every write of a copy meets (ComprobarReemplazo): from a
// device that has not seen the table as it stands it is refused, from one that has it is the
// waiter's word (rights, the kitchen's marks and what the parts paid still hold), and from one the
// service has no note for it may only add lines to what is stored.
void MoverCopia(TrabajoTicket& tt, TTicket& copia) {
  db::Statement& sql = tt.sesion.SQL();
  db::Query& query = tt.sesion.Query();
  TGuardaAparcado::ComprobarEscritura(sql, copia.NumeroAparcado, copia.SerieAparcado);
  TTicket guardado;
  guardado.Numero = copia.NumeroAparcado;
  guardado.Caja().Serie.SERIE_ = copia.SerieAparcado;
  if (guardado.SelectAparcado(query) == 0)
    throw std::runtime_error(NoEsta(tt.sesion, copia.NumeroAparcado, copia.SerieAparcado, copia.GUID, kMoverNoEsta));
  copia.ComprobarLimites();
  TGuardaAparcado::ComprobarAparcar(copia, query);
  TGuardaAparcado::ComprobarReemplazo(guardado, copia, query, LugarDeCopia::Nuevo);
  if (copia.CajaAparcado <= 0) copia.SetCajaAparcado(guardado.CajaAparcado);
  copia.UpdateAparcado(sql);
  TGuardaAparcado::AnotarVisto(copia.NumeroAparcado, copia.SerieAparcado, query);
  // The device goes on holding the table it held.
  if (guardado.GetValidadoAparcado() && tt.sesion.Guarda().Propio(guardado.NumeroAparcado, guardado.SerieAparcado))
    copia.ValidarAparcado(sql, true);
}

// The table the kitchen was last told a stored ticket sits at, read once before its move is
// committed (the table's turn is held until the slip has printed, so it still holds then).
struct CocinaDeLaMesa {
  TMesaEnCocina::Mesa mesa;
  bool enRecuerdo = false;  // kept in the service's store: no kitchen order's header keeps it
};

// Before a move of stored ticket `guardado` to `nueva` is committed: the table the kitchen has is
// the one its kitchen order's header names (the kitchen monitors' send writes one); without a
// header, the one noted before a move whose slip is still to print; else where the ticket is
// stored, which is then noted when the move goes elsewhere, so that a slip that fails, or a service
// cut off before it prints, leaves the repeat of the move knowing which table the kitchen was
// told. Throws ENotaNoAnotada when the note cannot be stored: the move is then not made.
CocinaDeLaMesa AntesDeMover(TrabajoTicket& tt, const TTicket& guardado, const TLocalizador& nueva) {
  const int numero = guardado.NumeroAparcado, serie = guardado.SerieAparcado;
  CocinaDeLaMesa cocina;
  if (auto cabecera = TMesaEnCocina::Leer(tt.sesion.Query(), numero, serie)) {
    cocina.mesa = std::move(*cabecera);
    return cocina;
  }
  TRecuerdoMesas& recuerdo = tt.sesion.Recuerdo();
  const TMesaAparcada mesa{tt.sesion.DatabaseName(), numero, serie};
  if (auto nota = recuerdo.Cocina(mesa)) {
    cocina.mesa = {std::move(nota->localizador), std::move(nota->tipo)};
    cocina.enRecuerdo = true;
    return cocina;
  }
  cocina.mesa = {guardado.Localizador.LOCALIZADOR_, guardado.Localizador.TIPO};
  if (cocina.mesa.localizador == nueva.LOCALIZADOR_) return cocina;
  // Taken back when the ticket's header says the move never committed.
  db::Transaction& tr = tt.sesion.Transaction();
  recuerdo
      .CocinaPrevia(mesa, {cocina.mesa.localizador, cocina.mesa.tipo},
                    TTestigo::MesaEscrita(tr, mesa.bd, numero, serie))
      .Seguir(tr);
  cocina.enRecuerdo = true;
  return cocina;
}

// Prints the table-change slip of the stored ticket `guardado`, moved to `nueva`, when the kitchen
// was last told another table (`cocina`, read by AntesDeMover), and notes the new table as told
// once no slip failed. A failed slip leaves its text in `error` and the kitchen's table as it was,
// for a repeat to print.
void AvisarCocina(TrabajoTicket& tt, TTicket& guardado, const CocinaDeLaMesa& cocina, const TLocalizador& nueva,
                  std::string& error) {
  const int numero = guardado.NumeroAparcado, serie = guardado.SerieAparcado;
  guardado.Localizador.LOCALIZADOR_ = cocina.mesa.localizador;
  guardado.Localizador.TIPO = cocina.mesa.tipo;
  if (guardado.Localizador.LOCALIZADOR_ != nueva.LOCALIZADOR_) {
    tt.motor.CambioLocalizador(guardado, nueva, error);
    if (!error.empty()) return;
    tt.sesion.Transaction().EnsureStarted();
    TMesaEnCocina::Avisada(tt.sesion.SQL(), numero, serie, {nueva.LOCALIZADOR_, nueva.TIPO});
    Confirmar(tt.sesion);
  }
  if (!cocina.enRecuerdo) return;
  try {
    tt.sesion.Recuerdo().CocinaAvisada({tt.sesion.DatabaseName(), numero, serie});
  } catch (const ENotaNoAnotada&) {
    // The store reported it; the note left makes a repeat of this move print the slip again.
  }
}

// The device's ticket names the stored ticket by the parked number and series it holds ("w",
// "x") and carries the new table. Another waiter's table (moved with the right to delete tickets)
// moves as it is stored, with its own lines and seller: the device's copy could lack lines or name
// another seller, and would leave a ticket nobody can take back or cancel; the reply is then the
// stored ticket at its new table. The waiter's own table moves as her device has it (MoverCopia),
// and the reply is the device's ticket; a device that sends no lines moves it as stored.
void CambiarLocalizadorTicketAparcado(Llamada& ll) {
  TrabajoTicket tt(ll);
  TTicket ticket;
  try {
    tt.Leer(ll.call.Json("JSONTicketMesavant"), ticket);
  } catch (const std::exception& e) {
    ll.error = ll.TextoParaDispositivo(e);
    ResponderSinTicket(ll);
    return;
  }
  try {
    TTicket guardado;
    guardado.Numero = ticket.NumeroAparcado;
    guardado.Caja().Serie.SERIE_ = ticket.SerieAparcado;
    // The table is read again once its turn is held: a send, or the same move asked again while
    // the first still ran, may have stored it meanwhile.
    std::optional<TurnosDeMesas> turno;
    if (guardado.SelectAparcado(tt.sesion.Query()) > 0) turno.emplace(tt.motor, std::vector{&std::as_const(guardado)});
    if (guardado.SelectAparcado(tt.sesion.Query()) > 0) {
      const bool propia = MesaPropia(tt.sesion, guardado);
      // A device that sends no lines asks only for the table: the ticket moves as it is stored.
      const bool comoLaCopia = propia && ticket.GetNumLineas() > 0;
      if (!propia)
        ComprobarMesaAjena(tt.sesion, guardado, derechos::kBorrarTickets,
                           "No tiene permisos para cambiar de mesa el ticket de otro camarero.");
      // Nothing is printed for a table another device holds.
      if (guardado.GetValidadoAparcado() && tt.sesion.Guarda().DeOtro(guardado.Numero, guardado.Caja().Serie.SERIE_))
        throw ETicketBloqueado();
      // The kitchen is told of the move when the table it was last told differs from where the
      // device asks: a move asked again after its reply was lost prints nothing more, and one
      // asked again after its slip failed prints the slip the kitchen never got, from the table
      // the kitchen has. The slip is printed once the move is committed (its print copy is
      // committed on the same transaction), so that a move refused (a stale copy, a right, the
      // table taken meanwhile) prints nothing.
      tt.sesion.Transaction().EnsureStarted();
      CocinaDeLaMesa cocina = AntesDeMover(tt, guardado, ticket.Localizador);
      if (comoLaCopia) {
        MoverCopia(tt, ticket);
        Confirmar(tt.sesion);
        AvisarCocina(tt, guardado, cocina, ticket.Localizador, ll.error);
        tt.Responder(ticket);
      } else {
        Mover(tt.sesion.SQL(), tt.sesion.Query(), guardado, ticket.Localizador);
        Confirmar(tt.sesion);
        AvisarCocina(tt, guardado, cocina, ticket.Localizador, ll.error);
        TTicket movido;
        movido.Numero = guardado.NumeroAparcado;
        movido.Caja().Serie.SERIE_ = guardado.SerieAparcado;
        movido.SelectAparcado(tt.sesion.Query());
        tt.CalcularImportes(movido, tt.sesion.Query());
        tt.Responder(movido);
      }
      tt.RegistrarOperacion("UPD", "Cambiar localizador ticket: " + ticket.Localizador.LOCALIZADOR_ + " - " +
                                       ticket.Localizador.GetNombre());
      ll.Log(kLogRecoveredSession, "Modificado localizador de ticket aparcado");
    } else {
      ll.error = NoEsta(tt.sesion, ticket.NumeroAparcado, ticket.SerieAparcado, ticket.GUID, kMoverNoEsta);
      ll.Log(kLogRecoveredSession, ll.error);
      tt.Responder(ticket);
    }
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogDetail, "Error cambiando localizador a ticket aparcado: ");
    Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
    try {
      tt.Responder(ticket);
    } catch (const std::exception&) {
      ResponderSinTicket(ll);
    }
  }
}

// The parked ticket named by the document's number and series ("a", "c") goes with its lines and
// its kitchen orders.
void AnularTicketAparcado(Llamada& ll) {
  TrabajoTicket tt(ll);
  TTicket ticket;
  try {
    tt.Leer(ll.call.Json("JSONTicketAnular"), ticket);
  } catch (const std::exception& e) {
    ll.error = ll.TextoParaDispositivo(e);
    return;
  }
  try {
    const int numero = ticket.Numero, serie = ticket.Caja().Serie.SERIE_;
    const std::string guid = ticket.GUID;  // as the device names it, whatever a failed read leaves
    std::optional<TurnosDeMesas> turno;
    if (ticket.SelectAparcado(tt.sesion.Query()) > 0) turno.emplace(tt.motor, std::vector{&std::as_const(ticket)});
    // The table's row is taken before the table is read for the cancel: a collection, a
    // consolidation or a merge committed while the cancel read it would otherwise meet a cancel
    // that judged the table as it was before, and that answered as done a table another device had
    // just sold.
    tt.sesion.Transaction().EnsureStarted();
    TGuardaAparcado::ComprobarEscritura(tt.sesion.SQL(), numero, serie);
    const auto salida = SalidaDeMesa(tt.sesion, ticket);
    if (ticket.SelectAparcado(tt.sesion.Query()) > 0) {
      // Cancelling drops every line of the table: another waiter's lines need the right, however
      // the table came to be this waiter's.
      ComprobarMesaAjena(tt.sesion, ticket, derechos::kBorrarTickets,
                         "No tiene permisos para anular la mesa de otro camarero.");
      ComprobarLineasAjenas(tt.sesion, ticket, derechos::kBorrarTickets,
                            "No tiene permisos para anular la mesa de otro camarero.");
      // A consolidated table's final ticket is numbered in its series and holds its lines: the
      // table is collected, not cancelled, or the number would name a sale nobody made.
      if (CuentaConsolidadaPendiente(tt.sesion, ticket))
        throw std::runtime_error("No se puede anular: " + TextoCuentaConsolidada(ticket) + ". Cóbrela.");
      // Noted before the removal is committed: a repeat after a restart is answered as done.
      TMesasCerradas(tt.sesion.Recuerdo())
          .AnotarAntes(tt.sesion.DatabaseName(), numero, serie, ticket.GUID, {}, tt.sesion.Transaction());
      ticket.SetEliminarComandaCerrarVenta(true);
      ticket.DeleteAparcado(tt.sesion.SQL(), true);
      Confirmar(tt.sesion);
      tt.RegistrarOperacion("DEL", "Anular ticket");
      ll.Log(kLogRecoveredSession, "Anulado ticket aparcado");
    } else if (salida && salida->destino == TMesasCerradas::Destino::Anulada) {
      Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
      // The same cancel again after its reply was lost: it is done.
      ll.Log(kLogRecoveredSession, "Anulación repetida del ticket aparcado " + std::to_string(serie) + "/" +
                                       std::to_string(numero) + ": ya estaba anulado");
    } else {
      ll.error = NoEsta(tt.sesion, numero, serie, guid, "El ticket aparcado no se encuentra. No se puede anular.");
      Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
      ll.Log(kLogRecoveredSession, ll.error);
    }
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogDetail, "Error anulando ticket aparcado: ");
    Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
  }
}

// The origin's lines join the destination's after its own, the origin's kitchen orders move to
// the destination's table and ticket, the destination is repriced and rewritten, and the origin
// goes (its kitchen orders now belong to the destination). Both are named by the documents'
// number and series ("a", "c").
void AgruparTickets(Llamada& ll) {
  TrabajoTicket tt(ll);
  TTicket origen;
  TTicket destino;
  try {
    tt.Leer(ll.call.Json("JSONTicketOrigen"), origen);
    tt.Leer(ll.call.Json("JSONTicketDestino"), destino);
  } catch (const std::exception& e) {
    ll.error = ll.TextoParaDispositivo(e);
    return;
  }
  try {
    // A ticket merged into itself would lose its lines with the origin; a ticket that is not
    // parked has nothing to merge or nothing to merge into.
    if (origen.Numero == destino.Numero && origen.Caja().Serie.SERIE_ == destino.Caja().Serie.SERIE_) {
      ll.error = "No se puede agrupar un ticket consigo mismo.";
      ll.Log(kLogRecoveredSession, ll.error);
      return;
    }
    auto salida = SalidaDeMesa(tt.sesion, origen);
    const int numeroOrigen = origen.Numero, serieOrigen = origen.Caja().Serie.SERIE_;
    const int numeroDestino = destino.Numero, serieDestino = destino.Caja().Serie.SERIE_;
    // As the device names them, whatever a failed read leaves.
    const std::string guidOrigenPedido = origen.GUID, guidDestinoPedido = destino.GUID;
    bool hayOrigen = origen.SelectAparcado(tt.sesion.Query()) > 0;
    bool hayDestino = destino.SelectAparcado(tt.sesion.Query()) > 0;
    // The same merge again after its reply was lost, or once the first, still running when it was
    // asked again, is done: it is done.
    const auto yaAgrupada = [&] {
      if (hayOrigen || !salida || salida->destino != TMesasCerradas::Destino::Agrupada ||
          salida->numero != numeroDestino || salida->serie != serieDestino)
        return false;
      Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
      ll.Log(kLogRecoveredSession, "Agrupación repetida: el ticket aparcado ya estaba agrupado en " +
                                       std::to_string(serieDestino) + "/" + std::to_string(numeroDestino));
      return true;
    };
    if (yaAgrupada()) return;
    std::optional<TurnosDeMesas> turnos;
    if (hayOrigen && hayDestino) {
      // The destination is rewritten from what the merge reads of both tables, so both tables'
      // turns, and then their rows, are taken before they are read for it: a part of either bill
      // collected, or a send, committed while the merge read them would otherwise be written over
      // by the older read, the part's paid units back on the table to be sold again and the
      // send's dishes gone from it. The rows are taken in the order of their keys, so that two
      // merges of the same two tables, each the other way round, wait for each other instead of
      // deadlocking.
      turnos.emplace(tt.motor, std::vector{&std::as_const(origen), &std::as_const(destino)});
      tt.sesion.Transaction().EnsureStarted();
      std::pair primera{serieOrigen, numeroOrigen}, segunda{serieDestino, numeroDestino};
      if (segunda < primera) std::swap(primera, segunda);
      for (const auto& [serie, numero] : {primera, segunda})
        TGuardaAparcado::ComprobarEscritura(tt.sesion.SQL(), numero, serie);
      hayOrigen = origen.SelectAparcado(tt.sesion.Query()) > 0;
      hayDestino = destino.SelectAparcado(tt.sesion.Query()) > 0;
      if (!hayOrigen) salida = SalidaDeMesa(tt.sesion, origen);
      if (yaAgrupada()) return;
    }
    if (!hayOrigen || !hayDestino) {
      constexpr const char* kAgruparNoEsta = "El ticket aparcado no se encuentra. No se pueden agrupar los tickets.";
      ll.error = !hayOrigen ? NoEsta(tt.sesion, numeroOrigen, serieOrigen, guidOrigenPedido, kAgruparNoEsta)
                            : NoEsta(tt.sesion, numeroDestino, serieDestino, guidDestinoPedido, kAgruparNoEsta);
      Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
      ll.Log(kLogRecoveredSession, ll.error);
      return;
    }
    ComprobarMesaAjena(tt.sesion, origen, derechos::kBorrarTickets,
                       "No tiene permisos para agrupar la mesa de otro camarero.");
    ComprobarMesaAjena(tt.sesion, destino, derechos::kBorrarTickets,
                       "No tiene permisos para agrupar en la mesa de otro camarero.");
    // The origin's consolidated final ticket holds the origin's lines: the destination takes it
    // over, so that collecting the destination stores its sale under that number; a destination
    // with a final ticket of its own would leave two tickets holding the same lines.
    const bool tomaLaCuenta = CuentaConsolidadaPendiente(tt.sesion, origen);
    if (tomaLaCuenta) {
      if (destino.TicketDef > 0)
        throw std::runtime_error("No se pueden agrupar: " + TextoCuentaConsolidada(origen) + " y la de la mesa " +
                                 destino.Localizador.LOCALIZADOR_ + " tiene su propio ticket " +
                                 std::to_string(destino.SerieDef) + "/" + std::to_string(destino.TicketDef) + ".");
      destino.SetTicketDef(origen.TicketDef);
      destino.SetSerieDef(origen.SerieDef);
    }
    const std::string guidOrigen = origen.GUID;
    const TMesasCerradas::Salida agrupada{TMesasCerradas::Destino::Agrupada, destino.NumeroAparcado,
                                          destino.SerieAparcado, destino.Localizador.LOCALIZADOR_};
    // Noted before the merge is committed: a repeat after a restart is answered as done.
    tt.sesion.Transaction().EnsureStarted();
    TMesasCerradas(tt.sesion.Recuerdo())
        .AnotarAntes(tt.sesion.DatabaseName(), numeroOrigen, serieOrigen, guidOrigen, agrupada, tt.sesion.Transaction());
    db::Statement& sql = tt.sesion.SQL();
    destino.AgruparTicket(tt.sesion.Query(), sql, origen.Numero, origen.Caja().CAJA_, origen.Caja().Serie.SERIE_);
    tt.motor.RecalcularTicket(destino, false);
    const std::string textoOrigen =
        IdentidadTicket(origen.CajaAparcado, origen.SerieAparcado, origen.NumeroAparcado);
    const std::string textoDestino =
        IdentidadTicket(destino.CajaAparcado, destino.SerieAparcado, destino.NumeroAparcado);
    // The destination's rewrite and the origin's removal are committed together: committed apart,
    // a failure between them (the origin taken by another device meanwhile, say) would leave the
    // origin's lines on both tickets.
    tt.sesion.Transaction().EnsureStarted();
    destino.UpdateAparcado(sql);
    // The bill it took over is the destination's own from now on: its parts and its whole
    // collection are the destination's sale, found by the destination's GUID.
    if (tomaLaCuenta) venta::CuentaTraspasada(sql, destino.TicketDef, destino.SerieDef, destino.GUID);
    origen.SetEliminarComandaCerrarVenta(false);
    origen.DeleteAparcado(sql, true);
    // The dishes the origin's failed kitchen send left unsent are the destination's now, and so is
    // the warning its collection gives for them; noted before the merge is committed, so that a
    // service stopped in between still gives it, and taken back when the origin's row says the
    // merge never committed.
    TRecuerdoMesas& recuerdo = tt.sesion.Recuerdo();
    if (recuerdo.EnvioFallido({tt.sesion.DatabaseName(), guidOrigen}))
      recuerdo
          .EnvioEnCursoPrevio({tt.sesion.DatabaseName(), destino.GUID},
                              {tt.sesion.DatabaseName(), destino.NumeroAparcado, destino.SerieAparcado},
                              TTestigo::MesaQuitada(tt.sesion.DatabaseName(), numeroOrigen, serieOrigen))
          .Seguir(tt.sesion.Transaction());
    Confirmar(tt.sesion);
    tt.RegistrarOperacion("UPD", "Agrupado ticket aparcado: Origen " + textoOrigen + " | Destino " + textoDestino);
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogDetail, "Error anulando ticket aparcado: ");
    Deshacer(tt.sesion, &TMesavantSessionData::Transaction);
  }
}

}  // namespace

void RegistrarAparcados(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  auto ticket = [](const char* nombre) { return rest::Param{nombre, Kind::Json, Direction::In}; };
  Publicar(t, {
      {"CambiarLocalizadorTicketAparcado", {jsonLogin, ticket("JSONTicketMesavant"), error}, Kind::Json,
       CambiarLocalizadorTicketAparcado, {.respuestaObjeto = true, .respuestaFallo = ResponderSinTicket}},
      {"AnularTicketAparcado", {jsonLogin, ticket("JSONTicketAnular"), error}, Kind::None, AnularTicketAparcado},
      {"AgruparTickets", {jsonLogin, ticket("JSONTicketOrigen"), ticket("JSONTicketDestino"), error}, Kind::None,
       AgruparTickets},
  });
}

}  // namespace api
