// A device closes a sale: the ticket it holds with the payment it took (cash, card, account,
// change and bonus, or a charge to a hotel room) becomes a final ticket or a till invoice, and the
// device learns its series and number.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/marco_llamada.h"
#include "api/trabajo_ticket.h"
#include "engine/cobro_pendiente.h"
#include "foundation/config_file.h"
#include "json/json_miembro.h"
#include "platform/db/query.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "platform/variant.h"
#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/turno.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

// The payment as the request gives it: a room charge of the whole ticket, or the amounts taken.
void LeerPago(const rapidjson::Value& peticion, TTicket& ticket) {
  ticket.SetContado(0);
  ticket.SetTarjeta(0);
  ticket.SetCuenta(0);
  ticket.SetVale(0);
  ticket.SetCambio(0);
  ticket.SetBonificacion(0);
  ticket.SetImportePosarin(0);
  ticket.SetHabitacionPosarin("");
  if (json::HasMember(peticion, "hot_res")) {
    // A room charge without its room could never be posted.
    ticket.SetHabitacionPosarin(json::RequiredText(peticion, "hot_hab"));
    ticket.SetImportePosarin(static_cast<float>(ticket.ImporteTotal));
    return;
  }
  const struct {
    const char* clave;
    void (TDocumentoVenta::*fijar)(double);
  } importes[] = {{"F", &TDocumentoVenta::SetContado},
                  {"H", &TDocumentoVenta::SetTarjeta},
                  {"G", &TDocumentoVenta::SetCuenta},
                  {"J", &TDocumentoVenta::SetCambio},
                  {"N", &TDocumentoVenta::SetBonificacion}};
  for (const auto& i : importes)
    if (json::HasMember(peticion, i.clave)) (ticket.*i.fijar)(json::Decimal(json::MemberText(peticion, i.clave)));
}

// A split bill collects only the lines with some quantity; the list loses its empty entries. The
// lines left out (each keeping the number the device gave it) go to `otrasPartes`: they are the
// other parts'.
void QuitarLineas(TTicket& ticket, bool dividido, TListaLineas& otrasPartes) {
  TListaLineas& lineas = ticket.GetListaLineas();
  TCartovaMethods::NumerarComoLaCopia(ticket);
  if (dividido)
    for (auto& l : lineas)
      if (l && l->CANTIDAD == 0.0) otrasPartes.push_back(std::move(l));
  lineas.erase(std::remove(lineas.begin(), lineas.end(), nullptr), lineas.end());
  // A line that cancels one of another part names no line of this part's document.
  for (auto& l : lineas)
    for (const auto& otra : otrasPartes)
      if (l->LineaAnulada == otra.get()) l->LineaAnulada = nullptr;
}

// Whether `sql` finds a row for `codigo` (bound as :CODIGO).
bool Existe(db::Query& q, const char* sql, int codigo) {
  q.Close();
  q.SetSql(sql);
  q.ParamByName("CODIGO").SetInteger(codigo);
  q.Open();
  const bool hay = q.RecordCount() > 0;
  q.Close();
  return hay;
}

// A ticket of a till, shift or customer that is not on file would be a sale nobody counts: no
// till closing takes it in and no customer's listing shows it. A ticket of no customer (0) is
// the till's own. The till invoice answers for its customer itself.
void ComprobarReferencias(TTicket& ticket, db::Query& q, bool factura, bool clienteLeido) {
  const int caja = ticket.Caja().CAJA_;
  if (!Existe(q, "SELECT CAJA_ FROM CAJA WHERE CAJA_ = :CODIGO", caja))
    throw std::runtime_error("La caja " + std::to_string(caja) + " no existe. No se puede cobrar.");
  if (!ticket.Turno.EstaAbierto(q))
    throw std::runtime_error("El turno " + std::to_string(ticket.Turno.TURNO) + " de la caja " +
                             std::to_string(caja) + " de fecha " + ticket.Turno.FECHA_APERTURA.FormatDate() +
                             " no existe. No se puede cobrar.");
  if (!factura && !clienteLeido && ticket.Cliente.CLIENTE_ != 0)
    throw std::runtime_error("El cliente " + std::to_string(ticket.Cliente.CLIENTE_) +
                             " no existe. No se puede cobrar.");
}

