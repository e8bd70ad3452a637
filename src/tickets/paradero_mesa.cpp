/*
 * Builds the Spanish sentence a device gets about a parked ticket that has left its table, using
 * the caller's reason or, without one, the sale's stored documents.
 */
#include "tickets/paradero_mesa.h"

#include "tickets/vendido.h"

std::string ParaderoMesa(db::SqlCommand& sql, int numero, int serie, const std::string& guid,
                         const std::string& salida) {
  const std::string cabecera =
      "El ticket aparcado " + std::to_string(serie) + "/" + std::to_string(numero) + " ya no está en la mesa: ";
  // A reason from the caller ends here, before `sql` is used.
  if (!salida.empty()) return cabecera + "la mesa se ha " + salida + ".";
  // The final documents of the sale: its tickets, then its till invoices.
  const std::string cobrado = venta::LeerVendido(sql, guid).Lista();
  // Without a GUID a collection can't be ruled out, so that text names it too.
  return cabecera + (!cobrado.empty() ? "la mesa ya se ha cobrado (" + cobrado + ") y no queda nada por cobrar."
          : guid.empty()   ? std::string("otro dispositivo lo ha cobrado, agrupado con otra mesa o anulado.")
                           : std::string("otro dispositivo lo ha agrupado con otra mesa o anulado."));
}
