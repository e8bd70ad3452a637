// The documents a table's customer takes away: the bill of an open ticket (printed from its
// print copy), the final ticket and the invoice. Each prints on the printer the terminal is set
// up with for its kind of document, or on the one of the table's room when the room has its own.
// The report gets the document's rows, read through the caller's own connection, and the
// document's number, till and series as parameters.
#include <optional>

#include "engine/cartova_methods.h"
#include "engine/motor_comun.h"
#include "engine/impresion_comun.h"
#include "platform/db/query.h"
#include "platform/report/report_engine.h"
#include "platform/text.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/impresora.h"

// How one kind of document prints: where its report file and printer come from, its number
// parameter, the rows its report reads, and its log texts.
struct DocumentoImpreso {
  const char* operacion;
  const char* opcionFormato;
  const char* opcionImpresora;
  const char* tipoSalon;
  std::string TImpresora::*formatoSalon;
  const char* parametro;
  // The record that names printer and report file; the bill writes one for each instead.
  const char* logImpresora;
  // Header and lines of the document, by :NUMERO and :SERIE (and :CAJA where the key holds it).
  const char* cabecera;
  const char* lineas;
  const char* errorTrabajo;
  const char* errorAntes;
  LogLevel nivelAntes;
  const char* errorSinMensaje;
};

namespace {

// What a printed line costs: its amount after its own discount or offer, with its VAT and
// surcharge, less its share of the customer's discount (PORDTO of the header T), so that the
// lines add up to the document's total. Set-menu dishes and extras carry no amount of their own.
#define IMPORTE_LINEA \
  "(COALESCE(L.BASE, 0) + COALESCE(L.CUANTIAIVA, 0) + COALESCE(L.RECARGO, 0)) * (100 - COALESCE(T.PORDTO, 0)) / 100"

const DocumentoImpreso kCuenta{
    "ImprimeCuenta", "FORMATO_BORRADOR", "IMPRESORA_TICKETS", "T", &TImpresora::FmtTicketBorrador, "TICKET", nullptr,
    "SELECT T.*, S.NOMBRE_COMERCIAL FROM TICKET_TEMP T LEFT JOIN SERIE S ON S.SERIE_ = T.SERIE_ "
    "WHERE T.TICKET_ = :NUMERO AND T.CAJA_ = :CAJA AND T.SERIE_ = :SERIE",
    "SELECT L.*, " IMPORTE_LINEA " AS IMPORTE FROM LINEAVENTA_TEMP L LEFT JOIN TICKET_TEMP T "
    "ON T.TICKET_ = L.TICKET_ AND T.CAJA_ = L.CAJA_ AND T.SERIE_ = L.SERIE_ "
    "WHERE L.TICKET_ = :NUMERO AND L.CAJA_ = :CAJA AND L.SERIE_ = :SERIE ORDER BY L.NUM_LIN",
    "ImprimeCuenta1::Error imprimiendo. ", "ImprimeCuenta2::Error imprimiendo : ", kLogInformation,
    "ImprimeCuenta::Error imprimiendo: "};

const DocumentoImpreso kTicket{
    "ImprimeTicket", "FORMATO_TICKET", "IMPRESORA_TICKETS", "T", &TImpresora::FmtTicket, "TICKET",
    "ImprimeTicket::Impresora de tickets: ",
    "SELECT T.*, S.NOMBRE_COMERCIAL FROM TICKET T LEFT JOIN SERIE S ON S.SERIE_ = T.SERIE_ "
    "WHERE T.TICKET_ = :NUMERO AND T.SERIE_ = :SERIE",
    "SELECT L.*, " IMPORTE_LINEA " AS IMPORTE FROM LINEAVENTA L LEFT JOIN TICKET T "
    "ON T.TICKET_ = L.TICKET_ AND T.SERIE_ = L.SERIE_ "
    "WHERE L.TICKET_ = :NUMERO AND L.SERIE_ = :SERIE ORDER BY L.NUM_LIN",
    "ImprimeTicket::Error imprimiendo el ticket : ", "ImprimeTicket::Error imprimiendo el ticket : ", kLogError,
    "ImprimeTicket::Error iimprimiendo el ticket: "};

const DocumentoImpreso kFactura{
    "ImprimeFactura", "FORMATO_FACTURA", "IMPRESORA_FACTURAS", "F", &TImpresora::FmtFactura, "FACTURA",
    "ImprimeFactura::Impresora de facturas: ",
    "SELECT F.*, S.NOMBRE_COMERCIAL FROM FACTURA F LEFT JOIN SERIE S ON S.SERIE_ = F.SERIE_ "
    "WHERE F.FACTURA_ = :NUMERO AND F.SERIE_ = :SERIE",
    "SELECT L.*, " IMPORTE_LINEA " AS IMPORTE FROM LINEAFACTURA L LEFT JOIN FACTURA T "
    "ON T.FACTURA_ = L.FACTURA_ AND T.SERIE_ = L.SERIE_ "
    "WHERE L.FACTURA_ = :NUMERO AND L.SERIE_ = :SERIE ORDER BY L.NUM_LIN",
    "ImprimeFactura::Error imprimiendo. ", "ImprimeFactura::Error imprimiendo la factura : ", kLogInformation,
    "ImprimeFactura::Error iimprimiendo la factura: "};

#undef IMPORTE_LINEA

// The copies option as a number; anything else is an error before the job.
int Copias(const std::string& texto) {
  const std::optional<int> copias = text::ParseInteger<int>(texto, text::NumberRules{text::Blanks::Space, true});
  if (!copias) throw std::invalid_argument("'" + texto + "' no es un valor entero válido");
  return *copias;
}

// One row set of the document, read in a read-only transaction of the caller's database.
report::RowSet Filas(db::Transaction& tr, const char* nombre, const char* sql, int numero, int caja, int serie) {
  db::Query q(tr);
  q.SetSql(sql);
  q.ParamByName("NUMERO").SetInteger(numero);
  q.ParamByName("SERIE").SetInteger(serie);
  if (db::Param* p = q.FindParam("CAJA")) p->SetInteger(caja);
  q.Open();
  report::RowSet filas = report::RowSet::FromDataSet(nombre, q);
  q.Close();
  return filas;
}

}  // namespace

