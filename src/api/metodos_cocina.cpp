// The kitchen's progress on a table's orders: the kitchen-order lines of one parked ticket, or of
// every parked ticket of a table, with the preparation state, finished mark and incidents that the
// kitchen monitors record on them.
#include <string>

#include "api/marco_llamada.h"
#include "foundation/string_utils.h"
#include "json/json_transform.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "sales/lectura_lineas_venta.h"
#include "service/mesavant_session_data.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The rows of both methods, from FROM to WHERE; the table's version adds the kitchen order's
// locator and filters on it instead of on the parked ticket.
std::string Filas(bool porLocalizador) {
  std::string sql = "FROM LINEAVENTA_APARCADO LA "
                    "JOIN LINEACOMANDA LC ON LA.TICKET_=LC.TICKET_APARCADO AND LA.SERIE_=LC.SERIE_APARCADO "
                    "AND LA.CAJA_=LC.CAJA_APARCADO AND LA.NUM_LIN=LC.NUM_LIN ";
  if (porLocalizador) sql += "JOIN COMANDA C ON C.IDCOMANDA = LC.IDCOMANDA ";
  sql += "JOIN VENDEDOR V ON LA.VENDEDOR_=V.VENDEDOR_ ";
  sql += "JOIN MONITORCOCINA MC ON LC.CODMON_=MC.CODMON_ ";
  sql += porLocalizador ? "WHERE C.LOCALIZADOR=:LOCALIZADOR " : "WHERE LA.TICKET_=:TICKET_ AND LA.SERIE_=:SERIE_ ";
  return sql;
}

// The statement of both methods.
void PrepararConsulta(db::Query& q, bool porLocalizador) {
  q.Close();
  q.ClearSql();
  q.AddSql("SELECT V.VENDEDOR_, V.NOMBRE AS NOMVENDEDOR, LC.CONCEPTO, LC.ESEXTRA, LC.CANTIDAD AS CANT_COMANDA, "
           "LA.ORDENVIADO, LC.LORDART, LC.ESTADO_PREP, LC.COMENTARIO, LC.DESC_INCIDENCIA, LC.FINALIZADO ");
  q.AddSql(", LC.PARTEDEMENU, LC.LIN_ANULADA, LC.NUM_LIN, LC.CODMON_, MC.DESCMON ");
  if (porLocalizador) q.AddSql(", C.LOCALIZADOR ");
  q.AddSql(Filas(porLocalizador));
  q.AddSql("ORDER BY LC.LORDART ASC, LC.NUM_LIN ASC, LC.GRUPO, LC.IDLIN_COMANDA, LC.ESEXTRA ");
}

const char* SiNo(const db::Field& f) { return f.AsInteger() == 1 ? "S" : "N"; }

// One object per kitchen-order line, in the statement's order. A table's lines are counted and
// their memory reserved before they are read, as a ticket's are (a table may hold thousands).
// Rows appended before a failure stay in the reply.
void ResponderLineas(Llamada& ll, db::Query& q, bool porLocalizador) {
  auto& a = ll.Allocator();
  auto texto = [&](rapidjson::Value& o, const char* clave, const char* columna) {
    JSONAddPair(o, clave, q.FieldByName(columna).AsString(), a);
  };
  AbrirLineasGuardadas(q, Filas(porLocalizador).c_str());
  for (; !q.Eof(); q.Next()) {
    rapidjson::Value o(rapidjson::kObjectType);
    texto(o, "c", "CONCEPTO");
    texto(o, "e", "ESTADO_PREP");
    JSONAddPair(o, "f", SiNo(q.FieldByName("FINALIZADO")), a);
    JSONAddPair(o, "x", SiNo(q.FieldByName("ESEXTRA")), a);
    o.AddMember("d", q.FieldByName("NUM_LIN").AsInteger(), a);
    texto(o, "p", "PARTEDEMENU");
    JSONAddPair(o, "a", SiNo(q.FieldByName("LIN_ANULADA")), a);
    texto(o, "v", "VENDEDOR_");
    texto(o, "n", "NOMVENDEDOR");
    o.AddMember("u", q.FieldByName("CANT_COMANDA").AsDouble(), a);
    o.AddMember("o", q.FieldByName("ORDENVIADO").AsInteger(), a);
    o.AddMember("l", q.FieldByName("LORDART").AsInteger(), a);
    texto(o, "m", "COMENTARIO");
    texto(o, "i", "DESC_INCIDENCIA");
    if (porLocalizador) texto(o, "z", "LOCALIZADOR");
    texto(o, "cmon", "CODMON_");
    texto(o, "dmon", "DESCMON");
    ll.respuesta.PushBack(o, a);
  }
}

void ConsultaEstadoCocina(Llamada& ll) {
  db::Query& q = ll.Sesion().Query();
  PrepararConsulta(q, false);
  q.ParamByName("TICKET_").SetInteger(ll.call.Integer("iNumero"));
  q.ParamByName("SERIE_").SetInteger(ll.call.Integer("iSerie"));
  ResponderLineas(ll, q, false);
}

// Characters of a locator code (LOCALIZADOR_, and the LOCALIZADOR of a kitchen order).
constexpr std::size_t kLargoLocalizador = 3;

void ConsultaEstadoCocinaLoc(Llamada& ll) {
  const std::string localizador = ll.call.Text("sLocalizador");
  // A text longer than any locator code names no table: no kitchen order is its, and the
  // database would refuse to compare it with the column.
  if (Utf8Length(localizador) > kLargoLocalizador) return;
  db::Query& q = ll.Sesion().Query();
  PrepararConsulta(q, true);
  q.ParamByName("LOCALIZADOR").SetString(localizador);
  ResponderLineas(ll, q, true);
}

}  // namespace

void RegistrarCocina(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const Variante variante{.prefijoError = "Error cargando estado de comanda del ticket: ",
                          .prefijoSesion = "Error creando sesion: ",
                          .ligera = true};
  Publicar(t, {
      {"ConsultaEstadoCocina",
       {jsonLogin, {"iSerie", Kind::Integer, Direction::In}, {"iNumero", Kind::Integer, Direction::In}, error},
       Kind::Json, ConsultaEstadoCocina, variante},
      {"ConsultaEstadoCocinaLoc", {jsonLogin, {"sLocalizador", Kind::Text, Direction::In}, error}, Kind::Json,
       ConsultaEstadoCocinaLoc, variante},
  });
}

}  // namespace api
