// What the methods that work on a device's ticket share: the ticket document as the reply, the
// reply of a failed call, the ticket's name in log texts and the duplicate-GUID choice a device
// sends with its ticket.
#pragma once

#include <string>

#include <rapidjson/document.h>

class TMesavantSessionData;
class TTicket;
struct TDerecho;

namespace api {

class Llamada;

// The reply becomes `documento`, a value made on the call's allocator (left null).
void ResponderTicket(Llamada& ll, rapidjson::Value& documento);
// The reply of a ticket call that failed: {"D": []}.
void ResponderSinTicket(Llamada& ll);
// The parked ticket as log texts name it: till, parked series and parked number, zero-padded to
// two, two and seven digits ("01/03/0000042").
std::string IdentidadTicket(const TTicket& ticket);
// What to do when another parked ticket holds the same GUID ("fe" of the ticket document): 0
// refuse, 1 keep the device's, 2 keep the parked one; 0 when absent. Throws
// std::invalid_argument when its text is not an integer.
int OpcionGUIDDuplicado(const rapidjson::Value& documento);
// How many lines still have no price of their own, so that the device must ask for one: lines
// that are no invitation and whose unit price, less the set menu's dish supplements or the
// extras' increments, is exactly 0. A line whose amount cannot be worked out counts as priced.
int LineasSinPrecio(TTicket& ticket);
// Parks `ticket` unlocked in the transaction of the session's SQLTPV and commits (rolls back and
// rethrows on failure). A ticket whose GUID another parked row holds takes over that row, so that
// parking it again (a retried call, a second device's copy) updates the row instead of adding a
// second one. Parking over another waiter's table that this device does not hold needs the right
// to delete tickets (EPermisos). With `retener` the parked ticket is held for the device instead,
// in the same transaction.
void AparcarEnTPV(TMesavantSessionData& sesion, TTicket& ticket, bool retener = false);

// The rights a profile grants, as the server methods enforce them for the user logged in on the
// call's session (never a seller code the device writes into a ticket), as the ticket engine made
// on `sesion` loads it. Each throws EPermisos with its text when the right is missing.
// `derecho`, whatever the ticket.
void ExigirDerecho(TMesavantSessionData& sesion, const TDerecho& derecho, const std::string& texto);
// `derecho` when the parked ticket `guardado`, as stored, is another waiter's (its seller is not
// the caller).
void ComprobarMesaAjena(TMesavantSessionData& sesion, const TTicket& guardado, const TDerecho& derecho,
                        const std::string& texto);
// `derecho` when the parked ticket `guardado`, as stored, holds a line another waiter stored (the
// line's seller, or the ticket's for a line that names none, is not the caller): for what would
// drop its lines.
void ComprobarLineasAjenas(TMesavantSessionData& sesion, const TTicket& guardado, const TDerecho& derecho,
                           const std::string& texto);
// Whether the parked ticket `guardado`, as stored, is the caller's to work on as a device's copy:
// her own table (its seller is the caller), or one her device took and holds.
bool MesaPropia(TMesavantSessionData& sesion, const TTicket& guardado);
// The right to negative lines when `ticket` has a line of negative quantity: a ticket is collected
// with such lines only by a user who may take back what was served.
void ComprobarLineasNegativas(TMesavantSessionData& sesion, TTicket& ticket);

}  // namespace api