void TCartovaMethods::ImprimirDocumento(const DocumentoImpreso& clase, TTicket& ticket, int numero,
                                        std::string& error) {
  TMesavantServerData& datos = impresion::Modulo();
  const auto log = [&](LogLevel nivel, const std::string& texto) { datos.WriteLog(nivel, "Sistema", texto); };
  const std::string operacion = clase.operacion;
  const int caja = ticket.Caja().CAJA_;
  const int serie = ticket.Caja().Serie.SERIE_;

  report::PrintJob trabajo;
  try {
    trabajo.reportFile = GetOpcion(clase.opcionFormato);
    trabajo.printer = GetOpcion(clase.opcionImpresora);
    trabajo.copies = Copias(GetOpcion("COPIAS_TICKET"));
    if (const std::unique_ptr<TImpresora> salon = GetImpresoraLocalizador(ticket.Localizador.LOCALIZADOR_, clase.tipoSalon)) {
      trabajo.reportFile = (*salon).*clase.formatoSalon;
      trabajo.printer = salon->ImpSistema;
      trabajo.copies = salon->CopiasTicket;
    }
    trabajo.SetParameter(clase.parametro, numero).SetParameter("CAJA", caja).SetParameter("SERIE", serie);
  } catch (const std::exception& e) {
    error = motor::TextoFallo(e);
    log(clase.nivelAntes, std::string(clase.errorAntes) + e.what());
    return;
  } catch (...) {
    error = impresion::kCompruebeFormato;
    log(kLogInformation, clase.errorSinMensaje + error);
    return;
  }

  try {
    if (clase.logImpresora)
      log(kLogInformation, clase.logImpresora + trabajo.printer + " - Formato:" + trabajo.reportFile);
    else
      log(kLogInformation, operacion + "::Formato:" + trabajo.reportFile);
    {
      db::Transaction tr(SessionData.MesavantDB(), {.readOnly = true});
      trabajo.rowSets.push_back(Filas(tr, "documento", clase.cabecera, numero, caja, serie));
      trabajo.rowSets.push_back(Filas(tr, "lineas", clase.lineas, numero, caja, serie));
      tr.Commit();
    }
    if (!clase.logImpresora) log(kLogInformation, operacion + "::Impresora:" + trabajo.printer);
    ImprimirInforme(trabajo);
  } catch (const std::exception& e) {
    // A document that did not print is an error for the caller too, not only for the log.
    error = motor::TextoFallo(e);
    log(kLogError, clase.errorTrabajo + impresion::Detalle(e));
  } catch (...) {
    error = impresion::kCompruebeFormato;
    log(kLogInformation, clase.errorSinMensaje + error);
  }
}

void TCartovaMethods::ImprimeCuenta(TTicket& ticket, std::string& error) {
  ImprimirDocumento(kCuenta, ticket, ticket.GetNumeroTemp(), error);
}

void TCartovaMethods::ImprimeTicket(TTicket& ticket, std::string& error) {
  ImprimirDocumento(kTicket, ticket, ticket.GetNumero(), error);
}

void TCartovaMethods::ImprimeFactura(int numeroFactura, TTicket& ticket, std::string& error) {
  ImprimirDocumento(kFactura, ticket, numeroFactura, error);
}

std::unique_ptr<TImpresora> TCartovaMethods::GetImpresoraLocalizador(const std::string& localizador,
                                                                     const std::string& tipo) {
  db::Query& q = SessionData.Query();
  q.Close();
  q.ClearSql();
  q.AddSql("select I.*");
  q.AddSql("FROM LOCALIZADOR L JOIN SALON S ON L.SALON=S.SALON_ JOIN IMPRESORA I ON I.CODIMPRE_=");
  q.AddSql(tipo == "F" ? "S.CODIMPREFACTURAS_" : "S.CODIMPRETICKETS_");
  q.AddSql("where l.LOCALIZADOR_=:LOCALIZADOR_");
  q.ParamByName("LOCALIZADOR_").SetString(localizador);
  q.Open();
  std::unique_ptr<TImpresora> impresora;
  if (q.RecordCount() > 0) {
    impresora = std::make_unique<TImpresora>();
    impresora->LoadFromDataSet(q);
  }
  q.Close();
  return impresora;
}
