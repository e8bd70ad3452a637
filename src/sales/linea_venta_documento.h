// What a sale line reads of the document that owns it while it computes and stores itself: the
// seller who earns its commission, the key every stored row carries and the document's line
// counter. Storage needs the document; the line's amounts do without one.
#pragma once

#include "sales/linea_venta.h"

class TVendedor;

// The document number, till and series that every row of the line carries in `tabla`: the
// temporary number of a ticket's print copy, else the document's number.
struct ClaveLineas {
  int numero = 0;
  int caja = 0;
  int serie = 0;
};
// REQUIRES the line's document; throws std::logic_error without one.
ClaveLineas ClaveDocumento(const TLineaVenta& linea, TablaLineas tabla);
// The document's line counter as it stands, then advanced by one.
int SiguienteNumLin(TLineaVenta& linea);
// The line's own seller on a ticket (or without a document), the document's on any other.
const TVendedor& VendedorQueCuenta(const TLineaVenta& linea);
// The number and series of the parked ticket that owns the line, and its parked till.
struct ClaveAparcado {
  int ticket = 0;
  int serie = 0;
  int caja = 0;
};
ClaveAparcado AparcadoDocumento(const TLineaVenta& linea);
