// The table the kitchen was last told a parked ticket sits at: the table its kitchen order's
// header (COMANDA) names. A table moved while its slip could not print is stored at its new table
// while the kitchen still has the old one; the move asked again compares the two and prints the
// slip the kitchen never got, from the table the kitchen has to the new one.
//
// Doors, every write of the kitchen order's table (COMANDA.LOCALIZADOR, TIPOLOCALIZADOR):
// - the first send of a table writes the header with the table it sits at
//   (TTicket::EnviarComanda, ticket_comandas.cpp);
// - a merge hands the origin's kitchen orders to the destination at the destination's table
//   (TTicket::AgruparTicket, ticket_fusion.cpp): the kitchen is not told of a merge by a slip;
// - a move writes its new table with Avisada once its table-change slip has printed, or once no
//   slip was due (nothing of the table in the kitchen, or the slips turned off), and never when a
//   slip failed (CambiarLocalizadorTicketAparcado).
// A cancel or a collection deletes the header with its table. A kitchen without kitchen monitors
// has no header: its table is then the one noted in the service's store before a move is
// committed, until that move's slip prints (TRecuerdoMesas::CocinaPrevia, CocinaAvisada, from
// CambiarLocalizadorTicketAparcado), else where the ticket is stored.
#pragma once

#include <optional>
#include <string>

namespace db {
class Query;
class Statement;
}

class TMesaEnCocina {
 public:
  struct Mesa {
    std::string localizador;
    std::string tipo;
  };

  // The table the kitchen order of parked ticket `numero` of series `serie` names, as the
  // caller's transaction reads it; nothing when the ticket has no kitchen order or its order
  // names no table.
  static std::optional<Mesa> Leer(db::Query& query, int numero, int serie);

  // The kitchen was told that parked ticket `numero` of series `serie` sits at `mesa`: its
  // kitchen orders name it from now on. Written in the caller's transaction, which commits it.
  static void Avisada(db::Statement& sql, int numero, int serie, const Mesa& mesa);
};
