#include <stdexcept>

#include "tickets/ticket.h"

void TTicket::AgruparTicket(db::Query&, db::Statement&, int, int, int) { throw std::logic_error("not built yet"); }
bool TTicket::ExisteGUIDAparcado(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::SelectAparcadoPorGUID(db::Query&) { throw std::logic_error("not built yet"); }
