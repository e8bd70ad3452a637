// What became of the parked tables that left the floor: merged into another table, or cancelled.
// A device that lost the reply of a merge, a cancel or a kitchen send asks again; what it asked
// for is done, and the repeat is answered from here instead of being met as a table that is not
// there (or, for a send, as a new table). The service keeps them across a restart
// (TRecuerdoMesas); a collected table is known by its stored document instead.
#pragma once

#include <string>

#include "service/recuerdo_mesas.h"

namespace db {
class Query;
}

class TMesasCerradas {
 public:
  // How long and how many tables are remembered: a repeat comes within seconds of what it repeats.
  static constexpr std::chrono::hours kDuracion = TRecuerdoMesas::kDuracion;
  static constexpr size_t kMaximo = TRecuerdoMesas::kMaximo;

  using Destino = TRecuerdoMesas::Destino;
  using Salida = TRecuerdoMesas::Salida;

  // The tables that left as `recuerdo` keeps them. REQUIRES: it outlives this object.
  explicit TMesasCerradas(TRecuerdoMesas& recuerdo) : recuerdo_(recuerdo) {}

  // The parked ticket `numero` of series `serie` of database `bd`, whose GUID is `guid` (empty
  // when none), leaves as `salida` says: noted before its removal in `transaction` is committed,
  // and taken back when the ticket's row says that removal never committed
  // (service/nota_de_cambio.h). The oldest are forgotten past the bounds. Throws ENotaNoAnotada
  // when the note cannot be stored: the removal is not to be made.
  void AnotarAntes(const std::string& bd, int numero, int serie, const std::string& guid, const Salida& salida,
                   db::Transaction& transaction) {
    recuerdo_.SalidaPrevia({bd, numero, serie}, guid, salida, TTestigo::MesaQuitada(bd, numero, serie))
        .Seguir(transaction);
  }
  // What became of that parked ticket, or of the table of that GUID; none when not known.
  std::optional<Salida> PorNumero(const std::string& bd, int numero, int serie) const {
    return recuerdo_.SalidaPorNumero({bd, numero, serie});
  }
  std::optional<Salida> PorGUID(const std::string& bd, const std::string& guid) const {
    return recuerdo_.SalidaPorGUID({bd, guid});
  }
  // What became of it, to follow "la mesa se ha ": "agrupado en la mesa M02 (ticket aparcado
  // 1/8)" or "anulado".
  static std::string Texto(const Salida& salida);
  // What became of the table of GUID `guid` of database `bd` that no parked ticket carries any
  // more, to follow "se ha ": as this service saw it leave (Texto), else as the sale's documents
  // say (tickets/vendido.h: "cobrado como el ticket 1/5", "cobrado como la factura 1/2"; the
  // table's unpaid bill is none of them); empty when nothing is
  // known or a parked ticket still carries the GUID. For the copy of a new table that names its
  // final ticket (`numero` of series `serie`: venta::LeerVendidoDeCopia), that ticket is a sale
  // only once a collection of this service is on record for it. Reads on `query` (the caller's
  // transaction). Database errors reach the caller.
  std::string Paradero(db::Query& query, const std::string& bd, const std::string& guid, int numero = 0,
                       int serie = 0) const;

 private:
  TRecuerdoMesas& recuerdo_;
};
