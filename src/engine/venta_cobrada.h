// What a collection compares of a sale with the documents stored for it (tickets/vendido.h): a
// collection asked for again after a lost reply finds what it stored by its lines and payment,
// and a sale collected straight from a device sells no line twice.
#pragma once

#include <string>
#include <vector>

#include "tickets/vendido.h"

class TLineaVenta;
class TTicket;

namespace venta {

// Line `linea` as collections tell it apart.
Linea LineaDe(const TLineaVenta& linea);

// The lines of `ticket`, ordered.
std::vector<Linea> LineasDe(const TTicket& ticket);

// The payment `ticket` carries.
Pago PagoDe(const TTicket& ticket);

// What the reply to a device's own last part asked again says, after the part's number, while the
// table still owes what the part asks: nothing in the request tells its repeat from another
// diner's equal part, so the reply says what was done (the part `documento`, "1/3", paid already)
// and what the other reading needs (the table taken again). A repeat then reads right, and another
// diner's payment is never told it was stored.
std::string ParteYaCobrada(const std::string& documento);

}  // namespace venta
