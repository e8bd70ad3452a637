// A stock document that an invoice covers belongs to that invoice: the invoice's due dates, its
// drawing on the document's advances and its totals stand on it. Such a document is not deleted
// while the invoice stands; the invoice releases it first (deleting the invoice, or storing it
// without the document).
#pragma once

class TDocumentoAlmacen;
namespace db {
class Query;
}

namespace nota_facturada {

// Whether the stored row of `documento` (its kind, series and number) names no invoice. When it
// names one, the refusal ("No se puede eliminar el albarán 0001/0000001.\r\nEstá asociado a la
// factura 0001/0000007") is shown as a warning under "Eliminar albarán". Nothing is written.
bool PuedeBorrarse(db::Query& query, const TDocumentoAlmacen& documento);

}  // namespace nota_facturada
