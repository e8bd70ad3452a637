// A due date as stored, read under its hold: what decides whether a due date, its movements or an
// invoice's due dates may be removed or replaced. A copy of a due date says what its session saw
// when it loaded it; another session may have remitted it, posted it or paid it since. A refusal
// is therefore decided from the stored rows, read once the due date is held (TVencimiento::Retener:
// a write of its row that changes nothing, kept until the transaction ends), never from the
// copy's flags. A remittance or a posting writes the due date's row and a payment holds it before
// its movement is written (TMovimientoCartera::Insert), so none of them can land between the read
// and the write it decides.
//
// Nothing but its number names a due date, and a deleted due date's number is drawn again by the
// next one inserted (numero_vencimiento), of whatever kind or party. Every write or removal of a
// due date from a copy therefore follows one rule: the copy keeps the record versions of the
// common row it was handed (RDB$RECORD_VERSION, the number of the transaction that wrote it: the
// one it was loaded at, and each it held or wrote since), and the row is held only while it still
// carries one of them (RetenerEnVersion, TVencimiento::RetenerComoCopia). A row written since
// (remitted, posted, paid, a movement written or removed, an application to a document written or
// removed, held by another store) or another due date under the same number refuses the write as
// stale, nothing written. This is so for the update of a due date from its copy, its delete, its
// collected or paid mark, and an advance a document's copy leaves out (the versions the document's
// copy knew of it). Every write that changes what a due date carries without writing its common
// row holds the row first (a movement's insert, update or delete, an application of an advance
// written or removed), so that its version moves on. What an invoice draws on an advance (the
// USADO of its collection, the invoice's reference) moves none: it needs the collection, a
// movement after the origin, which keeps the advance from being dropped or deleted whatever the
// version. A hold made for a copy's own write leaves that copy knowing the row, so that a later
// write from it is not refused for it; a copy that changes nothing holds nothing and learns
// nothing. Writes of a due date's row by other doors inside one transaction leave the version at
// that transaction's number, which the copies written in it know. What a write from a copy
// writes, once held, is only what it changed (foundation/copia_cargada.h).
//
// The doors, every write a due date's state may refuse (its delete, a movement's delete, the
// replacement of an invoice's due dates, a copy's collected or paid mark), are found by
// scripts/check-doors, which prints each write of the back office with how it is kept (--list)
// and fails on one that goes around the rules without a reason; they are not listed here.
// A refusal gives the hold back (db::EscrituraDeCopia around it): a refused write leaves nothing
// written. The hold is db::Retener (platform/db/fila_de_copia.h), the one every write from a copy
// takes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/db/fila_de_copia.h"

// What a due date's stored rows say.
struct EstadoVencimiento {
  bool guardado = false;       // the common row is there; every other field is false or 0 otherwise
  bool otraVersion = false;    // stored, but not at the version the copy knew: nothing was held
  char tipo = '\0';            // TIPO: the kind's letter (TVencimiento::GetTipo)
  bool remesado = false;       // REMESADO: remitted to the bank
  bool contabilizado = false;  // CONTABILIZADO: posted to the accounts
  bool liquidado = false;      // its kind's mark (COBRADO or PAGADO) is 'S'
  bool conPagos = false;       // a movement after the origin that draws on no advance: a payment
  bool conAnticipos = false;   // a movement after the origin that draws on an advance
  int serieFactura = 0;        // the sales or purchase invoice its kind row names; 0 without one
  int factura = 0;

  // Money has moved on it: remitted, paid in whole or in part, or marked settled other than by
  // drawing on advances. An invoice that drew on advances gives them back when its due dates go.
  bool ConDineroMovido() const { return remesado || conPagos || (liquidado && !conAnticipos); }
};

// What a movement's stored row says.
struct EstadoMovimiento {
  bool guardado = false;
  bool contabilizado = false;  // CONTABILIZADO: posted to the accounts
  int concepto = 0;            // CONCEPTO_; 0 without one
};

namespace vencimiento_guardado {

// The stored state of due date `vencimiento` as `transaction` reads it now; nothing is held or
// written. Database errors reach the caller.
EstadoVencimiento Leer(db::Transaction& transaction, int vencimiento);

// Holds due date `vencimiento` until `transaction` ends (another transaction's hold or write is
// waited out) only while its common row carries one of `vistas`, the record versions a copy knows
// (Version); with none, as it stands. Retenida, or OtraVersion (stored at none of them: nothing
// held), or NoGuardada. Database errors reach the caller.
db::Retencion RetenerEnVersion(db::Transaction& transaction, int vencimiento, const std::vector<int64_t>& vistas);

// Holds due date `vencimiento` as RetenerEnVersion does and reads its stored state under that hold.
// A due date that is not stored reads as not `guardado`; one stored at none of `vistas` is read,
// held not, and `otraVersion`. Database errors reach the caller.
EstadoVencimiento Retener(db::Transaction& transaction, int vencimiento, const std::vector<int64_t>& vistas = {});

// The record version of due date `vencimiento`'s common row as `transaction` reads it now (the
// transaction that wrote it last); 0 when it is not stored.
int64_t Version(db::Transaction& transaction, int vencimiento);

// The stored row of movement `numero` of due date `vencimiento`, as `transaction` reads it now.
EstadoMovimiento LeerMovimiento(db::Transaction& transaction, int vencimiento, int numero);

}  // namespace vencimiento_guardado
