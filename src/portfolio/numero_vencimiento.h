// The key of a new due date: the first number free among the stored due dates of every kind,
// drawn so that two transactions never draw the same one. The first free number is read from
// committed rows only, so a drawer holds one lock that every drawer shares (this service's queue
// for the row "VENCIMIENTO nuevo", db::QueueForRow) from its draw until its transaction ends: the
// next drawer reads once the one before has committed or rolled back, and sees its key. The
// common row's primary key stays the last word: a key another program's transaction took meanwhile
// (a duplicate key, or a lock conflict on its uncommitted row) is never written over or waited for;
// the next free number above it is drawn.
//
// The doors, every insert of a VENCIMIENTO row (each through TVencimiento::Insert):
// - instalments of sales and purchase invoices (TVencimientoFactura::Insert: the stock invoices
//   and their direct and rectifying forms, vencimientos_almacen);
// - advances of sales and purchase notes and orders (TVtoAnticipo::Insert, documento_almacen);
// - the till due date of what a ticket or a till invoice leaves on a customer's account
//   (TVencimientoTPV::Insert, vencimiento_documento::Insertar).
//
// One order of locks: the drawers' lock first, then a party's row. A store that draws numbers and
// also moves a customer's or supplier's balance (DEBE, HABER, SALDO: a row every store of that
// party writes) must never hold the party's row while it waits to draw, or two stores of one party
// wait on each other until both fail. Every move of a party's balance made by a store that draws,
// or may draw, in the same transaction comes after its draws or after TomarTurno:
// - an invoice over notes, both sides, store, rewrite and delete: every balance move goes through
//   TFacturaSobreNotas::MoverSaldoEnOrden (the old due dates' balance taken back before the new
//   ones are drawn, the new ones' balance after them);
// - a ticket's or till invoice's due date on account taken off when it is rewritten or deleted
//   (vencimiento_documento::Borrar), before the new one is drawn;
// - a due date on account stored with a ticket or till invoice (vencimiento_documento::Insertar),
//   and a till invoice's collection (its customer's SALDO), draw before they move the balance.
//
// A call that can run again (behind::CanRunAgain, a device's call) waits for the lock as
// db::QueueForRow says: holding nothing, then run again from its start (platform/waits_behind.h).
#pragma once

#include <functional>

namespace db {
class Query;
class Transaction;
}  // namespace db

namespace numero_vencimiento {

// The name of the drawers' lock in this service's row queues (db::WaitingForRow tells who waits).
inline constexpr const char* kFilaNumeroVencimiento = "VENCIMIENTO nuevo";

// The first number at or above `desde` that no stored due date has, as `query`'s transaction reads
// them: 1 for none, 2 for the keys 1 and 3. The query's SQL is replaced; it ends closed.
int PrimerLibre(db::Query& query, int desde = 1);

// Draws the key of a new due date under the drawers' lock and runs `insertar(clave)`, the insert
// of the due date's common row under that key (it returns the rows inserted). The key is
// `propuesta` when above 0 and free, else the first free one. When the insert fails because the
// key is taken (db::Error, IsDuplicateKey or IsLockConflict), the next free key above it is drawn
// and the insert run again; any other error reaches the caller. Returns what the insert that
// succeeded returned; `insertar` has then been given the key that stands. The lock is kept until
// the transaction ends. REQUIRES: `insertar` writes on `transaction` and leaves nothing written
// when it throws.
int Insertar(db::Transaction& transaction, int propuesta, const std::function<int(int clave)>& insertar);

// Takes the drawers' lock now, as Insertar does, without drawing: for a store that moves a party's
// balance before it may draw (see the order of locks above). Kept until the transaction ends; a
// call at the head of the queue already passes at once.
void TomarTurno(db::Transaction& transaction);

}  // namespace numero_vencimiento
