// What the methods that act on a device's ticket make for their call: the JSON mapper and the
// ticket engine on the call's session container, the ticket rebuilt from the device's document,
// and the replies and log texts they share.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "api/marco_llamada.h"
#include "api/metodos_tickets.h"
#include "engine/cartova_methods.h"
#include "json/json_transform.h"
#include "service/service_log.h"

class TMesavantSessionData;
class TTicket;
namespace db {
class Query;
class Transaction;
}  // namespace db

namespace api {

class TrabajoTicket {
 public:
  // The mapper and the engine on the call's session container.
  explicit TrabajoTicket(Llamada& ll);

  // Fills `ticket` from the ticket document `documento`. Throws what the mapper throws.
  void Leer(const rapidjson::Value& documento, TTicket& ticket) { transform.ToTicket(documento, ticket); }
  // The reply becomes the ticket document of `ticket`.
  void Responder(TTicket& ticket);
  // An option of the caller's session is on ("S").
  bool Opcion(const char* clave) const { return motor.OpcionActiva(clave); }
  // Lines and totals recomputed with the session's options for prices with VAT, with surcharge
  // and offers, on `query`.
  void CalcularImportes(TTicket& ticket, db::Query& query);
  // One row of the operation log in the caller's name, visible.
  void RegistrarOperacion(const char* operacion, const std::string& descripcion);

  Llamada& ll;
  TMesavantSessionData& sesion;
  TJSONTransform transform;
  TCartovaMethods motor;
};

// A failure of a ticket method: `error` becomes the text the device gets for it and the record
// `prefijo` + its full text is logged at `nivel` in the caller's category.
void FalloTicket(Llamada& ll, const std::exception& e, LogLevel nivel, std::string_view prefijo = {});

// Rolls back the call's transaction `transaccion` (Transaction, TransactionTPV ...) when it is
// active, after a failure. Never throws.
void Deshacer(TMesavantSessionData& sesion, db::Transaction& (TMesavantSessionData::*transaccion)()) noexcept;

// How a ticket is named in the operation log: till, series and number zero-padded to at least
// two, two and seven digits (1, 3, 42 -> "01/03/0000042"); IdentidadTicket(ticket) names a
// parked ticket this way.
std::string IdentidadTicket(int caja, int serie, int numero);

// The kitchen send of `ticket` (next actions 2 and 3 of a synchronisation, and the send
// methods): with the ticket's turn held, a ticket an earlier send of the same ticket stored is
// taken up again (TCartovaMethods::RetomarEnvioGuardado), another parked ticket with its GUID is
// settled as `opcionGUID` says, the ticket is stored as the send leaves it, what is still to send is
// printed on the kitchen printers, and then the kitchen-monitor rows and the "sent" marks are
// stored; `aparcar` leaves it parked, else it stays open on the device and held for it. Nothing
// is printed for a ticket that could not be stored. Throws std::runtime_error with `prefijoGUID`
// and the engine's text when the GUID is refused, and with the engine's text when a step fails
// (`error` holds that text too).
void EnviarACocina(TCartovaMethods& motor, TTicket& ticket, int opcionGUID, bool aparcar,
                   std::string_view prefijoGUID, std::string& error);

// The refusal of a ticket that names no table.
inline constexpr const char* kSinLocalizador =
    "Localizador no existe, seleccione un localizador válido y vuelva a intentarlo.";

}  // namespace api
