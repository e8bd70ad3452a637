// What a collection compares of a sale with the documents stored for it (tickets/vendido.h): a
// collection asked for again after a lost reply finds what it stored by its lines and payment,
// and a sale collected straight from a device sells no line twice.
#pragma once

#include <vector>

#include "tickets/vendido.h"

class TTicket;

namespace venta {

// The lines of `ticket`, ordered.
std::vector<Linea> LineasDe(const TTicket& ticket);

// The payment `ticket` carries.
Pago PagoDe(const TTicket& ticket);

}  // namespace venta