// The reply of a collection that stored nothing: no series and number, one blank.
void CobroFallido(Llamada& ll) {
  ll.respuesta.SetObject();
  JSONAddPair(ll.respuesta, "O", " ", ll.Allocator());
}

void CobrarTicketJSON(Llamada& ll) {
  TrabajoTicket tt(ll);
  TMesavantSessionData& sesion = tt.sesion;
  try {
    sesion.LoadConfigFile(json::Integer(tt.motor.GetOpcion("FIELD_BD_CONFIG")));
    if (sesion.Config && sesion.Config->TicketBai.Activado)
      throw std::runtime_error("No se pueden cobrar tickets desde Mesav@nt con TicketBai activado.");
    const rapidjson::Value& peticion = ll.call.Json("JSONTicketACobrar");
    TTicket ticket;
    tt.Leer(peticion, ticket);
    ticket.SetEliminarComandaCerrarVenta(tt.Opcion("ELIMINAR_COMANDA_CERRAR_VENTA"));
    if (ticket.Turno.EstaCerrado(sesion.Query()))
      throw std::runtime_error("Ticket del turno " + std::to_string(ticket.Turno.TURNO) + " de fecha " +
                               ticket.Turno.FECHA_APERTURA.FormatDate() +
                               ". El turno ya se ha cerrado. No se puede cobrar.");
    LeerPago(peticion, ticket);
    const bool dividido = ll.call.Integer("dividido") != 0;
    TListaLineas otrasPartes;
    QuitarLineas(ticket, dividido, otrasPartes);
    ComprobarLineasNegativas(tt.sesion, ticket);
    if (json::HasMember(peticion, "i")) ticket.Cliente.SetCodigo(json::Integer(json::MemberText(peticion, "i")));
    const bool clienteLeido = ticket.Cliente.Select(sesion.Query()) > 0;
    const bool factura = ll.call.Integer("factura") != 0;
    ComprobarReferencias(ticket, sesion.Query(), factura, clienteLeido);
    ticket.SetNumero(0);
    std::string mensaje;
    bool repetido = false;
    tt.motor.CobrarTicket(ticket, peticion, mensaje, ll.error, ll.call.Integer("imprimir") != 0, factura,
                          &repetido, dividido ? &otrasPartes : nullptr, ll.dispositivo);
    // A document that was stored reaches the device with its series and number whatever came
    // after it (a print that failed, a room charge not kept): a device that is told the sale
    // failed collects it again.
    if (mensaje == "0") {
      JSONAddPair(ll.respuesta, "O", " ", ll.Allocator());
      return;
    }
    JSONAddPair(ll.respuesta, "O", mensaje, ll.Allocator());
    if (!ll.error.empty()) {
      ll.error = "Cobrado " + mensaje + ", pero: " + ll.error;
      ll.Log(kLogError, ll.error);
    }
    if (repetido) return;
    tt.RegistrarOperacion("INS", "Alta nuevo ticket: " +
                                     IdentidadTicket(ticket.Caja().CAJA_, ticket.Caja().Serie.SERIE_, ticket.Numero) +
                                     " por importe de " + FormatAmount(ticket.ImporteTotal));
  } catch (const std::exception& e) {
    FalloTicket(ll, e, kLogError);
    CobroFallido(ll);
  }
}

}  // namespace

void RegistrarCobro(rest::MethodTable& t) {
  // A service stopped between a collection's commit and its receipt or room charge finishes the
  // charge at its next start, and a charge still due is retried on the service's timer.
  TMesavantServerData::AlArrancar(TerminarAlArrancar);
  TMesavantServerData::CadaRato(TerminarDebidos);
  const rest::Param error{"error", Kind::Text, Direction::Var};
  auto entero = [](const char* nombre) { return rest::Param{nombre, Kind::Integer, Direction::In}; };
  Publicar(t, {
      {"CobrarTicketJSON",
       {{"JSONLogin", Kind::Json, Direction::In}, {"JSONTicketACobrar", Kind::Json, Direction::In}, entero("factura"),
        entero("dividido"), entero("imprimir"), {"localizador_", Kind::Text, Direction::In}, error},
       Kind::Json, CobrarTicketJSON, {.respuestaObjeto = true, .respuestaFallo = CobroFallido}},
  });
}

}  // namespace api
