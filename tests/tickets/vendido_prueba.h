// A table whose sale is told by its stored documents, and what each reader of those documents
// answers about it. Table M01 is parked ticket 1/7 of GUID kGUID with four lines, numbers 0 to 3,
// of articles A0 to A3 (a line's article is "A" and its number); its parts, bills and invoices
// are rows written straight into the documents' tables.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/articulo.h"
#include "platform/db/query.h"
#include "sales/linea_venta.h"
#include "tickets/lineas_pagadas.h"
#include "tickets/paradero_mesa.h"
#include "tickets/ticket.h"
#include "tickets/vendido.h"
#include "tills/caja.h"

namespace vendido_prueba {

inline const std::string kGUID = "mesa-g";
constexpr int kLineasMesa = 4;

inline std::string Articulo(int numero) { return "A" + std::to_string(numero); }

// The rows of a document of the sale: a final ticket (TICKET, LINEAVENTA) or a till invoice
// (FACTURA, LINEAFACTURA) of series `serie` and number `numero`, total `total`, `pagado` in cash,
// one unit of each line number of `lineas` at 1.
inline std::string Documento(bool factura, int serie, int numero, double total, double pagado,
                             const std::vector<int>& lineas) {
  const std::string d = factura ? "FACTURA" : "TICKET", l = factura ? "LINEAFACTURA" : "LINEAVENTA",
                    k = factura ? "FACTURA_" : "TICKET_", n = std::to_string(numero), s = std::to_string(serie);
  std::string sql = "INSERT INTO " + d + " (" + k + ", SERIE_, CAJA_, ID, IMPORTETOTAL, CONTADO) VALUES (" + n + ", " +
                    s + ", 1, '" + kGUID + "', " + std::to_string(total) + ", " + std::to_string(pagado) + ");";
  int fila = 0;
  for (const int linea : lineas)
    sql += "INSERT INTO " + l + " (" + k + ", SERIE_, CAJA_, NUM_LIN, NUM_LIN_ART, ARTICULO_, CANTIDAD, PRECIO) VALUES (" +
           n + ", " + s + ", 1, " + std::to_string(fila++) + ", " + std::to_string(linea) + ", '" + Articulo(linea) +
           "', 1, 1);";
  return sql;
}
inline std::string Ticket(int numero, double total, double pagado, const std::vector<int>& lineas) {
  return Documento(false, 1, numero, total, pagado, lineas);
}
inline std::string Factura(int numero, const std::vector<int>& lineas) {
  return Documento(true, 2, numero, static_cast<double>(lineas.size()), static_cast<double>(lineas.size()), lineas);
}
// The articles A0 to A5 and the table's parked row, naming final ticket 1/`ticketDef` as its own
// (none at 0).
inline std::string Mesa(int ticketDef) {
  std::string sql;
  for (int k = 0; k < 6; ++k)
    sql += "INSERT INTO ARTICULO (ARTICULO_, NOMBRE) VALUES ('" + Articulo(k) + "', '" + Articulo(k) + "');";
  return sql + "INSERT INTO TICKET_APARCADO (TICKET_, SERIE_, CAJA_, LOCALIZADOR, ID, TICKET_DEF, SERIE_DEF) VALUES (7, 1, 1, "
         "'M01', '" + kGUID + "', " + (ticketDef > 0 ? std::to_string(ticketDef) + ", 1" : std::string("NULL, NULL")) +
         ");";
}
// The table merged into M02's parked ticket 1/8, which takes over its final ticket.
inline const std::string kAgrupada = "UPDATE TICKET_APARCADO SET TICKET_ = 8, LOCALIZADOR = 'M02', ID = 'otra-g'";

// The parked table as stored, each line one unit; with `subida` >= 0, a device's copy of it that
// raises that line to two.
inline void Rellenar(TTicket& t, int subida = -1) {
  t.GUID = kGUID;
  t.Numero = t.NumeroAparcado = 7;
  t.Caja().Serie.SERIE_ = t.SerieAparcado = 1;
  for (int k = 0; k < kLineasMesa; ++k) {
    auto l = std::make_unique<TLineaVenta>();
    l->Articulo->SetCodigo(Articulo(k));
    l->SetCantidad(k == subida ? 2 : 1);
    l->SetPrecio(1);
    l->SetNumLinArt(k);
    l->Documento = &t;
    t.GetListaLineas().push_back(std::move(l));
  }
}

// What each reader answers while the table is parked.
struct Respuestas {
  std::vector<std::string> documentos;  // what a collection compares: the documents, by name
  std::string pagadas;                  // the lines a copy may not raise ("0 2 ")
  int siguiente = 0;                    // the first line number the table never used
  bool operator==(const Respuestas&) const = default;
};

inline Respuestas Preguntar(db::Query& q) {
  Respuestas r;
  for (const venta::Documento& d : venta::LeerVendido(q, kGUID).Documentos()) r.documentos.push_back(d.Nombre());
  TTicket guardado;
  Rellenar(guardado);
  for (int k = 0; k < kLineasMesa; ++k) {
    TTicket copia;
    Rellenar(copia, k);
    std::vector<const TLineaVenta*> enCopia;
    for (const auto& l : copia.GetListaLineas()) enCopia.push_back(l.get());
    try {
      JuzgarCopia(guardado, copia, enCopia, q);
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) != TTicket::kMesaCambiada) throw;
      r.pagadas += std::to_string(k) + " ";
    }
  }
  r.siguiente = PrimerNumeroNuncaUsado(guardado, q);
  return r;
}

