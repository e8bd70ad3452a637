#include <stdexcept>

#include "tickets/ticket.h"

int TTicket::QuitarOfertas() { throw std::logic_error("not built yet"); }

void TTicket::AplicarOfertas(db::Query&) { throw std::logic_error("not built yet"); }

// Rebate agreements are not kept yet: a ticket has none to record on its lines or take back.
void TTicket::ActualizarRapeles(db::Statement&) {}

void TTicket::RevertirRapeles(db::Statement&) {}
