// What tells, from the rows, whether a transaction committed: the engine's number of a
// transaction, which every row version it writes carries (RDB$RECORD_VERSION) once it commits;
// and, for tests, a commit that fails or whose reply is lost, made without timing it.
#pragma once

#include <cstdint>

#include "platform/db/database.h"

namespace db {

// The engine's number of `transaction` (CURRENT_TRANSACTION). Starts it, as one that writes, when
// it is not started or has not written yet: a transaction that only read would end under another
// number than the one it writes under. Read once per transaction (a commit retaining goes on under
// a new one). Throws db::Error.
int64_t TransactionNumber(Transaction& transaction);

// For the tests that stand in for a commit that fails or whose reply is lost: while set, `probe`
// is called in every Commit of a transaction that may write, with false just before the engine's
// commit and with true just after the engine's commit returned. A probe that throws makes Commit
// throw it at that point: before, nothing is committed and the transaction is still active (its
// caller rolls it back); after, the transaction is committed and ends as one whose reply was lost
// ends: its OnEnd is told it was not committed. Null (the default) calls nothing.
using CommitProbe = void (*)(bool engineCommitted);
void SetCommitProbe(CommitProbe probe);

}  // namespace db
