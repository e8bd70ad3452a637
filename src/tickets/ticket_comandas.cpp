#include <stdexcept>

#include "tickets/ticket.h"

int TTicket::EnviarComanda(db::Statement&, db::Query&) { throw std::logic_error("not built yet"); }
int TTicket::MarcarComandaImpresa(db::Statement&) { throw std::logic_error("not built yet"); }
int TTicket::GetNumPendientesOrden() { throw std::logic_error("not built yet"); }
int TTicket::GetNumEnComanda() { throw std::logic_error("not built yet"); }
int TTicket::DesglosarMenu(TLineaVenta&, db::Query&, int) { throw std::logic_error("not built yet"); }
