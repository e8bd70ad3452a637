// Whether an invoice's stored due dates hold money that has moved: a due date remitted to the
// bank, or carrying a payment or collection, whole or in part. Replacing those due dates (storing
// the invoice again with new ones) or removing them (deleting the invoice) would take that money
// back off the party's account, so every path that would do either asks here first and stops.
// What the invoice itself drew on advances is not such a payment: replacing or removing its due
// dates gives the advances back and the invoice draws on them again when stored.
#pragma once

#include "stock_documents/factura_almacen.h"

namespace vencimientos_con_pago {

// What the caller was about to do to the invoice: store it again ("modificar", caption "Modificar
// factura") or delete it ("eliminar", caption "Eliminar factura").
enum class Accion { Modificar, Eliminar };

// Whether a stored due date of the invoice has had money moved on it, as its stored rows say now
// (EstadoVencimiento::ConDineroMovido: remitted, carrying a movement after its origin that is not
// the invoice's own drawing on an advance, or marked settled without such a drawing). Nothing is
// held, written or shown.
bool HayPago(db::Query& query, const LadoFactura& lado, int serie, int numero);

// Whether the invoice's stored due dates may be replaced or removed for `accion`. Each is held
// until the caller's transaction ends and read under that hold (vencimiento_guardado::Retener),
// by the same rule as HayPago, so that the answer stays true until the caller is done: no payment lands on them in between. When they may not, the holds
// are given back (a refusal keeps nothing held) and the refusal ("No se puede <accion> la factura
// 0001/0000007 ya que tiene vencimientos pagados y/o remesados", the side's word) is shown as a
// warning under the action's caption. Nothing else is written.
bool PuedenQuitarse(db::Query& query, const LadoFactura& lado, int serie, int numero, Accion accion);

}  // namespace vencimientos_con_pago
