// A stock document that an invoice covers belongs to that invoice: the invoice's due dates, its
// drawing on the document's advances and its totals stand on it. Such a document is not deleted
// while the invoice stands, and no write changes what the invoice's totals stand on (its lines,
// or its discount, financial surcharge and carriage amounts); the invoice releases it first
// (deleting the invoice, or storing it without the document). Whether it is invoiced is read from
// its row as stored, under the row's lock, never from a copy's flags.
#pragma once

class TDocumentoAlmacen;
namespace db {
class Query;
}

namespace nota_facturada {

// An invoice by its series and number.
struct Factura {
  int serie = 0;
  int numero = 0;
};

// Whether the stored row of `documento` (its kind, series and number) names no invoice, read
// under the row's lock: the row is held first, until the caller's transaction ends (an invoice
// storing over the document at that moment is waited for), so that the answer stays true until the
// caller has deleted it. When it names one, the refusal ("No se puede eliminar el albarán
// 0001/0000001.\r\nEstá asociado a la factura 0001/0000007") is shown as a warning under "Eliminar
// albarán". Nothing else is written; a caller that stops rolls the hold back with its save point.
bool PuedeBorrarse(db::Query& query, const TDocumentoAlmacen& documento);

// Whether the copy `copia` of a stored note may be written over it as it stands: true when its
// row, held and read as PuedeBorrarse does, names no invoice, or names `conFactura` (the invoice a
// direct invoice rewrites together with its own note), or when what the copy would write leaves
// what the invoice's totals stand on as stored: the same stored lines (each under the number it
// is stored under, none added or dropped) with the same article, quantity, price, discounts,
// VAT and surcharge rates (the line's own and its article's on the line's side, which the note's
// amounts are recomputed with), withholding and levies, and the header's discount, financial
// surcharge and carriage amounts. A remark, an address or any other column may change. Otherwise
// the refusal ("No se puede modificar el albarán 0001/0000001.\r\nEstá asociado a la factura
// 0001/0000007") is shown as a warning under "Modificar albarán", and false; nothing is written
// but the hold.
bool PuedeReescribirse(db::Query& query, const TDocumentoAlmacen& copia, const Factura* conFactura = nullptr);

// Whether an invoice may be made, or rewritten, from the copy `copia` of a stored note: true when,
// its row held as PuedeBorrarse holds it, the copy holds what the invoice's totals take of the note
// as stored: the stored lines (each under the number it is stored under, none added or dropped)
// with everything PuedeReescribirse compares of them, the VAT and surcharge rates among them (the
// sales invoice recomputes each line's amounts with its article's rates, the purchase invoice adds
// up the amounts the copy made with them), and the header's discount, financial surcharge and
// carriage amounts. A note the invoice covers already is compared too: the invoice's own copy of
// it may have been edited. A line or amount the copy holds but whose store was refused (rolled
// back) makes it differ. Nothing is shown or written but the hold.
bool ComoGuardada(db::Query& query, const TDocumentoAlmacen& copia);

// Whether lines may be served or received into the stored note `nota`: true when its row, held
// and read as PuedeBorrarse does, names no invoice (a new line changes what the invoice charges);
// otherwise the refusal of PuedeReescribirse, and false.
bool PuedeTomarLineas(db::Query& query, const TDocumentoAlmacen& nota);

}  // namespace nota_facturada
