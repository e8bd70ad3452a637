// What a sale sold: the final documents stored for it. A device makes its ticket's GUID once, and
// every final ticket (TICKET, lines LINEAVENTA) and till invoice (FACTURA, lines LINEAFACTURA)
// collected from that ticket carries it in ID; each of their lines keeps the number (NUM_LIN_ART)
// the table's line had, and the document keeps how it was paid.
//
// The table's bill is not a document of the sale. A consolidation (a bill made final, a merge
// taking over the origin's) stores a final ticket for the table with no payment, and a collection
// of the table pays that same ticket later; until then its lines are the table's, still owed. The
// bill carries the GUID of the table it belongs to: a merge that hands the origin's bill to the
// destination gives it the destination's GUID (CuentaTraspasada), so that the collections that
// pay it, whole or by parts, are the destination's sale, found by every reader below by the table
// they belong to now. So a
// final ticket that carries no payment at all (CONTADO, TARJETA, CUENTA, VALE, OTRASFP, POSARIN
// and BONIFICACION all zero, and no room charged: HABITACION_POSARIN empty) is the table's bill,
// and left out, when its total is not zero (a collection pays its whole total, or charges it to a
// room), when a parked table names it as its final ticket (TICKET_DEF, SERIE_DEF of
// TICKET_APARCADO), or when an invoice took its table from it (FACTURADO 'S'): a collection of
// nothing to pay is told apart from a bill of nothing to pay only by those two, so a collection
// that pays the bill while the table keeps something (a part of its split bill) takes the bill's
// name off the parked row in the same transaction, and one that leaves the bill unpaid (only a
// ticket pays it: an invoice is a document of its own) and takes the table's last units marks the
// bill invoiced in its own transaction (CuentaFacturada), whatever the bill's amount: its units
// are on the invoices, and nobody pays the bill any more. A room charge of 0 and a part of free
// lines are thus sales, whatever their amounts, and a bill nobody paid never is. Decided here,
// from the rows read, for every reader below and for the one question asked of a single final
// ticket (Final); the bill's line numbers still count as used (SiguienteNumero).
//
// Its writes: the collection that takes a table's last units by an invoice while its bill is
// unpaid (QuitarDeLaMesa in engine/cobro.cpp) marks that bill (CuentaFacturada); the merge that
// hands the origin's unpaid bill to the destination (AgruparTickets, api/metodos_aparcados.cpp)
// gives it the destination's GUID (CuentaTraspasada).
//
// Its readers:
// - whether a final ticket is the table's unpaid bill (Final, through TTicket::EstadoTicketFinal):
//   the collection (Cobro::TomarMesa: it brings that bill up to date instead of storing another),
//   the consolidation (engine/consolidar.cpp: a bill paid is never consolidated over) and the
//   parked tables' doors (api/metodos_aparcados.cpp: the cancel and the merge of a table whose
//   bill is consolidated);
// - the collection (Cobro::TomarMesa, engine/cobro.cpp, through engine/venta_cobrada.h): a repeat
//   after a lost reply finds the document it stored, a part is judged against what was sold, and
//   a sale collected straight from a device sells no line twice (ComprobarNoCobradas);
// - a copy's write over a parked table (JuzgarCopia, tickets/lineas_pagadas.h): a copy may not
//   raise a line a document of the sale sold (Vende);
// - the line numbers a table never used (PrimerNumeroNuncaUsado, tickets/lineas_pagadas.h):
//   after every number a final document of the sale holds (SiguienteNumero);
// - where a table went (ParaderoMesa, tickets/paradero_mesa.h; engine/aparcar.cpp,
//   TTicket::UpdateAparcado, the collection): "la mesa ya se ha cobrado (<Lista>)";
// - what became of a table that left (TMesasCerradas::Paradero, service/mesas_cerradas.h; the
//   park's guard in service/bloqueos_aparcados.cpp and a send's in engine/aparcar.cpp): "cobrado
//   como <Cobrado>".
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace db {
class SqlCommand;
}

