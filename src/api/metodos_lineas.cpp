// Adding one line to the ticket a device is building: an article with its extras, a combination
// of a base and a combinable article, a breakdown of an article, or a set menu with the dishes
// chosen for its courses. The device sends its whole ticket; the engine appends the line with
// its checks, prices and totals, and the device gets the ticket back. Nothing of the ticket is
// stored. The older forms take plain texts and run the current form they stand for.
#include <memory>
#include <string>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "catalogue/menu_tpv.h"
#include "catalogue/propiedad.h"
#include "catalogue/valor_propiedad.h"
#include "engine/cartova_methods.h"
#include "json/json_miembro.h"
#include "json/json_transform.h"
#include "platform/rest/call.h"
#include "platform/rest/method_table.h"
#include "service/mesavant_server_data.h"
#include "service/mesavant_session_data.h"
#include "service/service_health.h"
#include "tickets/ticket.h"

namespace api {
namespace {

using rest::Direction;
using rest::Kind;

enum class Clase { Articulo, Combinado, Desglose, Menu };

// What the device asks for, as the current forms read it from "JSONDatos".
struct Peticion {
  std::string art, bas, com, prp, val, men, uds;
  bool stock = false;  // "stk" exactly "S"
};

Peticion LeerDatos(const rapidjson::Value& datos) {
  auto m = [&](const char* clave) { return json::MemberText(datos, clave); };
  return {m("art"), m("bas"), m("com"), m("prp"), m("val"), m("men"), m("uds"), m("stk") == "S"};
}

// A code as the older forms send it: one leading "^" is dropped.
std::string SinCaret(const std::string& texto) {
  return !texto.empty() && texto.front() == '^' ? texto.substr(1) : texto;
}

// The words of the log texts that name what was added.
std::string QueSeAnade(Clase clase, const Peticion& p) {
  switch (clase) {
    case Clase::Articulo: return p.uds + " uds del artículo " + p.art;
    case Clase::Combinado: return p.uds + " uds del artículo combinado " + p.bas + "&" + p.com;
    case Clase::Desglose: return p.uds + " uds del desglose " + p.val + " del artículo " + p.art;
    case Clase::Menu: return p.uds + " uds del menu " + p.men;
  }
  return {};
}

// The work every form shares. `cuenta`: the call goes to the service's error counter (the
// article line, which devices call most).
void AnadirLinea(Llamada& ll, Clase clase, const Peticion& p, bool cuenta) {
  TMesavantSessionData& sesion = ll.Sesion();
  TJSONTransform transform(sesion);
  TCartovaMethods motor(sesion);
  TTicket ticket;
  std::unique_ptr<TMenuTPV> menu;  // the set menu a set-menu line is made from
  try {
    const rapidjson::Value& documento = ll.call.Json("JSONTicket");
    transform.ToTicket(documento, ticket);
    bool pedirPrecio = false;
    int indice = 0;
    std::string avisos;
    switch (clase) {
      case Clase::Articulo:
        indice = motor.AddLineaTicket(ticket, p.art, p.uds, &ll.call.Json("JSONExtras"), ll.error, pedirPrecio,
                                      ll.dispositivo);
        break;
      case Clase::Combinado: {
        TValorPropiedad valor;
        auto propiedad = std::make_unique<TPropiedad>();
        propiedad->SetCodigo(p.prp);
        valor.PoseerPropiedad(std::move(propiedad));
        valor.SetValor(p.val);
        indice = motor.AddLineaTicketCombinado(ticket, p.bas, p.com, p.uds, ll.error, pedirPrecio, ll.dispositivo,
                                               valor);
        break;
      }
      case Clase::Desglose:
        indice = motor.AddLineaTicketDesglose(ticket, p.art, p.prp, p.val, p.uds, &ll.call.Json("JSONExtras"),
                                              ll.error, pedirPrecio, ll.dispositivo);
        break;
      case Clase::Menu: {
        // A ticket the device synchronised is priced again first, and an earlier line still
        // without a price makes the device ask for it.
        if (json::HasMember(documento, "SINC")) {
          motor.RecalcularTicket(ticket, false);
          if (motor.OpcionActiva("PEDIR_TARIFA_LIBRE") && LineasSinPrecio(ticket) > 0) pedirPrecio = true;
        }
        menu = std::make_unique<TMenuTPV>();
        bool impreso = false;
        transform.ToLineasMenu(ll.call.Json("JSONLineasMenu"), *menu, avisos, impreso);
        indice = motor.AddLineaMenu(ticket, *menu, p.uds, ll.error, pedirPrecio, impreso, ll.dispositivo);
        break;
      }
    }
    rapidjson::Value respuesta = transform.FromTicket(ticket, ll.Allocator());
    ResponderTicket(ll, respuesta);
    if (pedirPrecio) JSONAddPair(ll.respuesta, "M", "si", ll.Allocator());
    const std::string que = QueSeAnade(clase, p);
    ll.Datos().WriteOperationLog(ll.login, ll.dispositivo, "INS", "LINTIC", "Insertar línea ticket artículo: " + que,
                                 true, sesion);
    ll.Log(kLogRecoveredSession, "Añadidas " + que + " a ticket.");
    if (cuenta) ll.Datos().Health().ResetErrorCount();
    // A refused line was never added: the index the engine gave back then names another line,
    // whose stock is no news to the waiter.
    if (p.stock && ll.error.empty()) {
      try {
        std::string aviso;
        if (motor.ComprobarStockMinimo(ticket, indice, aviso)) {
          if (!avisos.empty()) avisos += "\n\n";
          avisos += aviso;
        }
      } catch (const std::exception& e) {
        ll.Log(kLogError, std::string("Error controlando stock mínimo ") + e.what());
      }
    }
    if (!avisos.empty()) JSONAddPair(ll.respuesta, "WRN", avisos, ll.Allocator());
  } catch (const std::exception& e) {
    ll.error = ll.TextoParaDispositivo(e);
    ll.Log(kLogError, e.what());
    ResponderSinTicket(ll);
    if (cuenta) ll.Datos().Health().CountAccessViolation(e);
  } catch (...) {
    if (!cuenta) throw;
    ResponderSinTicket(ll);
    ll.Datos().Health().CountRuntimeError();
  }
}

void AddLineaTicket_v2(Llamada& ll) {
  AnadirLinea(ll, Clase::Articulo, LeerDatos(ll.call.Json("JSONDatos")), true);
}
void AddLineaTicketCombinado_v3(Llamada& ll) {
  AnadirLinea(ll, Clase::Combinado, LeerDatos(ll.call.Json("JSONDatos")), false);
}
void AddLineaTicketDesglose_v2(Llamada& ll) {
  AnadirLinea(ll, Clase::Desglose, LeerDatos(ll.call.Json("JSONDatos")), false);
}
void AddLineaMenu_v2(Llamada& ll) { AnadirLinea(ll, Clase::Menu, LeerDatos(ll.call.Json("JSONDatos")), false); }

// The older forms never ask for the stock check.
void AddLineaTicket(Llamada& ll) {
  Peticion p;
  p.art = SinCaret(ll.call.Text("articulo_"));
  p.uds = ll.call.Text("cantidad");
  AnadirLinea(ll, Clase::Articulo, p, true);
}
Peticion Combinado(Llamada& ll) {
  Peticion p;
  p.bas = SinCaret(ll.call.Text("articuloBase_"));
  p.com = SinCaret(ll.call.Text("articuloComb_"));
  p.uds = ll.call.Text("cantidad");
  return p;
}
// The oldest form has no property: the combination is looked up without one.
void AddLineaTicketCombinado(Llamada& ll) { AnadirLinea(ll, Clase::Combinado, Combinado(ll), false); }
void AddLineaTicketCombinadoV2(Llamada& ll) {
  Peticion p = Combinado(ll);
  p.prp = SinCaret(ll.call.Text("propiedad_"));
  p.val = SinCaret(ll.call.Text("valor_"));
  AnadirLinea(ll, Clase::Combinado, p, false);
}
void AddLineaTicketDesglose(Llamada& ll) {
  Peticion p;
  p.art = SinCaret(ll.call.Text("articulo_"));
  p.prp = SinCaret(ll.call.Text("descripcionProp"));
  p.val = SinCaret(ll.call.Text("valorProp"));
  p.uds = ll.call.Text("cantidad");
  AnadirLinea(ll, Clase::Desglose, p, false);
}
void AddLineaMenu(Llamada& ll) {
  Peticion p;
  p.men = SinCaret(ll.call.Text("menu_"));
  p.uds = ll.call.Text("cantidad");
  AnadirLinea(ll, Clase::Menu, p, false);
}

}  // namespace

void RegistrarLineas(rest::MethodTable& t) {
  const rest::Param error{"error", Kind::Text, Direction::Var};
  const rest::Param jsonLogin{"JSONLogin", Kind::Json, Direction::In};
  const rest::Param jsonTicket{"JSONTicket", Kind::Json, Direction::In};
  const rest::Param datos{"JSONDatos", Kind::Json, Direction::In};
  const rest::Param extras{"JSONExtras", Kind::Json, Direction::In};
  const rest::Param lineasMenu{"JSONLineasMenu", Kind::Json, Direction::In};
  auto texto = [](const char* nombre) { return rest::Param{nombre, Kind::Text, Direction::In}; };
  const Variante v{.respuestaObjeto = true, .respuestaFallo = ResponderSinTicket};
  Publicar(t, {
      {"AddLineaTicket", {jsonLogin, jsonTicket, texto("articulo_"), texto("cantidad"), extras, error}, Kind::Json,
       AddLineaTicket, v},
      {"AddLineaTicket_v2", {jsonLogin, jsonTicket, datos, extras, error}, Kind::Json, AddLineaTicket_v2, v},
      {"AddLineaTicketCombinado",
       {jsonLogin, jsonTicket, texto("articuloBase_"), texto("articuloComb_"), texto("cantidad"), error}, Kind::Json,
       AddLineaTicketCombinado, v},
      {"AddLineaTicketCombinadoV2",
       {jsonLogin, jsonTicket, texto("articuloBase_"), texto("articuloComb_"), texto("cantidad"),
        texto("propiedad_"), texto("valor_"), error},
       Kind::Json, AddLineaTicketCombinadoV2, v},
      {"AddLineaTicketCombinado_v3", {jsonLogin, jsonTicket, datos, error}, Kind::Json, AddLineaTicketCombinado_v3, v},
      {"AddLineaTicketDesglose",
       {jsonLogin, jsonTicket, texto("articulo_"), texto("descripcionProp"), texto("valorProp"), texto("cantidad"),
        extras, error},
       Kind::Json, AddLineaTicketDesglose, v},
      {"AddLineaTicketDesglose_v2", {jsonLogin, jsonTicket, datos, extras, error}, Kind::Json,
       AddLineaTicketDesglose_v2, v},
      {"AddLineaMenu", {jsonLogin, jsonTicket, texto("menu_"), lineasMenu, texto("cantidad"), error}, Kind::Json,
       AddLineaMenu, v},
      {"AddLineaMenu_v2", {jsonLogin, jsonTicket, datos, lineasMenu, error}, Kind::Json, AddLineaMenu_v2, v},
  });
}

}  // namespace api
