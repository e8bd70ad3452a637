// The ticket's lines to and from the stored line tables of its forms.
#include "sales/lectura_lineas_venta.h"
#include "sales/linea_venta.h"
#include "tickets/ticket.h"

int TTicket::LeerLineas(db::Query& query, FormaLineas forma) {
  return LeerLineasVenta(query, lineas_, this, forma);
}

int TTicket::EscribirLineas(db::Statement& statement, const char* tabla, bool numerosPropios) {
  int escritas = 0;
  // Decided once for the whole list, so a write never mixes the lines' own numbers with list
  // positions.
  const bool propios = numerosPropios && NumeracionPropia(lineas_);
  for (size_t p = 0; p < lineas_.size(); ++p) {
    TLineaVenta* linea = lineas_[p].get();
    if (!linea) continue;
    // Null slots still use up a position: with slot 1 of three null, the lines get 0 and 2, and
    // the count returned is 2.
    if (!propios) linea->SetNumLinArt(static_cast<int>(p));
    linea->Documento = this;
    linea->Insert(statement, tabla);
    ++escritas;
  }
  return escritas;
}

std::string TTicket::VendedorDeLinea(const TLineaVenta& linea) const {
  const std::string propio = linea.Vendedor.GetVendedor();
  // The ticket's seller stands in only when the line names none.
  return propio.empty() ? Vendedor.GetVendedor() : propio;
}