namespace venta {

// A line as collections tell it apart: the device's line number, the article, the quantity (to
// the thousandth) and the unit price (to the ten-thousandth).
using Linea = std::tuple<int, std::string, long long, long long>;

// How a document was paid, in cents: its customer, then cash, card, voucher, account, change and
// bonus. Two parts of one bill that sell the same lines but were paid otherwise are two sales.
using Pago = std::tuple<int, long long, long long, long long, long long, long long, long long>;

// A stored document of the sale.
struct Documento {
  bool factura = false;
  int serie = 0, numero = 0;
  long long total = 0;        // in cents
  Pago pago{};
  std::vector<Linea> lineas;  // ordered; a line's own row, not those of its set menu's dishes and extras
  // Each of those lines' number, article and the moment it was added, as stored ("dd/mm/yyyy
  // hh:nn:ss"; empty: none).
  std::vector<std::tuple<int, std::string, std::string>> momentos;
  // How texts for the device name it: "el ticket 1/22", "la factura 1/5".
  std::string Nombre() const;
};

// What the sale sold, as its stored documents say.
class Vendido {
 public:
  // The final tickets and till invoices of the sale, in order of kind (tickets first), series and
  // number; the table's bill left out.
  const std::vector<Documento>& Documentos() const& { return documentos_; }
  std::vector<Documento> Documentos() && { return std::move(documentos_); }
  // Whether a document of the sale holds a line of number `numero` and article `articulo`.
  bool Vende(int numero, const std::string& articulo) const;
  // One past the highest line number any final document with the GUID holds, the table's bill
  // included (its numbers were the table's); 0 when none holds a line.
  int SiguienteNumero() const { return siguiente_; }
  // The documents named one after another: "el ticket 1/5, la factura 1/2"; empty when none.
  std::string Lista() const;
  // The document that tells how the sale was collected: its first ticket, else its first
  // invoice ("el ticket 1/5", "la factura 1/2"); empty when none.
  std::string Cobrado() const;

 private:
  friend Vendido LeerVendidoDeCopia(db::SqlCommand& sql, const std::string& guid, int numero, int serie);
  std::vector<Documento> documentos_;
  int siguiente_ = 0;
};

// What final ticket `numero` of series `serie` is: not stored, the table's bill that no collection
// has paid yet, or a sale (the rule above). Read on `sql` (closed afterwards, its text replaced).
// Database errors reach the caller.
enum class Final { NoGuardado, Cuenta, Venta };
Final LeerFinal(db::SqlCommand& sql, int numero, int serie);

// Final ticket `numero` of series `serie`, the bill of a table an invoice takes the last units of
// while no collection has paid the bill, marked on `sql` (closed afterwards, its text replaced) as
// the bill it stays: no sale. REQUIRES: the table's parked row held, in the invoice's transaction.
// Database errors reach the caller.
void CuentaFacturada(db::SqlCommand& sql, int numero, int serie);

// Final ticket `numero` of series `serie`, the unpaid bill of a table merged into another, handed
// on `sql` (closed afterwards, its text replaced) to the table that takes it over, whose GUID is
// `guid`: the bill is that table's from now on. REQUIRES: both tables' parked rows held, in the
// merge's transaction. Database errors reach the caller.
void CuentaTraspasada(db::SqlCommand& sql, int numero, int serie, const std::string& guid);

// What the sale of GUID `guid` sold (nothing for an empty one), read on `sql` (closed afterwards,
// its text replaced). The documents are found by their GUID and their lines by key, never by
// reading a line table whole. Database errors reach the caller.
Vendido LeerVendido(db::SqlCommand& sql, const std::string& guid);

// The same, for the copy of a table no parked row stands for (a new table's park or send) that
// names final ticket `numero` of series `serie` as its own (its TicketDef; 0: none): that ticket is
// the table's bill too, whatever its total, when it carries the sale's GUID and no payment at all.
// Only a consolidation (or a bill's print) hands a device its final ticket's number, never a
// collection: so a bill of nothing to pay made final before the table was ever parked, which
// nothing else tells from a collection of nothing to pay, is the device's table still, and its
// park names it as the table's final ticket (then the rule above holds).
Vendido LeerVendidoDeCopia(db::SqlCommand& sql, const std::string& guid, int numero, int serie);

}  // namespace venta
