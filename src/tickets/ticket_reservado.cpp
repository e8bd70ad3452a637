#include <stdexcept>

#include "tickets/ticket.h"

int TTicket::GetNumeroReservado(db::Query&) { throw std::logic_error("not built yet"); }
int TTicket::SelectReservado(db::Query&) { throw std::logic_error("not built yet"); }
int TTicket::DeleteReservado(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::UpdateReservado(db::Statement&) { throw std::logic_error("not built yet"); }
void TTicket::SetDatosReservado(db::DataSet&) { throw std::logic_error("not built yet"); }
int TTicket::LoadLineasReservado(db::Query&) { throw std::logic_error("not built yet"); }
int TTicket::InsertLineasReservado(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::DeleteLineasReservado(db::Statement&) { throw std::logic_error("not built yet"); }
