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
    } catch (const std::exception&) {
      log(kLogInformation, "EnviarComanda::Error eliminando ticket temporal : " + error);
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
  TRecuerdoMesas::Servicio().AnotarEnvio({SessionData.DatabaseName(), ticket.GUID}, fallido);
}

TNotaPrevia TCartovaMethods::AnotarEnvioEnCurso(const TTicket& ticket) {
  return TRecuerdoMesas::Servicio().EnvioEnCursoPrevio({SessionData.DatabaseName(), ticket.GUID});
}

void TCartovaMethods::AvisarSinEnviar(const TTicket& guardado, const TTicket& copia, std::string& aviso) {
  if (!TRecuerdoMesas::Servicio().EnvioFallido({SessionData.DatabaseName(), guardado.GUID})) return;
  db::Query& q = SessionData.QueryTPV();
  const TListaLineas& suyas = guardado.GetListaLineas();
  const std::vector<const TLineaVenta*> enCopia = copia.LineasEnCopia(guardado);
  std::string lineas;
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k] || !enCopia[k] || std::fabs(enCopia[k]->CANTIDAD) < 0.0005) continue;
    const TLineaVenta& g = *suyas[k];
    const double sinEnviar = std::fabs(g.CANTIDAD) - std::fabs(g.UDS_COMANDA);
    if (sinEnviar < 0.0005) continue;
    q.Close();
    q.SetSql("SELECT FIRST 1 1 FROM ARTIMPRE WHERE ARTICULO_ = :ARTICULO_");
    q.ParamByName("ARTICULO_").SetString(g.Articulo->articulo_);
    q.Open();
    const bool enCocina = q.RecordCount() > 0;
    q.Close();
    if (!enCocina) continue;
    if (!lineas.empty()) lineas += ", ";
    lineas += FormatNumber(sinEnviar) + " " + (g.CONCEPTO.empty() ? g.Articulo->articulo_ : g.CONCEPTO);
  }
  if (lineas.empty()) return;
  if (!aviso.empty()) aviso += " ";
  aviso += "El envío a cocina de esta mesa falló; no consta enviado: " + lineas + ".";
  motor::Registrar(kLogWarning, "Sistema",
                   "Cobrada la mesa " + guardado.Localizador.LOCALIZADOR_ + " con líneas sin enviar a cocina: " + lineas);
}
