// The kitchen order of a ticket: the lines with units not yet sent, one job per kitchen printer
// of their articles (a printer of a room serving only that room's tables), printed from the
// ticket's print copy. It prints only; the caller marks the lines as sent when no error came
// back. And the kitchen-order number a ticket takes from its series.
#include <cmath>
#include <vector>

#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "engine/impresion_comun.h"
#include "platform/db/query.h"
#include "platform/report/report_engine.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/recuerdo_mesas.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/serie.h"

namespace {

// The constraints of the till product's database on the copy's seller.
bool FallaDelVendedor(const std::string& mensaje) {
  return mensaje.find("INTEG_476") != std::string::npos || mensaje.find("TICKETTEMP_VEND") != std::string::npos;
}

}  // namespace

void TCartovaMethods::EnviarComanda(TTicket& ticket, std::string& error) {
  TMesavantServerData& datos = impresion::Modulo();
  const impresion::Retardo retardo(datos, SessionData);
  const auto log = [&](LogLevel nivel, const std::string& texto) { datos.WriteLog(nivel, "Sistema", texto); };
  const auto deshacer = [&](std::initializer_list<db::Transaction*> transacciones) {
    for (db::Transaction* t : transacciones) impresion::Deshacer(*t);
  };
  const int caja = ticket.Caja().CAJA_;
  const int serie = ticket.Caja().Serie.SERIE_;

  // A copy that cannot be removed now is removed by a later print (QuitarCopia).
  const auto quitarCopia = [&] {
    try {
      QuitarCopia(SessionData.SQL(), ticket.GetNumeroTemp(), caja, serie);
    } catch (const std::exception& e) {
      log(kLogInformation, std::string("EnviarComanda::Error eliminando ticket temporal : ") + e.what());
      impresion::Deshacer(SessionData.Transaction());
    }
  };

  bool copiaHecha = false;
  report::RowSet filas;
  try {
    if (ticket.GetNumLineas() == 0) throw ETicketNoValido("Ticket vacio!");
    PrepararCopia(ticket, SessionData.QueryTemp(), SessionData.SQLTemp());
    copiaHecha = true;
    db::Query& q = SessionData.QComanda();
    q.Close();
    if (!q.Prepared()) q.Prepare();
    q.ParamByName("TICKET").SetInteger(ticket.GetNumeroTemp());
    q.ParamByName("CAJA").SetInteger(caja);
    q.ParamByName("SERIE").SetInteger(serie);
    q.Open();
    filas = report::RowSet::FromDataSet("lineas", q);
    q.Close();
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    if (dynamic_cast<const ETicketNoValido*>(&e)) {
      log(kLogInformation, std::string("EnviarComanda::Error ticket no válido : ") + e.what());
    } else {
      log(kLogInformation, std::string("EnviarComanda::Error gestionando impresión de comanda : ") + e.what());
      if (FallaDelVendedor(error) || dynamic_cast<const impresion::EVendedorDesconocido*>(&e)) {
        error = "Debe seleccionar un vendedor!";
        log(kLogInformation, "EnviarComanda::Error Integ_476, TicketTemp_vend : " + error);
      }
    }
    // (A container whose database did not open again after the wait has nothing to undo.)
    if (SessionData.Connected())
      deshacer({&SessionData.Transaction(), &SessionData.TransactionTemp(), &SessionData.TransactionAux()});
    // A copy already written goes too: no print leaves its staging rows behind.
    if (copiaHecha) quitarCopia();
    return;
  }

  bool seguir = true;
  report::RowSet suyas;
  impresion::PorImpresora(filas, suyas, [&](const std::string& codigo, const std::string& nombre) {
    const std::string formato = SessionData.GetFormatoComanda(codigo);
    if (!EsFormatoRPT(formato)) {
      log(kLogInformation, "EnviarComanda::Formato no CrystalReports: " + formato);
    } else {
      try {
        log(kLogInformation, "ImprimeComanda::Formato:" + formato);
        const report::PrintJob trabajo =
            impresion::TrabajoCocina(formato, nombre, SessionData.GetCopiasTicket(codigo), suyas);
        log(kLogInformation, "ImprimeComanda::Impresora:" + nombre);
        ImprimirInforme(trabajo);
        log(impresion::kLogTrabajoEnviado, "ImprimeComanda::Enviada impresión de comanda");
      } catch (const std::exception& e) {
        error = motor::TextoFallo(e);
        log(kLogError, "EnviarComanda::Error imprimiendo comanda: " + impresion::Detalle(e));
        deshacer({&SessionData.TransactionTPV(), &SessionData.TransactionAux()});
      } catch (...) {
        error = impresion::kCompruebeFormato;
        log(kLogError, "EnviarComanda::Error imprimiendo comanda ticket: " + error);
        deshacer({&SessionData.TransactionTPV(), &SessionData.TransactionAux()});
      }
    }
    if (!error.empty() && impresion::ErrorDelMotor(error)) seguir = false;
    return seguir;
  });

  quitarCopia();
  // The report engine failed as a whole: the remaining printers were left out. A request never
  // restarts the service; the caller has the error and the log says what happened.
  if (!seguir) log(kLogError, "EnviarComanda::Impresión interrumpida por un error del motor de informes: " + error);
}

