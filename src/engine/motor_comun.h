// What the engine's operations share inside the engine: the log record of an operation, the
// parked identity of a ticket put back after a rollback, the lock of a parked row, the clean-up of
// a ticket's line list.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/excepciones.h"
#include "platform/db/error.h"
#include "platform/db/query.h"

#include "sales/linea_venta.h"
#include "service/mesavant_server_data.h"
#include "tickets/ticket.h"

namespace motor {

// One record in the service's log; nothing when no data module runs.
inline void Registrar(LogLevel nivel, std::string_view categoria, std::string_view mensaje) {
  if (TMesavantServerData* d = TMesavantServerData::Instance()) d->WriteLog(nivel, categoria, mensaje);
}

// The text an operation hands back in its error text for `e`: a failure of the database engine
// gives the fixed text (its own message, which carries the statement, belongs in the log), any
// other failure its own message.
inline std::string TextoFallo(const std::exception& e) {
  if (const auto* bd = dynamic_cast<const db::Error*>(&e); bd && bd->code() != 0) return kTextoErrorBaseDatos;
  return e.what();
}

// What a parked ticket is known by (parking draws a parked number into the ticket number too);
// put back when the transaction that would have stored it is rolled back, so that the ticket
// never claims a parked row that is not there.
struct IdentidadAparcado {
  explicit IdentidadAparcado(const TTicket& t)
      : numero(t.Numero), numeroAparcado(t.NumeroAparcado), serie(t.SerieAparcado), caja(t.CajaAparcado),
        aparcado(t.Aparcado), validado(t.ValidadoAparcado) {}
  void Restaurar(TTicket& t) const {
    t.Numero = numero;
    t.SetNumeroAparcado(numeroAparcado);
    t.SetSerieAparcado(serie);
    t.SetCajaAparcado(caja);
    t.SetAparcado(aparcado);
    t.SetValidadoAparcado(validado);
  }
  int numero, numeroAparcado, serie, caja;
  bool aparcado, validado;
};

// Locks the ticket's parked row (its parked number and series) in the transaction of `sql`; false
// when it is no longer there. Any other call writing the same table holds the row until it has
// stored what it does, so that the caller then reads the table as that left it. Leaves `sql`
// closed. Database errors reach the caller.
bool TomarAparcado(const TTicket& t, db::Statement& sql);

// Drops the empty entries of the ticket's line list.
inline void QuitarLineasVacias(TTicket& ticket) {
  std::erase_if(ticket.GetListaLineas(), [](const auto& l) { return !l; });
}

}  // namespace motor
