// The ticket's lines to and from the stored line tables of its forms.
#include "sales/lectura_lineas_venta.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

int TTicket::LeerLineas(db::Query& query, FormaLineas forma) {
  return LeerLineasVenta(query, lineas_, this, forma);
}

int TTicket::EscribirLineas(db::Statement& statement, const char* tabla) {
  int escritas = 0;
  for (size_t p = 0; p < lineas_.size(); ++p) {
    TLineaVenta* linea = lineas_[p].get();
    if (!linea) continue;
    linea->SetNumLinArt(static_cast<int>(p));
    linea->Documento = this;
    linea->Insert(statement, tabla);
    ++escritas;
  }
  return escritas;
}
