// What the collections of one sale have stored. A device makes its ticket's GUID once, and every
// final ticket and till invoice collected from that ticket carries it; each of their lines keeps
// the number the device's copy gave it, and the document keeps how it was paid. By them a
// collection asked for again after a lost reply finds what it stored, and a sale collected
// straight from a device sells no line twice.
#pragma once

#include <string>
#include <tuple>
#include <vector>

class TTicket;
namespace db {
class Query;
}

namespace venta {

// A line as collections tell it apart: the device's line number, the article, the quantity (to
// the thousandth) and the unit price (to the ten-thousandth).
using Linea = std::tuple<int, std::string, long long, long long>;

// The lines of `ticket`, ordered.
std::vector<Linea> LineasDe(const TTicket& ticket);

// How a document was paid, in cents: its customer, then cash, card, voucher, account, change and
// bonus. Two parts of one bill that sell the same lines but were paid otherwise are two sales.
using Pago = std::tuple<int, long long, long long, long long, long long, long long, long long>;

// The payment `ticket` carries.
Pago PagoDe(const TTicket& ticket);

// A stored document of the sale.
struct Documento {
  bool factura = false;
  int serie = 0, numero = 0;
  long long total = 0;        // in cents
  Pago pago{};
  std::vector<Linea> lineas;  // ordered
  // How texts for the device name it: "el ticket 1/22", "la factura 1/5".
  std::string Nombre() const;
};

// A final ticket of the sale that a consolidation stored for its table and no collection has paid
// yet: its lines are the table's, not a collection's, and the documents leave it out.
struct Pendiente {
  int numero = 0, serie = 0;
};

// The final tickets and till invoices stored with GUID `guid` (none for an empty one), in order
// of kind, series and number, each with its lines (a line's own row, not those of its set menu's
// dishes and extras), read on `query`; `pendiente` left out.
std::vector<Documento> Documentos(db::Query& query, const std::string& guid, Pendiente pendiente);

}  // namespace venta
