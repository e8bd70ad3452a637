#include <stdexcept>

#include "tickets/ticket.h"

int TTicket::GetSiguienteNumeroTemp(db::Query&, db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::InsertTemp(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::InsertLineasTemp(db::Statement&) { throw std::logic_error("not built yet"); }
