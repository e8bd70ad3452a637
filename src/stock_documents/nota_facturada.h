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

// Whether the stored row of `documento` (its kind, series and number) names no invoice, read
// under the row's lock: the row is held first, until the caller's transaction ends (an invoice
// storing over the document at that moment is waited for), so that the answer stays true until the
// caller has deleted it. When it names one, the refusal ("No se puede eliminar el albarán
// 0001/0000001.\r\nEstá asociado a la factura 0001/0000007") is shown as a warning under "Eliminar
// albarán". Nothing else is written; a caller that stops rolls the hold back with its save point.
bool PuedeBorrarse(db::Query& query, const TDocumentoAlmacen& documento);

}  // namespace nota_facturada
