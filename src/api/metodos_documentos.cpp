// Closed sales as a device looks back at them: the final tickets or till invoices of a day, of
// every waiter or of one, newest number first; and one of them whole, as the ticket or till-invoice
// document.
#include <string>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "json/json_miembro.h"
#include "json/json_ticket_valores.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "sales/conjunto_docs_venta.h"
#include "sales/factura_tpv.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The text of a request member; `porDefecto` when the device left it out.
std::string Opcion(const rapidjson::Value& datos, const char* clave, const char* porDefecto) {
  return json::HasMember(datos, clave) ? json::MemberText(datos, clave) : porDefecto;
}

// The integer of a request member; 0 when the device left it out.
int OpcionEntera(const rapidjson::Value& datos, const char* clave) {
  return json::HasMember(datos, clave) ? json::Integer(json::MemberText(datos, clave)) : 0;
}

// What a listing asks for: tickets or invoices, and which of them.
struct Consulta {
  bool tickets = true;
  TFiltroDocumentos filtro;
};

// "DOC" "T" (or absent) lists final tickets, anything else till invoices; "TIPO_FECHA" "T" (or
// absent) those closed on the day of "FECHA" (absent: today), "R" those of the shifts opened that
// day, anything else every one; "VENDEDOR" those of that waiter. Throws std::invalid_argument
// for a "FECHA" that is no date.
Consulta LeerConsulta(const rapidjson::Value& datos) {
  Consulta c;
  c.tickets = Opcion(datos, "DOC", "T") == "T";
  const std::string tipoFecha = Opcion(datos, "TIPO_FECHA", "T");
  const TDateTime fecha =
      json::HasMember(datos, "FECHA") ? json::DateTime(json::MemberText(datos, "FECHA")) : TDateTime::Now();
  if (tipoFecha == "R") c.filtro.FechaApertura = fecha;
  if (tipoFecha == "T") c.filtro.FechaCierre = fecha;
  c.filtro.Vendedor = Opcion(datos, "VENDEDOR", "");
  return c;
}

void GetDocumentos(Llamada& ll) {
  Consulta consulta;
  try {
    consulta = LeerConsulta(ll.call.Json("JSONDatos"));
  } catch (const std::exception& e) {
    ll.Fallo("", e);
    return;
  }
  db::Query& q = ll.Sesion().Query();
  if (consulta.tickets)
    TConjuntoDocsVenta::GetTickets(q, consulta.filtro);
  else
    TConjuntoDocsVenta::GetFacturas(q, consulta.filtro);
  // Every member is written, whatever its value. Without a day every stored document is listed:
  // the entries go out as text one by one. Entries written before a failure stay in the reply.
  for (q.First(); !q.Eof(); q.Next()) {
    ll.Elemento([&](auto& a) {
      using namespace json::ticket;
      rapidjson::Value o(rapidjson::kObjectType);
      Entero(o, "a", q.FieldByName(consulta.tickets ? "TICKET_" : "FACTURA_").AsInteger(), a);
      Entero(o, "b", q.FieldByName("CAJA_").AsInteger(), a);
      Entero(o, "c", q.FieldByName("SERIE_").AsInteger(), a);
      Entero(o, "e", q.FieldByName("TURNO").AsInteger(), a);
      Texto(o, "f", q.FieldByName("VENDEDOR_").AsString(), a);
      Texto(o, "g", q.FieldByName("LOCALIZADOR").AsString(), a);
      Fecha(o, "l", q.FieldByName("FECHACIERRE").AsDateTime(), a);
      Decimal(o, "s", q.FieldByName("IMPORTETOTAL").AsDouble(), a);
      if (consulta.tickets) Texto(o, "hab", q.FieldByName("HABITACION_POSARIN").AsString(), a);
      return o;
    });
  }
  q.Close();
  if (ll.Elementos() > 0)
    ll.Log(kLogRecoveredSession, "Exportados " + std::to_string(ll.Elementos()) + " documentos para consulta");
}

// One stored document whole; one that is not stored is refused, with an empty reply.
void GetDocumento(Llamada& ll) {
  const rapidjson::Value& datos = ll.call.Json("JSONDatos");
  const bool ticket = Opcion(datos, "DOC", "T") == "T";
  const int serie = OpcionEntera(datos, "SERIE");
  const int numero = OpcionEntera(datos, "NUMERO");
  TJSONTransform transform(ll.Sesion());
  db::Query& q = ll.Sesion().Query();
  rapidjson::Value documento;
  const std::string clave = " " + std::to_string(numero) + " de la serie " + std::to_string(serie);
  if (ticket) {
    TTicket t;
    t.SetNumero(numero);
    t.Caja().Serie.SetSerie(serie);
    if (t.Select(q) == 0) return ll.Fallo("No existe el ticket" + clave + ".");
    documento = transform.FromTicket(t, ll.Allocator());
  } else {
    TFacturaTPV f;
    f.SetNumero(numero);
    f.Caja().Serie.SetSerie(serie);
    if (f.Select(q) == 0) return ll.Fallo("No existe la factura" + clave + ".");
    documento = transform.FromFacturaTPV(f, ll.Allocator());
  }
  ResponderTicket(ll, documento);
}

}  // namespace

void RegistrarDocumentos(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const rest::Param jsonDatos{"JSONDatos", Kind::Json, Direction::In};
  Publicar(t, {
      {"GetDocumentos", {jsonLogin, jsonDatos, error}, Kind::Json, GetDocumentos,
       {.prefijoError = "Error exportando documentos: "}},
      {"GetDocumento", {jsonLogin, jsonDatos, error}, Kind::Json, GetDocumento, {.respuestaObjeto = true}},
  });
}

}  // namespace api
