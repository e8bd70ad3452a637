// The slips the kitchen gets while a table eats: the call of the next course (one slip per
// kitchen printer that has dishes of that course not yet called, and the course's lines marked
// as called), and the table change (one slip per kitchen printer of the ticket when a ticket that
// is already in the kitchen moves to another table). Both print from the ticket's print copy.
#include <optional>

#include "catalogue/menu_tpv.h"
#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "engine/impresion_comun.h"
#include "platform/db/query.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace {

// Runs `fin` when the scope ends, however it ends.
template <class F>
struct AlSalir {
  F fin;
  // A destructor is noexcept by default, so an exception leaving `fin` would end the program; pass
  // only callables that do not throw.
  ~AlSalir() { fin(); }
};
// This guide lets a lambda be wrapped without naming its type, as in `AlSalir numeroCero{[&] { ...
// }}`.
template <class F>
AlSalir(F) -> AlSalir<F>;

// Turns the course text into a number. Text that does not parse as an int16_t throws, and
// EnviarOrden reports it through its own catch before the ticket has been touched.
int16_t Orden(const std::string& texto) {
  const std::optional<int16_t> orden = text::ParseInteger<int16_t>(texto, text::NumberRules{text::Blanks::Space, true});
  if (!orden) throw std::invalid_argument("'" + texto + "' no es un valor entero válido");
  return *orden;
}

// Opens a query of the print copy and copies its rows into `filas`.
void Leer(db::Query& q, report::RowSet& filas) {
  // The session's query object is reused between calls, so it is closed before it runs again and
  // prepared only the first time. Callers set the parameters beforehand.
  q.Close();
  if (!q.Prepared()) q.Prepare();
  q.Open();
  filas = report::RowSet::FromDataSet("lineas", q);
  q.Close();
}

}  // namespace

// Works in four stages: check and copy the ticket, print per kitchen printer, mark the lines,
// remove the copy. A failure in the first stage ends the call; later ones are logged and the copy
// is still removed.
void TCartovaMethods::EnviarOrden(TTicket& ticket, const std::string& orden, std::string& error) {
  TMesavantServerData& datos = impresion::Modulo();
  const impresion::Retardo retardo(datos, SessionData);
  // Declared outside the try so that the number returns to 0 on every way out, the early return
  // included, and only after the cleanup has used GetNumeroTemp to find the copy.
  const AlSalir numeroCero{[&] { ticket.SetNumero(0); }};
  const auto log = [&](const std::string& texto) { datos.WriteLog(kLogInformation, "Sistema", texto); };
  const int caja = ticket.Caja().CAJA_;
  const int serie = ticket.Caja().Serie.SERIE_;
  report::RowSet& todas = SessionData.Comandas;
  report::RowSet& suyas = SessionData.ComandasAux;

  // Tells the catch whether PrepararCopia finished, and so whether there is a copy to remove.
  bool copiaHecha = false;
  int16_t curso = 0;
  try {
    // Both refusals and the parsing of the course come before the first setter, so a refused call
    // leaves the ticket's call time and highest course as they were.
    if (ticket.GetNumLineas() == 0) throw ETicketNoValido("¡Ticket vacío!");
    if (ticket.GetNumPendientesOrden() == 0) throw ETicketNoValido("¡No queda orden pendiente de envío!");
    curso = Orden(orden);
    suyas = {};
    ticket.SetHoraEnvOrden(TDateTime::Now());
    ticket.SetMaxOrdenEnviado(curso);
    PrepararCopia(ticket, SessionData.QueryTPV(), SessionData.SQLTPV());
    copiaHecha = true;
    log("Imprimiendo orden del ticket " + std::to_string(serie) + "/" + std::to_string(caja) + "/" +
        std::to_string(ticket.GetNumeroTemp()));
    db::Query& q = SessionData.QEnvioOrden();
    q.ParamByName("TICKET_").SetInteger(ticket.GetNumeroTemp());
    q.ParamByName("CAJA_").SetInteger(caja);
    q.ParamByName("SERIE_").SetInteger(serie);
    q.ParamByName("ORDEN").SetInteger(curso);
    Leer(q, todas);
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    // The tag tells the two cases apart in the log: EnviarOrden2 for a refused ticket,
    // EnviarOrden3 for anything else, such as a course that is not a number.
    log((dynamic_cast<const ETicketNoValido*>(&e) ? "EnviarOrden2" : "EnviarOrden3") +
        std::string("::Error eliminando ticket temporal : ") + e.what());
    if (SessionData.Connected()) impresion::Deshacer(SessionData.TransactionTPV());
    if (copiaHecha) EliminarTicketTemp(ticket.GetNumeroTemp(), caja, SessionData.SQLTPV(), serie);
    return;
  }

  // The course is marked as called only when every slip that was due has printed; a printer
  // without a course-slip report prints nothing and holds nothing back.
  bool alguna = false;
  // Once set it stays set. With three printers of which the second fails, the other two slips
  // still go out, but no line is marked, and `error` keeps the text of the last failure.
  bool fallo = false;
  impresion::PorImpresora(todas, suyas, [&](const std::string& codigo, const std::string& nombre) {
    // Set before the report is looked up, so a printer without a slip report still lets the course
    // be marked. With no printer visited it stays false and nothing is marked.
    alguna = true;
    try {
      const std::string formato = SessionData.GetFormatoComandaEnvioOrden(codigo);
      if (EsFormatoRPT(formato))
        ImprimirInforme(impresion::TrabajoCocina(formato, nombre, SessionData.GetCopiasTicket(codigo), suyas));
    } catch (const std::exception& e) {
      fallo = true;
      error = motor::TextoFallo(e);
      log("EnviarOrden::Error imprimiendo el orden de los platos : " + impresion::Detalle(e));
    } catch (...) {
      // What is thrown here does not derive from std::exception and carries no text, so a fixed
      // message stands in for it.
      fallo = true;
      error = impresion::kCompruebeFormato;
      log("EnviarOrden::Error imprimiendo el orden de los platos: " + error);
    }
    // The answer is the same after a failure as after a printed slip, so one broken printer does
    // not cut the round short.
    return true;
  });
  if (alguna && !fallo) {
    for (const auto& linea : ticket.GetListaLineas()) {
      if (!linea) continue;
      // Each line has its own try: the slips are already printed, so a line that fails is logged
      // and the rest are still marked.
      try {
        if (linea->Articulo->ordart == curso) linea->SetOrdenEnviado(true);
        // A menu receives the call whatever the course of its own line: with course 2, a menu line
        // whose `ordart` is 1 is not marked itself, but its menu is still told.
        if (linea->EsMenu && linea->Menu) linea->Menu->EnviarOrden(curso);
      } catch (const std::exception& e) {
        log(std::string("EnviarOrden::Error actualizando el orden orden de los platos : ") + e.what());
      }
    }
  }

  todas = {};
  log("Eliminando ticket temporal");
  try {
    // Runs after failed slips too. If the removal fails it is only logged and rolled back; `error`
    // keeps speaking of the printing alone.
    QuitarCopia(SessionData.SQLTPV(), ticket.GetNumeroTemp(), caja, serie);
  } catch (const std::exception& e) {
    log(std::string("EnviarOrden1::Error eliminando ticket temporal : ") + e.what());
    impresion::Deshacer(SessionData.TransactionTPV());
  }
}

