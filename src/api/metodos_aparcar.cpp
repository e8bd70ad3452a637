// The tickets open at the tables: the list a waiter picks a table from, with each ticket's
// kitchen state; parking the device's ticket; and switching tables, which parks the device's
// ticket when asked and hands it another one, locked for that device.
#include <memory>
#include <string>
#include <vector>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/json_text.h"
#include "platform/rest/method_table.h"
#include "sales/conjunto_docs_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The kitchen's progress on a parked ticket, from the three kitchen-state columns of its row: an
// incident on any unfinished line (-1) first, then the furthest state of an unfinished dish, then
// "3" when every dish is finished; else the state as it reads (empty without kitchen-order lines).
std::string EstadoCocina(db::DataSet& fila) {
  if (fila.FieldByName("ESTADO_PREP_INC").AsString() == "-1") return "-1";
  db::Field& estado = fila.FieldByName("ESTADO_PREP");
  if (!estado.IsNull() && estado.AsInteger() >= 0) return estado.AsString();
  if (fila.FieldByName("COUNT_ESTADO_FIN").AsInteger() > 0) return "3";
  return estado.AsString();
}

// One entry of the list: the header of the parked row as a ticket without lines, its parked key
// left as a new ticket's. The table is reloaded for its type, name, room and tariff; the diners
// stay those stored with the ticket.
std::unique_ptr<TTicket> EntradaLista(db::DataSet& fila, db::Query& consulta) {
  auto t = std::make_unique<TTicket>();
  auto campo = [&](const char* n) -> db::Field& { return fila.FieldByName(n); };
  auto marca = [&](const char* n) { return campo(n).AsString() == "S"; };
  t->Numero = campo("TICKET_").AsInteger();
  t->Turno.SetTurno(campo("TURNO").AsInteger());
  t->Vendedor.SetVendedor(campo("VENDEDOR_").AsString());
  t->Vendedor.Nombre = campo("NOMVENDEDOR").AsString();
  t->Caja().SetCaja(campo("CAJA_").AsInteger());
  t->Caja().Almacen.ALMACEN_ = campo("ALMACEN_").AsString();
  t->Caja().Serie.SetSerie(campo("SERIE_").AsInteger());
  t->Turno.FECHA_APERTURA = campo("FECHA_APERTURA").AsDateTime();
  t->Cliente.SetCodigo(campo("CLIENTE_").AsInteger());
  t->Localizador.SetLocalizador(campo("LOCALIZADOR").AsString());
  t->Localizador.SetTipo(campo("TIPOLOCALIZADOR").AsString());
  t->Localizador.SetNComensales(campo("NCOMENSALES").AsInteger());
  if (db::Field* f = fila.FindField("DESCLOC")) t->Localizador.SetDescLoc(f->AsString());
  t->FechaApertura = campo("FECHAAPERTURA").AsDateTime();
  t->FechaCierre = campo("FECHACIERRE").AsDateTime();
  t->NomCli = campo("NOMCLI").AsString();
  t->Cliente.SetNombre(t->NomCli);
  t->Base = campo("BASE").AsDouble();
  t->ImporteTotal = campo("IMPORTETOTAL").AsDouble();
  t->SetImportePosarin(static_cast<float>(campo("POSARIN").AsDouble()));
  t->SetHabitacionPosarin(campo("HABITACION_POSARIN").AsString());
  t->SetImpreso(marca("IMPRESO"));
  t->SetImpresoBorrador(marca("IMPRESOBORRADOR"));
  t->SetValidadoAparcado(marca("VALIDADO"));
  t->SetMaxOrdenEnviado(campo("MAXORDENVIADO").AsInteger());
  const int comensales = t->Localizador.NCOMENSALES;
  t->Localizador.Select(consulta);
  t->Localizador.SetNComensales(comensales);
  t->SetReferencia(campo("REFERENCIA").AsString());
  t->SetEstadoPrep(EstadoCocina(fila));
  t->SetGUID(campo("ID").AsString());
  return t;
}

// Each entry is made, written out as text and dropped before the next one is made: the tickets
// of a busy evening's tables are hundreds, and a ticket object takes a few dozen kilobytes and
// some hundred allocations, which held all at once grew the heap at every call (and gave it back
// after). The reply carries the entries only once all of them are made, as a failure leaves it
// without any.
void GetTicketsAparcadosJSON(Llamada& ll) {
  const bool todos = ll.call.Text("sCargarTodos") == "S";
  const int caja = ll.call.Integer("iCaja");
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  try {
    std::vector<std::string> entradas;
    rapidjson::MemoryPoolAllocator<> borrador;
    db::Query& q = sesion.QueryAux();
    TConjuntoDocsVenta::GetTicketsAparcados(q, TCaja(), nullptr, false);
    // The tickets of one table name it alike: each table is read once for the whole list.
    db::RepeatedReads lecturas;
    for (q.First(); !q.Eof(); q.Next()) {
      if (!todos && q.FieldByName("CAJA_").AsInteger() != caja) continue;
      {
        const std::unique_ptr<TTicket> entrada = EntradaLista(q, sesion.Query());
        entradas.push_back(rest::ToJsonText(transform.FromTicket(*entrada, borrador)));
      }
      borrador.Clear();
    }
    q.Close();
    for (const std::string& e : entradas) ll.ElementoEscrito([&](std::string& out) { out += e; });
    ll.Log(kLogRecoveredSession, "Enviados " + std::to_string(entradas.size()) + " tickets aparcados.");
  } catch (const std::exception& e) {
    ll.Fallo("Error recuperando tickets aparcados: ", e);
  }
}

// The device's ticket parked as it was sent (no repricing); a ticket without lines is not.
void AparcarTicketJSON(Llamada& ll) {
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  TTicket ticket;
  try {
    transform.ToTicket(ll.call.Json("JSONTicketAparcar"), ticket);
    if (ticket.GetNumLineas() > 0) AparcarEnTPV(sesion, ticket);
    ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, "UPD", "TICKET",
                                 "Aparcar ticket: " + IdentidadTicket(ticket), true, sesion);
    ll.Log(kLogRecoveredSession,
           "AparcarTicketJSON::Ticket aparcado en el localizador " + ticket.Localizador.LOCALIZADOR_);
  } catch (const std::exception& e) {
    ll.Fallo("Error aparcando ticket: ", e);
  }
}

}  // namespace

void RegistrarAparcar(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  Publicar(t, {
      {"GetTicketsAparcadosJSON",
       {jsonLogin, {"sCargarTodos", Kind::Text, Direction::In}, {"iCaja", Kind::Integer, Direction::In},
        {"sLocalizador", Kind::Text, Direction::In}, error},
       Kind::Json, GetTicketsAparcadosJSON,
       {.prefijoError = "Error en GetTicketsAparcadosJSON: ", .prefijoSesion = "Error en GetTicketsAparcadosJSON: ",
        .cuentaErrores = true, .ligera = true}},
      {"AparcarTicketJSON", {jsonLogin, {"JSONTicketAparcar", Kind::Json, Direction::In}, error}, Kind::None,
       AparcarTicketJSON,
       {.prefijoError = "Error aparcando ticket: ", .prefijoSesion = "Error aparcando ticket: ", .cuentaErrores = true}},
  });
}

}  // namespace api
