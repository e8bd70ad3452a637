// What a device's copy of a parked table may not change of what is stored: the waiters who stored
// the table and its lines. A copy is what the device wants; the stored row is what is true.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "sales/linea_venta.h"
#include "tickets/ticket.h"

namespace {

// What a unit of the line charges.
double PrecioUnidad(const TLineaVenta& l) { return l.PRECIO - l.ImporteDto; }

}  // namespace

bool TTicket::ConservaPrecio(const TLineaVenta& guardada, const TLineaVenta& copia) {
  return PrecioUnidad(copia) >= PrecioUnidad(guardada) - 0.005;
}

void TTicket::ConservarVendedores(const TTicket& guardado, const std::vector<const TLineaVenta*>& enCopia,
                                  const std::function<bool(const std::string&)>& puedeCambiar) {
  const std::string& suyo = guardado.Vendedor.GetVendedor();
  if (Vendedor.GetVendedor() != suyo && !puedeCambiar(suyo)) {
    Vendedor.SetVendedor(suyo);
    Vendedor.Nombre = guardado.Vendedor.Nombre;
  }
  const TListaLineas& suyas = guardado.GetListaLineas();
  for (size_t k = 0; k < suyas.size(); ++k) {
    if (!suyas[k] || !enCopia[k]) continue;
    const TLineaVenta& g = *suyas[k];
    // The copy's line as this ticket holds it: the pairing answers with its own lines.
    auto& l = const_cast<TLineaVenta&>(*enCopia[k]);
    // What counts is who the line is stored as: its own seller, else the table's.
    if (VendedorDeLinea(l) == guardado.VendedorDeLinea(g) || puedeCambiar(guardado.VendedorDeLinea(g))) continue;
    l.Vendedor.SetVendedor(g.Vendedor.GetVendedor());
    l.Vendedor.Nombre = g.Vendedor.Nombre;
  }
}