// Prints the move but does not make it: the old table is read from `ticket.Localizador`, so call
// this before the new one is assigned to the ticket.
void TCartovaMethods::CambioLocalizador(TTicket& ticket, const TLocalizador& nuevo, std::string& error) {
  TMesavantServerData& datos = impresion::Modulo();
  const impresion::Retardo retardo(datos, SessionData);
  const auto log = [&](const std::string& texto) { datos.WriteLog(kLogInformation, "Sistema", texto); };
  error.clear();
  // Leaves before `numeroCero` exists, so a ticket with nothing in the kitchen, or with the option
  // off, keeps its number.
  if (ticket.GetNumEnComanda() <= 0 || !OpcionActiva("IMPRIMIR_CAMBIO_LOCALIZADOR")) return;
  const AlSalir numeroCero{[&] { ticket.SetNumero(0); }};
  const int caja = ticket.Caja().CAJA_;
  const int serie = ticket.Caja().Serie.SERIE_;
  report::RowSet& todas = SessionData.Comandas;
  report::RowSet& suyas = SessionData.ComandasAux;

  bool copiaHecha = false;
  try {
    suyas = {};
    PrepararCopia(ticket, SessionData.QueryTPV(), SessionData.SQLTPV());
    copiaHecha = true;
    db::Query& q = SessionData.QCambioLoc();
    // These parameter names have no trailing underscore, unlike those of QEnvioOrden; each set
    // must match its own query.
    q.ParamByName("TICKET").SetInteger(ticket.GetNumeroTemp());
    q.ParamByName("CAJA").SetInteger(caja);
    q.ParamByName("SERIE").SetInteger(serie);
    Leer(q, todas);
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    log(std::string("CambioLocalizador::Error eliminando ticket temporal : ") + e.what());
    if (SessionData.Connected()) impresion::Deshacer(SessionData.TransactionTPV());
    if (copiaHecha) EliminarTicketTemp(ticket.GetNumeroTemp(), caja, SessionData.SQLTPV(), serie);
    return;
  }

  impresion::PorImpresora(todas, suyas, [&](const std::string& codigo, const std::string& nombre) {
    try {
      const std::string formato = SessionData.GetFormatoComandaCambioLoc(codigo);
      if (EsFormatoRPT(formato)) {
        report::PrintJob trabajo =
            impresion::TrabajoCocina(formato, nombre, SessionData.GetCopiasTicket(codigo), suyas);
        // For a move from table 12 to table 15, `pOldLoc` is 12 and `pNewLoc` is 15. The
        // parameters must be on the job before ImprimirInforme takes it.
        trabajo.SetParameter("pOldLoc", ticket.Localizador.LOCALIZADOR_)
            .SetParameter("pNewLoc", nuevo.LOCALIZADOR_)
            .SetParameter("pOldLocTipo", ticket.Localizador.TIPO)
            .SetParameter("pNewLocTipo", nuevo.TIPO)
            .SetParameter("pCodEmpleado", ticket.Vendedor.GetVendedor())
            .SetParameter("pNomEmpleado", ticket.Vendedor.Nombre)
            .SetParameter("pNumComanda", ticket.NumComanda);
        ImprimirInforme(trabajo);
      }
    } catch (const std::exception& e) {
      // No failure flag is needed as in EnviarOrden, because nothing in the ticket depends on
      // these slips having printed.
      error = motor::TextoFallo(e);
      log("CambioLocalizador::Error imprimiendo cambio de localizador : " + impresion::Detalle(e));
    } catch (...) {
      error = impresion::kCompruebeFormato;
      log("CambioLocalizador::Error imprimiendo cambio de localizador: " + error);
    }
    return true;
  });

  todas = {};
  try {
    QuitarCopia(SessionData.SQLTPV(), ticket.GetNumeroTemp(), caja, serie);
  } catch (const std::exception& e) {
    log(std::string("CambioLocalizador::Error eliminando ticket temporal : ") + e.what());
    impresion::Deshacer(SessionData.TransactionTPV());
  }
}
