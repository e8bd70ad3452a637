// The due dates a stock document's total is split into when an invoice takes it: receivable ones
// for an exit document, payable ones for an entry document, by the document's payment method and
// the party's payment days. One splitter serves both sides; what differs is its side rules.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/date_time.h"

class TCliente;
class TDocumentoAlmacen;
class TProveedor;

// The invoice that took a document, as the due dates read it: its date (the base of terms
// counted from the invoice), series code and number (the due dates' concept and invoice
// reference) and its customer or supplier (copied into each due date; the document's own party
// stands in while the invoice names none). Set on the document by the invoice; not owned.
struct TFacturaDocumento {
  TDateTime Fecha;
  int Serie = 0;
  int Numero = 0;
  const TCliente* Cliente = nullptr;
  const TProveedor* Proveedor = nullptr;
};

namespace vencimientos_almacen {

// What tells the two sides' due dates apart.
struct Reglas {
  // Terms from the invoice of up to six instalments: a due date that falls past February from
  // the 30th or 31st of January goes to the last day of February (exit), or takes the two-day
  // reduction every other term takes (entry).
  bool finDeFebrero = false;
  // A rectifying series writes "Vto. Fra/Rect. " (exit); the entry side always "Vto. Fra. ".
  bool conceptoRectificativa = false;
  int diaPago[3] = {0, 0, 0};  // the party's payment days, 0 unset
};

// Appends to `lista` the due dates of the document's total (V is TVencimientoCobro or
// TVencimientoPago), each given its party and invoice reference by `parte`, numbered on from the list's last entry,
// and returns how many it made (0 without a list, and for manual amounts 'M'). The last entry
// of the list absorbs the rounding difference of the new instalments. Each amount is rounded to
// cents half away from zero on the value the total holds (half of a stored 10.01 is a little
// under 5.005, so 5.00). Runs with the thread's
// rounding direction upward and puts it back afterwards. Instalments past the sixth of a
// percentage method add nothing (the last absorbs the rest); any number of instalments is safe.
template <class V>
int Calcular(TDocumentoAlmacen& documento, const Reglas& reglas,
             std::vector<std::unique_ptr<V>>* lista, const std::function<void(V&)>& parte);

}  // namespace vencimientos_almacen