// What a device naming the table is told once it has left (merged into another table without
// this service seeing it: what the documents say), asked on `q` whose transaction is undone after.
inline std::string ParaderoTrasAgrupar(db::Query& q) {
  q.SetSql(kAgrupada);
  q.ExecSql();
  const std::string cabecera = "El ticket aparcado 1/7 ya no está en la mesa: ";
  std::string texto = ParaderoMesa(q, 7, 1, kGUID);
  if (texto.rfind(cabecera, 0) == 0) texto.erase(0, cabecera.size());
  return texto;
}

}  // namespace vendido_prueba

namespace vendido_prueba {

// A case of the sale's documents and what every reader answers about it.
struct Caso {
  const char* nombre;
  std::string filas;       // the parked table and the documents
  Respuestas respuestas;   // while the table is parked
  std::string paradero;    // ParaderoMesa once the table was merged away
  std::string cerrada;     // TMesasCerradas::Paradero then, with nothing noted of the merge
};

inline const std::string kOtroDispositivo = "otro dispositivo lo ha agrupado con otra mesa o anulado.";
inline std::string Cobrada(const std::string& lista) {
  return "la mesa ya se ha cobrado (" + lista + ") y no queda nada por cobrar.";
}

inline std::vector<Caso> Casos() {
  return {
      {"no documents", Mesa(0), {{}, "", 4}, kOtroDispositivo, ""},
      {"a paid final ticket", Mesa(0) + Ticket(5, 2, 2, {0, 1}), {{"el ticket 1/5"}, "0 1 ", 4},
       Cobrada("el ticket 1/5"), "cobrado como el ticket 1/5"},
      {"a till invoice", Mesa(0) + Factura(3, {2}), {{"la factura 2/3"}, "2 ", 4}, Cobrada("la factura 2/3"),
       "cobrado como la factura 2/3"},
      // The bill holds a line the table deleted since: its number is still used.
      {"an unpaid consolidated final ticket", Mesa(6) + Ticket(6, 5, 0, {0, 1, 2, 3, 4}), {{}, "", 5},
       kOtroDispositivo, ""},
      {"a consolidated final ticket paid later", Mesa(6) + Ticket(6, 4, 4, {0, 1, 2, 3}),
       {{"el ticket 1/6"}, "0 1 2 3 ", 4}, Cobrada("el ticket 1/6"), "cobrado como el ticket 1/6"},
      // The second part sold a line the table deleted since.
      {"two parts", Mesa(0) + Ticket(5, 1, 1, {0}) + Ticket(9, 2, 2, {1, 5}),
       {{"el ticket 1/5", "el ticket 1/9"}, "0 1 ", 6}, Cobrada("el ticket 1/5, el ticket 1/9"),
       "cobrado como el ticket 1/5"},
      // A part paid the table's bill; the next consolidation made a bill of what is left.
      {"a part that paid the bill and the bill of the rest", Mesa(8) + Ticket(6, 1, 1, {0}) + Ticket(8, 3, 0, {1, 2, 3}),
       {{"el ticket 1/6"}, "0 ", 4}, Cobrada("el ticket 1/6"), "cobrado como el ticket 1/6"},
      // Told from a collection of nothing to pay only by the table that names it (after the
      // merge, the table it went into).
      {"a consolidated final ticket of nothing to pay", Mesa(6) + Ticket(6, 0, 0, {0, 1}), {{}, "", 4},
       kOtroDispositivo, ""},
      // An invoice took the table's last units while its bill of nothing to pay was unpaid: the
      // bill is marked so, and stays the table's bill once no table names it.
      {"a bill of nothing to pay an invoice took its table from",
       Mesa(0) + Ticket(6, 0, 0, {0, 1}) + "UPDATE TICKET SET FACTURADO = 'S' WHERE TICKET_ = 6;" + Factura(3, {0, 1}),
       {{"la factura 2/3"}, "0 1 ", 4}, Cobrada("la factura 2/3"), "cobrado como la factura 2/3"},
      {"a part of nothing to pay", Mesa(0) + Ticket(5, 0, 0, {0}), {{"el ticket 1/5"}, "0 ", 4},
       Cobrada("el ticket 1/5"), "cobrado como el ticket 1/5"},
      // A collection charged to a room names the room, whatever amount it noted for it.
      {"a part charged to a room", Mesa(0) + Ticket(5, 2, 0, {3}) +
           "UPDATE TICKET SET HABITACION_POSARIN = '102' WHERE TICKET_ = 5;",
       {{"el ticket 1/5"}, "3 ", 4}, Cobrada("el ticket 1/5"), "cobrado como el ticket 1/5"},
  };
}

}  // namespace vendido_prueba
