// What is committed now, read outside the caller's own transaction (which may hold versions of
// the same rows it has not committed yet), in a read-only read-committed transaction that the
// attachment keeps open for such reads.
//
// Each statement of that transaction sees what is committed when the statement runs, and the
// engine starts it as committed: it holds back no clean-up of old record versions however long
// it stays open. Keeping one spares every such read the start of a transaction of its own, which
// waits on the engine's transaction bookkeeping: under a busy till, the better part of a
// millisecond, often spent while the caller holds the row of a series that every device waits
// for.
#pragma once

#include <functional>

#include "platform/db/database.h"

namespace db {

// Runs `leer` with the committed-reads transaction of `database`'s attachment, started when it is
// not. Calls on one attachment take turns. What `leer` throws goes to the caller; a db::Error
// also ends the transaction, so that the next read starts a sound one. Throws db::Error when the
// database is not attached.
void LeerConfirmado(Database& database, const std::function<void(Transaction&)>& leer);

}  // namespace db