void TCartovaMethods::GenerarNumComanda(TTicket& ticket, std::string& error) {
  try {
    db::Transaction& tr = SessionData.TransactionTPV();
    if (!tr.InTransaction()) tr.Start();
    TSerie& serie = ticket.Caja().Serie;
    serie.IncSigNumComanda(SessionData.SQLTPV());
    const int numero = serie.GetSigNumComanda(SessionData.QueryTPV()) - 1;
    tr.Commit();
    ticket.SetNumComanda(numero);
  } catch (const std::exception& e) {
    impresion::Deshacer(SessionData.TransactionTPV());
    error = motor::TextoFallo(e);
    motor::Registrar(kLogError, "Sistema", e.what());
  }
}

void TCartovaMethods::AnotarEnvio(const TTicket& ticket, bool fallido) {
  SessionData.Recuerdo().AnotarEnvio({SessionData.DatabaseName(), ticket.GUID}, fallido,
                                         {SessionData.DatabaseName(), ticket.NumeroAparcado, ticket.SerieAparcado});
}

void TCartovaMethods::AnotarEnvioEnCurso(const TTicket& ticket, bool modo) {
  if (ticket.GUID.empty()) return;
  const std::string& bd = SessionData.DatabaseName();
  if (!GuardaAlEnviar(ticket, modo)) {
    (void)SessionData.Recuerdo().EnvioEnCursoPrevio({bd, ticket.GUID}, {bd, ticket.NumeroAparcado, ticket.SerieAparcado},
                                                    {});  // nota-sin-cambio: the send stores nothing to follow
    return;
  }
  db::Transaction& tr = SessionData.TransactionTPV();
  tr.EnsureStarted();
  SessionData.Recuerdo()
      .EnvioEnCursoPrevio({bd, ticket.GUID}, {bd, ticket.NumeroAparcado, ticket.SerieAparcado},
                          TTestigo::MesaPorGUID(tr, bd, ticket.GUID))
      .Seguir(tr);
}

void TCartovaMethods::AvisarSinEnviar(const std::string& guid, bool factura, int serie, int numero,
                                      std::string& aviso) {
  if (guid.empty() || !SessionData.Recuerdo().EnvioFallido({SessionData.DatabaseName(), guid})) return;
  // Of the rows of a line (the line, then its set menu's dishes and its extras, all under its
  // number), the line's own, written first.
  const std::string l = factura ? "LINEAFACTURA" : "LINEAVENTA", k = factura ? "FACTURA_" : "TICKET_";
  db::Query& q = SessionData.QueryTPV();
  q.Close();
  q.SetSql("SELECT L.ARTICULO_, L.CONCEPTO, L.CANTIDAD, L.UDS_COMANDA FROM " + l + " L WHERE L." + k +
           " = :NUMERO AND L.SERIE_ = :SERIE AND L.NUM_LIN = (SELECT MIN(M.NUM_LIN) FROM " + l + " M WHERE M." + k +
           " = L." + k + " AND M.SERIE_ = L.SERIE_ AND M.NUM_LIN_ART = L.NUM_LIN_ART) AND EXISTS (SELECT 1 FROM "
           "ARTIMPRE A WHERE A.ARTICULO_ = L.ARTICULO_) ORDER BY L.NUM_LIN");
  q.ParamByName("NUMERO").SetInteger(numero);
  q.ParamByName("SERIE").SetInteger(serie);
  std::string lineas;
  for (q.Open(); !q.Eof(); q.Next()) {
    const double sinEnviar = std::fabs(q.FieldByName("CANTIDAD").AsDouble()) - std::fabs(q.FieldByName("UDS_COMANDA").AsDouble());
    if (sinEnviar < 0.0005) continue;
    const std::string concepto = q.FieldByName("CONCEPTO").AsString();
    if (!lineas.empty()) lineas += ", ";
    lineas += FormatNumber(sinEnviar) + " " + (concepto.empty() ? q.FieldByName("ARTICULO_").AsString() : concepto);
  }
  q.Close();
  if (lineas.empty()) return;
  if (!aviso.empty()) aviso += " ";
  aviso += "El envío a cocina de esta mesa falló; no consta enviado: " + lineas + ".";
  motor::Registrar(kLogWarning, "Sistema",
                   "Cobrada la mesa de " + std::string(factura ? "la factura " : "el ticket ") + std::to_string(serie) +
                       "/" + std::to_string(numero) + " con líneas sin enviar a cocina: " + lineas);
}
