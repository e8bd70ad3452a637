#include "sales/lectura_lineas_venta.h"
#include "tickets/ticket.h"

int TTicket::LeerLineas(db::Query& query, FormaLineas forma) {
  return LeerLineasVenta(query, lineas_, this, forma);
}
