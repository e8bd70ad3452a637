#include "sales/linea_venta_documento.h"

#include <stdexcept>

#include "sales/documento_venta.h"
#include "tickets/ticket.h"
#include "tills/caja.h"
#include "tills/serie.h"
#include "tills/vendedor.h"

namespace {

const TDocumentoVenta& Documento(const TLineaVenta& linea) {
  if (!linea.Documento) throw std::logic_error("a sale line is stored with its document");
  return *linea.Documento;
}

// Whether the document stands for a till ticket: its class name says so.
bool DocumentoEsTicket(const TDocumentoVenta& d) { return d.NombreClase == "TTicket"; }

// The ticket, when the document is one: its class name says so and its object is one (a
// document that only carries the name has none of a ticket's fields).
const TTicket* Ticket(const TDocumentoVenta& d) {
  return DocumentoEsTicket(d) ? dynamic_cast<const TTicket*>(&d) : nullptr;
}

}  // namespace

ClaveLineas ClaveDocumento(const TLineaVenta& linea, TablaLineas tabla) {
  const TDocumentoVenta& d = Documento(linea);
  ClaveLineas clave;
  clave.numero = d.GetNumero();
  if (tabla == TablaLineas::LineaVentaTemp)
    if (const TTicket* ticket = Ticket(d)) clave.numero = ticket->GetNumeroTemp();
  clave.caja = d.Caja().CAJA_;
  clave.serie = d.Caja().Serie.SERIE_;
  return clave;
}

int SiguienteNumLin(TLineaVenta& linea) {
  Documento(linea);
  return linea.Documento->NumLineas++;
}

const TVendedor& VendedorQueCuenta(const TLineaVenta& linea) {
  if (!linea.Documento || DocumentoEsTicket(*linea.Documento)) return linea.Vendedor;
  return linea.Documento->Vendedor;
}

ClaveAparcado AparcadoDocumento(const TLineaVenta& linea) {
  const TTicket* ticket = Ticket(Documento(linea));
  if (!ticket) throw std::logic_error("kitchen orders belong to parked tickets");
  return {ticket->NumeroAparcado, ticket->SerieAparcado, ticket->CajaAparcado};
}
